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
top=$(echo "$unpacked"/VelkDecompose-*)
test -f "$top/README.md" && test -f "$top/examples/README.md" && test -f "$top/examples/card_fields.c"
echo "the archive carries its README and the examples"
# The stand-ins are a folder of their own: nothing takes them for the
# reader's library unless asked to.
test -f "$top/stand-ins/libmoxapi.so" && test -f "$top/stand-ins/libDLL_File.so"
[[ -z $(find "$top/lib" -name 'libmoxapi.so*') ]]
if env -u LD_LIBRARY_PATH "$bin/velk-read" >/dev/null 2>&1; then
    echo "20-tools: the archive's velk-read ran on the stand-in reader unasked" >&2
    exit 1
fi
echo "the archive keeps the stand-ins in stand-ins/"
env -u LD_LIBRARY_PATH LD_LIBRARY_PATH="$top/stand-ins" MOXSIM_CARD="$root/samples/cards/residence-permit.card" \
    "$bin/velk-read" --json --photo "$unpacked/photo.bmp" | grep -q '"kind_key": "residence-permit"'
test "$(stat -c %s "$unpacked/photo.bmp")" -eq 38862
echo "packaged velk-read read the sample card"

# The card core's example, built from the archive as its README says, with
# pkg-config and with CMake, and run on the stand-ins.
libdir=$(dirname "$(find "$top/lib" -name libVelkCard.so.1)")
read -r -a pc_flags <<<"$(env -u PKG_CONFIG_PATH PKG_CONFIG_PATH="$libdir/pkgconfig" \
    pkg-config --cflags --libs velkcard velkdecompose)"
cc -std=c99 -Wall -Wextra -Werror "$top/examples/card_fields.c" "${pc_flags[@]}" \
    -Wl,-rpath,"$libdir" -o "$unpacked/card_fields"
mkdir "$unpacked/consumer"
printf '%s\n' 'cmake_minimum_required(VERSION 3.25)' 'project(card_fields C)' \
    'find_package(VelkDecompose 1.0 REQUIRED)' "add_executable(card_fields_cmake \"$top/examples/card_fields.c\")" \
    'target_link_libraries(card_fields_cmake PRIVATE VelkDecompose::VelkCard VelkDecompose::VelkDecompose)' \
    >"$unpacked/consumer/CMakeLists.txt"
cmake -S "$unpacked/consumer" -B "$unpacked/consumer/build" -G Ninja -DCMAKE_PREFIX_PATH="$top" >/dev/null
cmake --build "$unpacked/consumer/build" >/dev/null
for program in "$unpacked/card_fields" "$unpacked/consumer/build/card_fields_cmake"; do
    status=0
    env -u LD_LIBRARY_PATH LD_LIBRARY_PATH="$top/stand-ins" MOXSIM_CARD="$root/samples/cards/resident-id.card" \
        "$program" >"$unpacked/card_fields.txt" || status=$?
    if [[ ! ($status == 0 || $status == 2) ]] || ! grep -q '^  姓名: 王芳$' "$unpacked/card_fields.txt"; then
        cat "$unpacked/card_fields.txt"
        echo "20-tools: $program does not read the card" >&2
        exit 1
    fi
done
echo "the archive's card_fields example built with pkg-config and with CMake, and read the card"
