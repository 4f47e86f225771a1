#!/usr/bin/env bash
# The local web service: its HTTP, fault, load and headless-browser tests
# against the release build (the page's screenshot lands in
# build/release/velk-serve-page.png), then velk-serve.exe under Wine
# answering a read from the Linux side with the sample card.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
start=$SECONDS

cmake --preset release
cmake --build --preset release
VELK_SCREENSHOT=$root/build/release/velk-serve-page.png ctest --preset release -L serve

# Windows: the build of leg 30-windows when there is one, else just what
# the service needs.
wine64_files=$(dpkg -L wine64)
wine=$(grep -E '/wine64$' <<<"$wine64_files" | grep -v '/share/' | head -n1)
wineserver=$(grep -E '/wineserver(64)?$' <<<"$wine64_files" | grep -v '/share/' | head -n1)
[[ -x $wine && -x $wineserver ]] || { echo "60-serve: wine64 loader or server not found" >&2; exit 1; }
windows_bin=$root/build/windows/bin
if [[ ! -x $windows_bin/velk-serve.exe ]]; then
    cmake --preset windows -DVELK_WINE="$wine" -DVELK_WINESERVER="$wineserver"
    cmake --build --preset windows --target velk-serve
fi

export WINEPREFIX=$root/build/windows/wineprefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$WINEPREFIX"
"$wineserver" -p 2>/dev/null || true  # one server for the prefix; may be running already
work=$(mktemp -d)
serve_pid=
cleanup() {
    if [[ -n $serve_pid ]]; then
        kill "$serve_pid" 2>/dev/null || true
        wait "$serve_pid" 2>/dev/null || true
    fi
    "$wineserver" -k 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

(cd "$windows_bin" && exec "$wine" velk-serve.exe --listen 127.0.0.1:0 \
    >"$work/stdout" 2>"$work/stderr" </dev/null) &
serve_pid=$!
for _ in $(seq 1 120); do
    grep -q 'listening on' "$work/stdout" 2>/dev/null && break
    kill -0 "$serve_pid" 2>/dev/null || break
    sleep 0.5
done
url=$(sed -n 's/^velk-serve: listening on \(http:[^[:space:]]*\).*/\1/p' "$work/stdout")
[[ -n $url ]] || { cat "$work/stderr"; echo "60-serve: velk-serve.exe did not start" >&2; exit 1; }

curl -sS --max-time 60 -X POST -H 'Content-Type: application/json' \
    -d '{"wait_ms": 1000, "photo": "png"}' "$url/v1/read" >"$work/read.json"
/usr/bin/python3 - "$work/read.json" <<'PY'
import base64, io, json, sys
from PIL import Image
card = json.load(open(sys.argv[1], encoding="utf-8"))
assert card["kind_key"] == "resident-id" and card["status"] == 144, card
assert card["fields"]["name"] == "张伟", card["fields"]
png = base64.b64decode(card["photo"].removeprefix("data:image/png;base64,"))
assert Image.open(io.BytesIO(png)).size == (102, 126)
PY
refused=$(curl -sS --max-time 30 -o /dev/null -w '%{http_code}' -H 'Origin: http://evil.example' \
    "$url/v1/reader")
[[ $refused == 403 ]] || { echo "60-serve: foreign origin got $refused under Wine" >&2; exit 1; }
echo "60-serve: velk-serve.exe under Wine read the sample card for the Linux side"
echo "60-serve: done in $((SECONDS - start)) s"
