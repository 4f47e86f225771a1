#!/usr/bin/env bash
# Installs Debian packages from the lists in scripts/packages/, skipping
# those already installed, and says what it installs before it does.
#
#   setup.sh            every list (scripts/packages/*.txt): what the build,
#                       the tests and every leg need (the test command)
#   setup.sh LIST...    those lists only (the quick start: quickstart.txt)
#   setup.sh --print [LIST...]
#                       installs nothing: prints the architectures it would
#                       add ("architecture NAME") and the packages it would
#                       install ("package NAME"), one a line
#
# Packages of a foreign architecture are named "name:arch"; the
# architectures of scripts/packages/architectures are added for the whole
# set only, never for a chosen list.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
sudo_cmd=()
[[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive

list() { sed 's/#.*//' "$@" | tr -s ' \t' '\n' | sed '/^$/d' | sort -u; }

print=0
if [[ ${1:-} == --print ]]; then
    print=1
    shift
fi

if (($#)); then
    lists=("$@")
    arches=()
else
    lists=("$here"/packages/*.txt)
    arches=()
    if [[ -f $here/packages/architectures ]]; then
        mapfile -t arches < <(list "$here/packages/architectures")
    fi
fi

if ((print)); then
    for arch in "${arches[@]}"; do echo "architecture $arch"; done
    list "${lists[@]}" | sed 's/^/package /'
    exit 0
fi

added=0
for arch in "${arches[@]}"; do
    if ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
        echo "setup: adding the $arch architecture"
        "${sudo_cmd[@]}" dpkg --add-architecture "$arch"
        added=1
    fi
done

mapfile -t wanted < <(list "${lists[@]}")
missing=()
for pkg in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
done
if ((${#missing[@]} || added)); then
    "${sudo_cmd[@]}" apt-get update -qq
fi
if ((${#missing[@]})); then
    echo "setup: installing ${missing[*]}"
    # What apt will fetch for them, their dependencies included.
    download=$(apt-get install --print-uris -qq --no-install-recommends "${missing[@]}" |
        awk '{bytes += $3; n++} END {printf "%d packages, %.0f MiB", n, bytes / 1048576}')
    echo "setup: with what they need, $download to download"
    "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The whole set also installs what the floor builds (presets linux-*) need
# beyond Debian's packages: Zig from PyPI, and the targets' libraries
# unpacked into sysroots of the build folder.
if ((${#arches[@]})); then
    bash "$here/setup-zig.sh"
    for arch in amd64 arm64 mips64el loong64; do
        bash "$here/target-sysroot.sh" "$arch"
    done
fi
