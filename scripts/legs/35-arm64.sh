#!/usr/bin/env bash
# The arm64 floor build (leg 12-floor, Zig for glibc 2.28, the build that
# ships): the whole suite, tool tests included, under qemu-aarch64 on the
# C library of Debian's arm64 packages. Then the instruction counts per
# operation (times under emulation mean nothing), from the gcc cross build
# (preset arm64), which has Debian's arm64 Google Benchmark to link: its
# one driver program alone is built.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
cmake --preset linux-arm64 >/dev/null
cmake --build build/linux-arm64 >/dev/null
# The page in the browser is the same page whatever the service runs on:
# it is tested against the native service (leg 60-serve); the install test
# is the native build's (leg 20-tools).
ctest --preset linux-arm64 -LE 'browser|install' -j "$(nproc)"
bash scripts/bench-arm64.sh
