#!/usr/bin/env bash
# Unpacks the Debian packages that a floor build of ARCH (a Debian
# architecture name) links against or runs on into build/sysroot/ARCH,
# without installing them: the target's -dev packages cannot be installed
# beside the host's. The floor presets (linux-*) point VELK_TARGET_SYSROOT
# there.
#
#   static libgcrypt and libgpg-error   velk-serve's read receipts, linked in
#   libc6 (foreign architectures)       the loader and C library that
#                                       qemu-user runs the tests on (-L)
#
# An architecture that Debian does not carry (loong64 in Debian 12) gets an
# empty sysroot: its velk-serve signs no receipts, and its tests run as
# static programs of a tree of their own (preset test-loong64).
#
#   target-sysroot.sh ARCH
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
arch=${1:?usage: target-sysroot.sh ARCH}
sysroot=$root/build/sysroot/$arch
packages=(libgcrypt20-dev libgpg-error-dev)
[[ $arch == "$(dpkg --print-architecture)" ]] || packages+=(libc6)

mkdir -p "$sysroot"
if ! apt-cache show "libc6:$arch" >/dev/null 2>&1; then
    echo "target-sysroot: Debian has no $arch packages here: an empty sysroot"
    exit 0
fi
# The versions wanted; unpacked again only when they change.
wanted=$(for pkg in "${packages[@]}"; do
    echo "$pkg:$arch $(apt-cache policy "$pkg:$arch" | sed -n 's/^  Candidate: //p')"
done)
if [[ -f $sysroot/.packages && $(<"$sysroot/.packages") == "$wanted" ]]; then
    exit 0
fi
rm -rf "$sysroot" "$sysroot.debs"
mkdir -p "$sysroot" "$sysroot.debs"
chmod a+rwx "$sysroot.debs" # apt downloads as its own user
(cd "$sysroot.debs" && apt-get download -qq "${packages[@]/%/:$arch}")
for deb in "$sysroot.debs"/*.deb; do
    dpkg -x "$deb" "$sysroot"
done
rm -rf "$sysroot.debs"
# Links that name absolute paths (/lib64/ld.so.1 -> /lib/...) would lead
# qemu out of the sysroot: they become relative ones.
find "$sysroot" -type l -lname '/*' | while read -r link; do
    target=$(readlink "$link")
    ln -sfn "$(realpath -m --relative-to="$(dirname "$link")" "$sysroot$target")" "$link"
done
echo "$wanted" >"$sysroot/.packages"
echo "target-sysroot: $arch: ${packages[*]} unpacked into build/sysroot/$arch"
