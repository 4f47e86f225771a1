#!/usr/bin/env bash
# Writes the ISO 3166-1 country table of the region check from Debian's
# iso-codes package (as the tools' table is made): one "ALPHA3<TAB>NUMERIC<TAB>NAME"
# line per country, sorted. The tests compare the committed file with this.
#   update-countries.sh [ISO_3166-1.json] [OUTPUT]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
input=${1:-/usr/share/iso-codes/json/iso_3166-1.json}
output=${2:-$here/src/main/resources/org/velkdecompose/iso_3166-1.tsv}
python3 - "$input" "$output" <<'PY'
import json, sys
countries = json.load(open(sys.argv[1], encoding="utf-8"))["3166-1"]
rows = sorted(f"{c['alpha_3']}\t{int(c['numeric'])}\t{c['name']}" for c in countries)
with open(sys.argv[2], "w", encoding="utf-8", newline="\n") as out:
    out.write("\n".join(rows) + "\n")
PY
