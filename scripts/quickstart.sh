#!/usr/bin/env bash
# From a fresh Debian 12 machine to a card read: installs only what the
# release build and velk-read need (scripts/packages/quickstart.txt; no
# test tools, no foreign architecture), builds the release preset without
# its tests and reads the simulated reader's sample card, printing it and
# writing its photo to photo.bmp (in the top folder of the checkout).
# The test command, scripts/test-all.sh, installs everything else.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh scripts/packages/quickstart.txt
# The preset's test settings (VELK_STACK_USAGE) have no tests to apply to.
cmake --preset release -DBUILD_TESTING=OFF -DVELK_BUILD_BENCHMARKS=OFF --no-warn-unused-cli >/dev/null
cmake --build --preset release >/dev/null
build/release/bin/velk-read --photo photo.bmp
echo "photo written to $root/photo.bmp"
