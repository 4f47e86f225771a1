#!/usr/bin/env bash
# Every release artifact, into one folder:
#
#   bash scripts/release.sh OUT
#
#   OUT/deb/      the Debian packages of every architecture, from the glibc-floor
#                 trees (deb-amd64, linux-arm64, linux-mips64el, linux-loong64)
#   OUT/linux/    the .tar.gz of each Linux architecture
#   OUT/windows/  the 64-bit and 32-bit Windows Installer packages and the
#                 SDK zip of both
#   OUT/python/   the wheels of velkdecompose and velkdecompose-stand-ins
#   OUT/java/     the jars, and a Maven repository of them (OUT/java/repository)
#   OUT/node/     the npm tarballs of velkdecompose, velkdecompose-stand-ins
#                 and velk-serve-client
#   OUT/SHA256SUMS over every file above
#
# Needs only what scripts/setup.sh installs (Python's packaging tools and
# Maven's plugins come from PyPI and Maven Central): it makes the pinned
# Zig and the target sysroots itself. Build trees are configured again
# (from scratch where a configure did not finish), built where they are
# missing or out of date and reused where they are not, so after the test
# legs this only packs. A build that lacks a feature its architecture
# promises (receipts everywhere but loong64) fails, saying why.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
(($# == 1)) || { echo "usage: $0 OUT" >&2; exit 2; }
mkdir -p "$1"
out=$(cd "$1" && pwd)
cd "$root"
# shellcheck source=../packaging/bindings.sh
source packaging/bindings.sh
# Every time stamp in the artifacts is the commit's (reproducible-builds.org's
# SOURCE_DATE_EPOCH), so that a rebuild from the same commit gives the same bytes.
SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct)}
export SOURCE_DATE_EPOCH
say() { echo "release: $*"; }
fail() { echo "release: $*" >&2; exit 1; }
rm -rf "${out:?}"/{deb,linux,windows,python,java,node,SHA256SUMS}
mkdir -p "$out"/{deb,linux,windows,python,java,node}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

presets=$(cmake --list-presets 2>/dev/null | sed -n 's/^ *"\([^"]*\)".*/\1/p')
has_preset() { grep -qx "$1" <<<"$presets"; }
build_tree() { # preset
    # A tree whose configure stopped has a cache but no build.ninja; what
    # that configure found (or did not) must not stay.
    local fresh=()
    [[ -f build/$1/build.ninja ]] || fresh=(--fresh)
    cmake "${fresh[@]}" --preset "$1" >"$work/configure-$1.log" 2>&1 ||
        { cat "$work/configure-$1.log"; fail "cannot configure $1"; }
    cmake --build --preset "$1" >"$work/build-$1.log" 2>&1 || { cat "$work/build-$1.log"; fail "cannot build $1"; }
}
cpack_into() { # preset generator folder pattern
    rm -rf "build/$1/packages"
    (cd "build/$1" && cpack -G "$2" >"$work/cpack-$1.log" 2>&1) || { cat "$work/cpack-$1.log"; fail "cpack -G $2 failed in $1"; }
    cp build/"$1"/packages/$4 "$3/"
}

# The Linux trees: the glibc-floor build of each architecture, the very
# trees leg 12-floor builds and legs 20 and 21 pack and check (amd64's
# without its tests, deb-amd64), else the everyday release builds.
linux_trees=$(grep -x 'linux-.*' <<<"$presets" | sed 's/^linux-amd64$/deb-amd64/' || true)
[[ -n $linux_trees ]] || linux_trees=$'release\narm64'

