#!/usr/bin/env bash
# The signatures of a signed Windows build, against the certificate
# authority that issued its key (scripts/make-test-signing-key.sh):
#
#   tests/windows/signatures_test.sh CA_PEM FOLDER_OR_FILE...
#
# Every .exe, .dll and .msi under each folder verifies, at least one in
# each; and a copy of one changed after signing does not.
set -euo pipefail
(($# >= 2)) || { echo "usage: $0 CA_PEM FOLDER_OR_FILE..." >&2; exit 2; }
ca=$1
shift
verify() { osslsigncode verify -CAfile "$ca" -in "$1" >"$work/verify.txt" 2>&1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

checked=0
first=
for place in "$@"; do
    mapfile -t files < <(find "$place" -type f \( -iname '*.exe' -o -iname '*.dll' -o -iname '*.msi' \) | sort)
    ((${#files[@]} > 0)) || { echo "signatures: nothing to verify in $place" >&2; exit 1; }
    for file in "${files[@]}"; do
        verify "$file" || { cat "$work/verify.txt"; echo "signatures: $file does not verify" >&2; exit 1; }
        grep -q 'Signature verification: ok' "$work/verify.txt" ||
            { cat "$work/verify.txt"; echo "signatures: $file has no good signature" >&2; exit 1; }
        checked=$((checked + 1))
        [[ -n $first || $file == *.msi ]] || first=$file
    done
done

# One byte of the code changed after signing: the signature no longer holds.
[[ -n $first ]] || { echo "signatures: no .exe or .dll to change" >&2; exit 1; }
cp "$first" "$work/changed"
size=$(stat -c %s "$work/changed")
offset=$((size / 3))
byte=$(od -An -tu1 -j "$offset" -N1 "$work/changed" | tr -d ' ')
printf "$(printf '\\%03o' $(((byte + 1) % 256)))" |
    dd of="$work/changed" bs=1 seek="$offset" conv=notrunc status=none
if verify "$work/changed"; then
    cat "$work/verify.txt"
    echo "signatures: $(basename "$first") changed after signing still verifies" >&2
    exit 1
fi
echo "signatures: $checked files verify against $(basename "$ca"); a changed one does not"
