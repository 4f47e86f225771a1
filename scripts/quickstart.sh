#!/usr/bin/env bash
# From a fresh Debian 12 machine to a card read: installs the packages the
# build needs, builds the release preset and reads the simulated reader's
# sample card, printing it and writing its photo to photo.bmp (in the
# top folder of the checkout).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release >/dev/null
build/release/bin/velk-read --photo photo.bmp
echo "photo written to $root/photo.bmp"