# What the floor trees are built with: Zig, and each architecture's
# sysroot (its static libgcrypt, and the C library qemu runs its programs
# on, help2man's included).
if grep -q '^linux-' <<<"$linux_trees"; then
    bash scripts/setup-zig.sh >/dev/null
    for preset in $linux_trees; do
        arch=${preset#*-}
        bash scripts/target-sysroot.sh "$arch" >/dev/null
    done
fi

say "Debian packages"
for preset in $linux_trees; do
    build_tree "$preset"
    cpack_into "$preset" DEB "$out/deb" '*.deb'
done

say "Linux archives"
for preset in $linux_trees; do
    build_tree "$preset"
    cpack_into "$preset" TGZ "$out/linux" '*.tar.gz'
done

say "Windows installers and SDK"
for preset in windows windows32; do
    build_tree "$preset"
    cmake --build --preset "$preset" --target msi >"$work/msi-$preset.log" 2>&1 ||
        { cat "$work/msi-$preset.log"; fail "cannot make the $preset installer"; }
    cp build/"$preset"/packages/*.msi "$out/windows/"
done
bash packaging/windows-sdk.sh build/windows build/windows32 "$out/windows" >/dev/null
rm -rf "$out"/windows/*/ # the SDK's unpacked folder, the zip stays

say "binding packages"
# The Linux libraries of the bindings come from the trees above, stripped
# as the Debian packages strip them (with the tree's own strip): their
# debugging information would name the folders the runtime was built in.
stripped_bin() { # preset: its library, the card core and stand-ins, stripped, in a folder of their own
    local copy=$work/native/$1 strip file
    strip=$(sed -n 's/^CMAKE_STRIP:FILEPATH=//p' "build/$1/CMakeCache.txt")
    mkdir -p "$copy"
    for file in $(velk_library_file linux) $(velk_core_file linux) $(velk_stand_in_files linux); do
        cp -L "build/$1/bin/$file" "$copy/" && "$strip" "$copy/$file" || fail "cannot strip $file of $1"
    done
    echo "$copy"
}
for preset in $linux_trees; do
    # The processor as the tree's configure saw it (no cache entry of its own).
    case $(sed -n 's/^set(CMAKE_SYSTEM_PROCESSOR "\(.*\)")$/\1/p' "build/$preset"/CMakeFiles/*/CMakeSystem.cmake | head -n1) in
        x86_64 | AMD64) VELK_NATIVE_LINUX_X64=$(stripped_bin "$preset") ;;
        aarch64 | arm64) VELK_NATIVE_LINUX_ARM64=$(stripped_bin "$preset") ;;
    esac
done
export VELK_NATIVE_LINUX_X64 VELK_NATIVE_LINUX_ARM64
export VELK_NATIVE_WIN_X64=$root/build/windows/bin VELK_NATIVE_WIN_X86=$root/build/windows32/bin
velk_pack_python "$out/python"
# The binding's plain jar, from a copy, so that the source folder stays clean.
mkdir -p "$work/java"
(cd bindings/java && tar --exclude=./target -cf - .) | tar -C "$work/java" -xf -
# Its documentation without the day it was made (-notimestamp).
(cd "$work/java" && env -u VELK_BUILD_DIR mvn -B -q -ntp -Dstyle.color=never -DskipTests -Dnotimestamp=true \
    package >"$work/mvn.log" 2>&1) ||
    { cat "$work/mvn.log"; fail "cannot build the Java binding's jar"; }
velk_pack_java "$out/java" "$work/java/target/velkdecompose-$velk_version.jar"
# Every jar with the commit's time and its members in order, the Maven
# repository's copies too; its metadata with the commit's time, and every
# checksum made again.
find "$out/java" -name '*.jar' -print0 | xargs -0 /usr/bin/python3 packaging/reproducible_zip.py
updated=$(date -u -d "@$SOURCE_DATE_EPOCH" +%Y%m%d%H%M%S)
find "$out/java/repository" -name maven-metadata.xml -print0 |
    xargs -0 sed -i "s|<lastUpdated>[0-9]*</lastUpdated>|<lastUpdated>$updated</lastUpdated>|"
while IFS= read -r -d '' sum; do
    file=${sum%.*}
    case $sum in
        *.md5) md5sum <"$file" | cut -d' ' -f1 | tr -d '\n' >"$sum" ;;
        *.sha1) sha1sum <"$file" | cut -d' ' -f1 | tr -d '\n' >"$sum" ;;
    esac
done < <(find "$out/java/repository" \( -name '*.md5' -o -name '*.sha1' \) -print0)
velk_pack_node "$out/node"
# The service's JavaScript client, for web projects.
(cd clients/js && npm pack --silent --pack-destination "$out/node" >/dev/null) || fail "cannot pack clients/js"

(cd "$out" && find . -type f ! -name SHA256SUMS -printf '%P\n' | LC_ALL=C sort | xargs -d '\n' sha256sum >SHA256SUMS)
say "$(wc -l <"$out/SHA256SUMS") files in $out, their sums in $out/SHA256SUMS"
