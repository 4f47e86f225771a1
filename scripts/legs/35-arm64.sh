#!/usr/bin/env bash
# The arm64 build (cross-built with aarch64-linux-gnu): the whole suite,
# tool tests and benchmark smoke runs included, under qemu-aarch64, then
# the instruction counts per operation (times under emulation mean
# nothing).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
cmake --preset arm64
cmake --build --preset arm64
# The page in the browser is the same page whatever the service runs on:
# it is tested against the native service (leg 60-serve).
ctest --preset arm64 -LE browser
bash scripts/bench-arm64.sh
