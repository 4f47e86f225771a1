#!/usr/bin/env bash
# A release rebuilt from its commit is the same bytes:
#   the packaging step again on the same trees (leg 70's release, then
#   scripts/release.sh into a second folder): the same SHA256SUMS;
#   one tree built from clean twice, in two clones of this commit in two
#   folders of their own (deb-amd64, the amd64 glibc-floor tree without
#   tests; Zig and the sysroot are this checkout's): the same ELF files
#   and the same Debian packages.
# What changes between the runs and is not allowed to show: the time, the
# folders, the order a folder lists its files in.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
start=$SECONDS
fail() { echo "72-reproducible: $*" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

first=$root/build/release-artifacts
[[ -f $first/SHA256SUMS ]] || bash scripts/release.sh "$first" >/dev/null
bash scripts/release.sh "$work/again" >/dev/null
diff -u "$first/SHA256SUMS" "$work/again/SHA256SUMS" ||
    fail "packing the same trees again gave other files"
echo "the packaging step twice: $(wc -l <"$first/SHA256SUMS") files, the same bytes"

[[ -z $(git status --porcelain --untracked-files=no) ]] ||
    echo "72-reproducible: the clones build the commit, not this checkout's changes" >&2
commit=$(git rev-parse HEAD)
# The time every artifact carries, as release.sh sets it.
SOURCE_DATE_EPOCH=$(git log -1 --format=%ct "$commit")
export SOURCE_DATE_EPOCH
for n in 1 2; do
    git clone -q --no-checkout "$root" "$work/clone-$n"
    git -C "$work/clone-$n" checkout -q "$commit"
    mkdir -p "$work/clone-$n/build"
    ln -s "$root/build/zig" "$root/build/sysroot" "$work/clone-$n/build/"
    (cd "$work/clone-$n" && cmake --preset deb-amd64 >/dev/null && cmake --build build/deb-amd64 >/dev/null &&
        cd build/deb-amd64 && cpack -G DEB >/dev/null 2>&1) || fail "cannot build deb-amd64 in clone $n"
done
compared=0
while IFS= read -r -d '' file; do
    name=${file#"$work/clone-1/build/deb-amd64/"}
    [[ $(head -c 4 "$file" | od -An -c | tr -d ' ') == 177ELF ]] || continue
    cmp -s "$file" "$work/clone-2/build/deb-amd64/$name" || fail "$name differs between the two builds"
    compared=$((compared + 1))
done < <(find "$work/clone-1/build/deb-amd64/bin" -type f -print0)
((compared > 0)) || fail "no ELF file built"
for deb in "$work"/clone-1/build/deb-amd64/packages/*.deb; do
    cmp -s "$deb" "$work/clone-2/build/deb-amd64/packages/${deb##*/}" || fail "${deb##*/} differs between the two builds"
done
echo "deb-amd64 built twice from clean: $compared ELF files and the Debian packages, the same bytes"
echo "72-reproducible: done in $((SECONDS - start)) s"
