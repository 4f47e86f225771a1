#!/usr/bin/env bash
# The Windows SDK zip with both architectures, from a 64-bit and a 32-bit
# build tree of one checkout (presets windows and windows32, both built):
#
#   packaging/windows-sdk.sh BUILD_X64 BUILD_X86 OUTPUT_FOLDER
#
# Each tree installs its SDK files into folders of its architecture (bin/x64,
# bin/x86, ...; packaging/CMakeLists.txt), so the SDK is the two
# installations laid over each other. Writes
# OUTPUT_FOLDER/VelkDecompose-<version>-windows-sdk.zip and prints its path.
set -euo pipefail
(($# == 3)) || { echo "usage: $0 BUILD_X64 BUILD_X86 OUTPUT_FOLDER" >&2; exit 2; }
x64=$1
x86=$2
out=$3

cached() { sed -n "s/^$2:[A-Z]*=//p" "$1/CMakeCache.txt"; }
for tree in "$x64" "$x86"; do
    [[ -f $tree/CMakeCache.txt ]] || { echo "windows-sdk: $tree is not a build tree" >&2; exit 1; }
done
version=$(cached "$x64" CMAKE_PROJECT_VERSION)
if [[ -z $version || $version != "$(cached "$x86" CMAKE_PROJECT_VERSION)" ||
      $(cached "$x64" CMAKE_HOME_DIRECTORY) != "$(cached "$x86" CMAKE_HOME_DIRECTORY)" ]]; then
    echo "windows-sdk: $x64 and $x86 are not builds of one checkout" >&2
    exit 1
fi

name=VelkDecompose-$version-windows-sdk
mkdir -p "$out"
out=$(cd "$out" && pwd)
rm -rf "${out:?}/$name" "$out/$name.zip"
for tree in "$x64" "$x86"; do
    cmake --install "$tree" --component sdk --prefix "$out/$name" --strip >/dev/null
done
# Signed builds: each architecture's binaries signed again once stripped.
for tree in "$x64" "$x86"; do
    arch=x64
    [[ $tree == "$x64" ]] || arch=x86
    if [[ -f $tree/velk-sign.cmake ]]; then
        for folder in bin stand-ins; do
            cmake -DVELK_SIGN_PATH="$out/$name/$folder/$arch" -P "$tree/velk-sign.cmake"
        done
    fi
done
(cd "$out" && cmake -E tar cf "$name.zip" --format=zip "$name")
echo "$out/$name.zip"
