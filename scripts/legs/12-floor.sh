#!/usr/bin/env bash
# The Linux builds that ship (the Debian packages and archives of every
# architecture), made with Zig for the oldest glibc we support
# (cmake/toolchains/zig.cmake). Built here once; leg 15-lint holds their
# programs to the floor, leg 21-debian-packages packages them, legs
# 35-arm64 and 36-mips64el run their tests under qemu-user (LoongArch's:
# leg 37-loong64).
#   deb-amd64       amd64, glibc 2.28, no tests: the native release tree
#                   (leg 10-native) tests the same sources; the packages
#                   are installed and used in leg 21-debian-packages
#   linux-arm64     arm64, glibc 2.28, with its tests
#   linux-mips64el  mips64el, glibc 2.28, with its tests
#   linux-loong64   loong64, glibc 2.36, no tests: no LoongArch C library
#                   to run them on (leg 37-loong64 runs static ones)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
bash scripts/setup-zig.sh
for preset in deb-amd64 linux-arm64 linux-mips64el linux-loong64; do
    arch=${preset#*-}
    bash scripts/target-sysroot.sh "$arch" >/dev/null
    start=$SECONDS
    cmake --preset "$preset" >/dev/null
    cmake --build "build/$preset" >/dev/null
    echo "$preset: built in $((SECONDS - start)) s"
done
