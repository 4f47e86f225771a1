#!/usr/bin/env bash
# Native debug build and the whole unit test suite.
set -euo pipefail
cmake --preset debug
cmake --build --preset debug
ctest --preset debug
