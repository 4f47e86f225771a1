#!/usr/bin/env bash
# bench.sh OUT.json: the Node.js binding's benchmark rows, binding-node/floor
# (the raw cardInfoDecode call through koffi) and binding-node/decode
# (decode into a Card), binding-node/checks and binding-node/json (the card
# core judging a read card), as Google Benchmark JSON.
#
#   VELK_BUILD_DIR     build folder whose bin/ holds the library (default
#                      build/release)
#   BENCH_MIN_TIME     seconds per benchmark and repetition (default 0.2)
#   BENCH_REPETITIONS  repetitions; the median counts (default 5)
#   VELK_NODE_PACKAGE  the package folder with its node_modules (default:
#                      this folder, koffi installed into the build tree)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
[[ $# -eq 1 ]] || { echo "usage: bench.sh OUT.json" >&2; exit 2; }
build=${VELK_BUILD_DIR:-$here/../../build/release}
export VELK_LIBRARY=$build/bin/libVelkDecompose.so.1
package=${VELK_NODE_PACKAGE:-}
if [[ -z $package ]]; then
    # koffi from the build tree's npm install (run-tests.sh makes it).
    state=$build/node-binding
    if [[ ! -d $state/node_modules/koffi ]]; then
        mkdir -p "$state"
        cp "$here/package.json" "$here/package-lock.json" "$state/"
        (cd "$state" && npm ci --no-audit --no-fund --prefer-offline --cache "$state/npm-cache" >/dev/null)
    fi
    export NODE_PATH=$state/node_modules
    package=$here
fi
exec node "$package/bench.js" "$1" "$here/../../samples/blocks/resident-id.bin" "${BENCH_MIN_TIME:-0.2}" "${BENCH_REPETITIONS:-5}"
