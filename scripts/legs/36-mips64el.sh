#!/usr/bin/env bash
# The mips64el floor build (leg 12-floor): its tests under qemu-mips64el,
# on the C library of Debian's mips64el packages unpacked into its sysroot.
# The page in the browser and the install test are the native build's
# (legs 60-serve and 20-tools).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
cmake --preset linux-mips64el >/dev/null
cmake --build build/linux-mips64el >/dev/null
ctest --preset linux-mips64el -LE 'browser|install' -j "$(nproc)"
