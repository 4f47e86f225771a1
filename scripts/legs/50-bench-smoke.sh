#!/usr/bin/env bash
# Builds the benchmarks (release flags, build/bench) and runs each of them
# briefly, so that they keep building and working. The timings of such a
# short run mean nothing: scripts/bench.sh prints the real table.
set -euo pipefail
cmake --preset release -B build/bench -DVELK_BUILD_BENCHMARKS=ON
cmake --build build/bench
ctest --test-dir build/bench -L bench --output-on-failure
