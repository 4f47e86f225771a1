#!/usr/bin/env bash
# Holds every ELF file of the given folders (the floor builds' bin/, which
# holds exactly what installs) to the oldest systems we ship for: no symbol
# of a glibc newer than the folder's floor, and no C++ runtime from the
# system beyond GLIBCXX_3.4.25 / CXXABI_1.3.11 (the floor builds link
# their own statically and need none).
#
#   check-glibc-floor.sh FLOOR FOLDER...     FLOOR as 2.28
set -euo pipefail
floor=${1:?usage: check-glibc-floor.sh FLOOR FOLDER...}
shift
cxx_floor=3.4.25
cxxabi_floor=1.3.11
newer() { # version limit: true when version > limit
    [[ $1 != "$2" && $(printf '%s\n%s\n' "$1" "$2" | sort -V | tail -1) == "$1" ]]
}
status=0
checked=0
while IFS= read -r -d '' file; do
    [[ $(head -c 4 "$file" | od -An -c | tr -d ' ') == 177ELF ]] || continue
    checked=$((checked + 1))
    # The versions of the symbols it needs from other files (readelf reads
    # every architecture's files).
    versions=$(readelf -W --dyn-syms "$file" |
        awk '$7 == "UND" {print $8}' | grep -o '@\(GLIBC\|GLIBCXX\|CXXABI\)_[0-9.]*' | sort -u || true)
    for version in $versions; do
        name=${version#@}
        case $name in
            GLIBC_*) limit=$floor number=${name#GLIBC_} ;;
            GLIBCXX_*) limit=$cxx_floor number=${name#GLIBCXX_} ;;
            CXXABI_*) limit=$cxxabi_floor number=${name#CXXABI_} ;;
        esac
        if newer "$number" "$limit"; then
            symbols=$(readelf -W --dyn-syms "$file" | awk -v v="$version" '$7 == "UND" && index($8, v) {print $8}' |
                sed 's/@.*//' | sort -u | tr '\n' ' ')
            echo "$file needs $name (newer than the floor): $symbols" >&2
            status=1
        fi
    done
done < <(find "$@" -type f -print0)
if ((checked == 0)); then
    echo "check-glibc-floor: no ELF file in $*" >&2
    exit 1
fi
((status == 0)) && echo "glibc floor $floor: $checked files in $* need nothing newer"
exit "$status"
