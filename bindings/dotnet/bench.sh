#!/usr/bin/env bash
# bench.sh OUT.json: decoding a text block into a Card beside the bare C
# decode through the same call, written as Google Benchmark JSON. Uses the
# release build (VELK_BUILD_DIR, default build/release of this checkout).
set -euo pipefail
[[ $# -eq 1 ]] || { echo "usage: bench.sh OUT.json" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
result=$(realpath -m "$1")
VELK_BUILD_DIR=${VELK_BUILD_DIR:-$(cd "$here/../.." && pwd)/build/release}
out=$VELK_BUILD_DIR/bindings/dotnet
source "$here/build.sh"
export LD_LIBRARY_PATH=$VELK_BUILD_DIR/bin${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}
unset VELK_LIBRARY MOXSIM_CARD
mono --optimize=all "$out/Benchmark.exe" "$here/../../samples/cards/resident-id.card" "$result"
