#!/usr/bin/env bash
# Writes samples/blocks/<card>.bin, the 256-byte text block of each card of
# samples/cards/, as velk-read --save-text-block saves it from the simulated
# reader serving that card. The tool tests fail when the two drift apart;
# run this again then.
#
# usage: scripts/make-sample-blocks.sh [BUILD_DIR]   (default build/release)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
mkdir -p "$root/samples/blocks"
for card in "$root"/samples/cards/*.card; do
    name=$(basename "$card" .card)
    MOXSIM_CARD=$card "$build/bin/velk-read" --save-text-block "$root/samples/blocks/$name.bin" >/dev/null
    echo "samples/blocks/$name.bin"
done
