#!/usr/bin/env bash
# Native release build and the unit tests. The release tree is the one the
# tools, bindings, benchmark and service legs go on with (their labels run
# there); the debug configuration is tested by the sanitizer legs, which
# build without optimisation.
set -euo pipefail
cmake --preset release
cmake --build --preset release
ctest --preset release -LE 'tools|install|serve|bench' -j "$(nproc)"
