#!/usr/bin/env bash
# Release build of the command-line tools and the installation: their
# tests against the release build, the Linux .tar.gz (of the floor build),
# and the packaged velk-read reading the sample card from wherever the
# archive is unpacked.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
cmake --preset release
cmake --build --preset release
ctest --preset release -L 'tools|install' -j "$(nproc)"

# The archive that ships comes from the amd64 floor build (leg 12-floor),
# as the Debian packages do.
cmake --preset deb-amd64 >/dev/null
cmake --build build/deb-amd64 >/dev/null
rm -rf build/deb-amd64/packages
(cd build/deb-amd64 && cpack -G TGZ)
unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
tar -xzf build/deb-amd64/packages/VelkDecompose-*-linux-*.tar.gz -C "$unpacked"
bin=$(echo "$unpacked"/VelkDecompose-*/bin)
grep -q 'Copyright (c) 2026 the VelkDecompose developers' \
    "$unpacked"/VelkDecompose-*/share/doc/VelkDecompose/LICENSE
echo "the archive carries the licence"
for page in velk-read velk-decode velk-serve velk-doctor velk-photo-pack; do
    test -f "$unpacked"/VelkDecompose-*/share/man/man1/$page.1.gz
done
env -u LD_LIBRARY_PATH MOXSIM_CARD="$root/samples/cards/residence-permit.card" \
    "$bin/velk-read" --json --photo "$unpacked/photo.bmp" | grep -q '"kind_key": "residence-permit"'
test "$(stat -c %s "$unpacked/photo.bmp")" -eq 38862
echo "packaged velk-read read the sample card"
