#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need (lists in
# scripts/packages/*.txt), skipping those already installed. Packages of a
# foreign architecture are named "name:arch"; the architectures they need
# are listed in scripts/packages/architectures and added first.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
sudo_cmd=()
[[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive

list() { sed 's/#.*//' "$@" | tr -s ' \t' '\n' | sed '/^$/d' | sort -u; }

added=0
if [[ -f $here/packages/architectures ]]; then
    mapfile -t arches < <(list "$here/packages/architectures")
    for arch in "${arches[@]}"; do
        if ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
            echo "setup: adding the $arch architecture"
            "${sudo_cmd[@]}" dpkg --add-architecture "$arch"
            added=1
        fi
    done
fi

mapfile -t wanted < <(list "$here"/packages/*.txt)
missing=()
for pkg in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
done
if ((${#missing[@]} || added)); then
    echo "setup: installing ${missing[*]}"
    "${sudo_cmd[@]}" apt-get update -qq
    "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
