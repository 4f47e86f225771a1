#!/usr/bin/env bash
# Adds the benchmarks to the release tree (the one the earlier legs built)
# and runs each of them briefly, so that they keep building and working.
# The timings of such a short run mean nothing: scripts/bench.sh prints
# the real table.
set -euo pipefail
cmake --preset release -DVELK_BUILD_BENCHMARKS=ON
cmake --build --preset release
ctest --preset release -L bench --output-on-failure
