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
# With "runtimes", a sysroot of its own (build/sysroot/ARCH-runtimes) holds
# the target's Python 3.11 with its standard library (ctypes: libffi) and
# its headless Java 17, with the C++ runtime they and Node.js link: the
# binding packages' test runs its fresh projects on them under qemu-user.
#
#   target-sysroot.sh ARCH [runtimes]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
arch=${1:?usage: target-sysroot.sh ARCH [runtimes]}
case ${2:-} in
    "") sysroot=$root/build/sysroot/$arch packages=(libgcrypt20-dev libgpg-error-dev) ;;
    runtimes)
        sysroot=$root/build/sysroot/$arch-runtimes
        packages=(python3.11-minimal libpython3.11-minimal libpython3.11-stdlib libffi8 libexpat1 zlib1g
                  openjdk-17-jre-headless libstdc++6 libgcc-s1) ;;
    *) echo "usage: target-sysroot.sh ARCH [runtimes]" >&2; exit 2 ;;
esac
[[ $arch == "$(dpkg --print-architecture)" ]] || packages+=(libc6)

mkdir -p "$sysroot"
if [[ $arch != "$(dpkg --print-architecture)" ]] && ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
    echo "target-sysroot: Debian has no $arch packages here: an empty sysroot"
    exit 0
fi
# The versions wanted; unpacked again only when they change. (One query
# for all: each apt-cache run reads the whole cache of every architecture.)
wanted=$(apt-cache policy "${packages[@]/%/:$arch}" |
    awk -v arch="$arch" '/^[^ ]/ { sub(/:$/, ""); name = $0 ~ /:/ ? $0 : $0 ":" arch } /^  Candidate: / { print name, $2 }')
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
echo "target-sysroot: $arch: ${packages[*]} unpacked into ${sysroot#"$root"/}"
