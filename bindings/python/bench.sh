#!/usr/bin/env bash
# bench.sh OUT.json: the Python binding's benchmark rows, binding-python/floor
# (the raw cardInfoDecode call through ctypes) and binding-python/decode
# (decode into a Card), binding-python/checks and binding-python/json (the
# card core judging a read card), as Google Benchmark JSON.
#
#   VELK_BUILD_DIR     build folder whose bin/ holds the library (default
#                      build/release)
#   BENCH_MIN_TIME     seconds per benchmark and repetition (default 0.2)
#   BENCH_REPETITIONS  repetitions; the median counts (default 5)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
[[ $# -eq 1 ]] || { echo "usage: bench.sh OUT.json" >&2; exit 2; }
build=${VELK_BUILD_DIR:-$here/../../build/release}
export VELK_LIBRARY=$build/bin/libVelkDecompose.so.1
export PYTHONPATH=$here/src PYTHONDONTWRITEBYTECODE=1
unset MOXSIM_CARD # the text block timed is the simulated reader's built-in card
exec "${VELK_PYTHON:-/usr/bin/python3}" "$here/bench_decode.py" "$1" \
    "${BENCH_MIN_TIME:-0.2}" "${BENCH_REPETITIONS:-5}"
