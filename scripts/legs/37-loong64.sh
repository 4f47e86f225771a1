#!/usr/bin/env bash
# LoongArch64 under qemu-loongarch64. Debian 12 has no LoongArch C
# library to run the shipped build (leg 12-floor, glibc 2.36) on, and Zig
# brings musl's C library but not musl's dynamic loader, so these tests
# are a tree of their own (preset test-loong64, VELK_STATIC_PROGRAMS):
# static programs on musl, the same -mcpu as the shipped build, with the
# library and the simulated reader linked into each.
#   run here   decoding, the previous card number, the code tables, the
#              text block's bounds (decode_test), the photo bitmap, the
#              card checks, JSON and masks of the tools, the regressions
#              of the decode fuzzer, the simulated reader and its card
#              files, the photo codec and picture files, velk-serve's
#              parts (port search, log, policy, configuration edits), and
#              the record layout and header (compiled for LoongArch)
#   not here   whatever loads code at run time, which a static program
#              cannot: the read with its photo decoder (read, faults,
#              concurrency and noheap tests, the read regressions, the
#              decoder library's tests, the C example), velk-serve and
#              velk-doctor, which load the library, and the tool tests,
#              which preload a spy and point the loader at broken
#              installations. Those run on amd64, arm64 and mips64el.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
bash scripts/setup-zig.sh
cmake --preset test-loong64 >/dev/null
cmake --build build/test-loong64 --target test_programs >/dev/null
ctest --preset test-loong64 -j "$(nproc)"
