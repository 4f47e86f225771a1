#!/usr/bin/env bash
# The local web service: its HTTP, fault, load, event and headless-browser
# tests and the JavaScript client's against the release build (the page's
# screenshots land in build/release/screenshots/), the client's npm
# tarball installed into a project of its own, then velk-serve.exe under
# Wine answering a read from the Linux side with the sample card, and its
# card events following velk-sim.exe.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
start=$SECONDS

cmake --preset release
cmake --build --preset release
VELK_SCREENSHOT_DIR=$root/build/release/screenshots ctest --preset release -L serve -j 3

work=$(mktemp -d)
serve_pid=
wine_prefix_server=
cleanup() {
    if [[ -n $serve_pid ]]; then
        kill "$serve_pid" 2>/dev/null || true
        wait "$serve_pid" 2>/dev/null || true
    fi
    [[ -z $wine_prefix_server ]] || "$wine_prefix_server" -k 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# Waits for the service started as $serve_pid to print its address.
service_url() { # stdout-file
    for _ in $(seq 1 120); do
        grep -q 'listening on' "$1" 2>/dev/null && break
        kill -0 "$serve_pid" 2>/dev/null || break
        sleep 0.5
    done
    sed -n 's/^velk-serve: listening on \(http:[^[:space:]]*\).*/\1/p' "$1"
}

stop_service() {
    kill "$serve_pid" 2>/dev/null || true
    wait "$serve_pid" 2>/dev/null || true
    serve_pid=
}

# The Linux .tar.gz: the packaged service reads the sample card, its page
# is installed beside it.
rm -rf build/release/packages
(cd build/release && cpack -G TGZ >/dev/null)
tar -xzf build/release/packages/VelkDecompose-*-linux-*.tar.gz -C "$work"
package=$(echo "$work"/VelkDecompose-*)
test -f "$package/share/velkdecompose/web/index.html"
test -f "$package/share/velkdecompose/web/config.json"
# The client's module itself, not the source tree's link to it.
test -f "$package/share/velkdecompose/web/velk-serve-client.js"
test ! -L "$package/share/velkdecompose/web/velk-serve-client.js"
# The installed page reads the sample cards as the source tree's does.
(cd tests/serve && VELK_BIN_DIR=$root/build/release/bin VELK_SAMPLES_DIR=$root/samples \
    VELK_WEB_DIR=$package/share/velkdecompose/web PYTHONDONTWRITEBYTECODE=1 \
    /usr/bin/python3 -m pytest -q -p no:cacheprovider test_browser.py -k each_sample_card)
# The computer's own configuration file (an installed package's) stays out.
export VELK_SERVE_DEFAULT_CONFIG=$work/no-default.toml
# With the stand-ins as the archive's README says: a folder of their own,
# named to the loader, never found by the library without it.
env LD_LIBRARY_PATH="$package/stand-ins" "$package/bin/velk-serve" --listen 127.0.0.1:0 --key-file "$work/tgz-key.jwk" \
    >"$work/tgz.out" 2>"$work/tgz.err" </dev/null &
serve_pid=$!
url=$(service_url "$work/tgz.out")
[[ -n $url ]] || { cat "$work/tgz.err"; echo "60-serve: packaged velk-serve did not start" >&2; exit 1; }
curl -sS --max-time 30 -X POST -H 'Content-Type: application/json' -d '{"photo": "none"}' \
    "$url/v1/read" | grep -q '"kind_key":"resident-id"'
stop_service
echo "60-serve: velk-serve from the Linux package read the sample card"

# The client's tarball, as a web project installs it (no registry asked).
mkdir -p "$work/npm/project"
(cd clients/js && npm pack --silent --pack-destination "$work/npm" >/dev/null)
(cd "$work/npm/project" && npm init -y >/dev/null &&
    npm install --offline --no-audit --no-fund --silent "$work/npm"/velk-serve-client-*.tgz &&
    node --input-type=module -e '
        import { VelkServe, VelkServeError } from "velk-serve-client";
        if (new VelkServe().url !== "http://127.0.0.1:47701" || !(VelkServeError.prototype instanceof Error))
            process.exit(1);')
test -f "$work/npm/project/node_modules/velk-serve-client/index.d.ts"
echo "60-serve: the client's npm tarball installs and imports"

# Windows: the build of leg 30-windows when there is one, else a build of
# its own.
wine64_files=$(dpkg -L wine64)
wine=$(grep -E '/wine64$' <<<"$wine64_files" | grep -v '/share/' | head -n1)
wineserver=$(grep -E '/wineserver(64)?$' <<<"$wine64_files" | grep -v '/share/' | head -n1)
[[ -x $wine && -x $wineserver ]] || { echo "60-serve: wine64 loader or server not found" >&2; exit 1; }
windows_bin=$root/build/windows/bin
if [[ ! -x $windows_bin/velk-serve.exe ]]; then
    cmake --preset windows -DVELK_WINE="$wine" -DVELK_WINESERVER="$wineserver"
    cmake --build --preset windows
fi

export WINEPREFIX=$root/build/windows/wineprefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$WINEPREFIX"
"$wineserver" -p 2>/dev/null || true  # one server for the prefix; may be running already
wine_prefix_server=$wineserver

# The receipts' key, made by --new-key (its access list is the service
# account's and the Administrators').
(cd "$windows_bin" && "$wine" velk-serve.exe --key-file "Z:$work/receipt-key.jwk" --new-key \
    >"$work/public.jwk" 2>"$work/new-key.err" </dev/null) ||
    { cat "$work/new-key.err"; echo "60-serve: velk-serve.exe --new-key failed" >&2; exit 1; }
export MOXSIM_CONTROL=$work/control
(cd "$windows_bin" && exec "$wine" velk-serve.exe --listen 127.0.0.1:0 \
    --key-file "Z:$work/receipt-key.jwk" >"$work/stdout" 2>"$work/stderr" </dev/null) &
serve_pid=$!
url=$(service_url "$work/stdout")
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
# A signed receipt from velk-serve.exe, verified with the key it printed.
curl -sS --max-time 60 -X POST -H 'Content-Type: application/json' \
    -d '{"photo": "none", "fields": ["adult"], "nonce": "wine-nonce-0001"}' "$url/v1/read" \
    >"$work/receipt.json"
/usr/bin/python3 - "$work/receipt.json" "$work/public.jwk" <<'PY'
import json, sys
from jwcrypto import jwk, jws
answer = json.load(open(sys.argv[1], encoding="utf-8"))
token = jws.JWS()
token.deserialize(answer["receipt"])
token.verify(jwk.JWK(**json.load(open(sys.argv[2]))), alg="EdDSA")
claims = json.loads(token.payload)
assert claims["nonce"] == "wine-nonce-0001" and claims["adult"] is True, claims
PY
refused=$(curl -sS --max-time 30 -o /dev/null -w '%{http_code}' -H 'Origin: http://evil.example' \
    "$url/v1/reader")
[[ $refused == 403 ]] || { echo "60-serve: foreign origin got $refused under Wine" >&2; exit 1; }

# The card taken away and placed again with velk-sim.exe, heard as events.
curl -sS -N --max-time 12 "$url/v1/events" >"$work/events" || true &
events_pid=$!
sleep 3
(cd "$windows_bin" && "$wine" velk-sim.exe remove)
sleep 2
(cd "$windows_bin" && "$wine" velk-sim.exe place "Z:$root/samples/cards/residence-permit.card")
wait "$events_pid" || true
/usr/bin/python3 - "$work/events" <<'PY'
import sys
states = [line.split('"state":"')[1].split('"')[0]
          for line in open(sys.argv[1], encoding="utf-8") if line.startswith("data:")]
assert states == ["connected", "placed", "removed", "placed"], states
PY
stop_service
echo "60-serve: velk-serve.exe under Wine read the sample card for the Linux side, signed its" \
    "receipt and told of the card velk-sim.exe took away and placed"

# The browsers' policy as velk-serve.exe prints it for an administrator,
# imported with reg import: the values Chrome and Edge read.
policy_origins=(https://counter.example http://10.1.2.3:8080)
policy_values() { # KEY: "name=data ..." of its string values
    "$wine" reg query "$1" 2>/dev/null | tr -d '\r' | awk '$2 == "REG_SZ" { printf "%s=%s ", $1, $3 }'
}
for browser in chrome edge; do
    key='HKLM\SOFTWARE\Policies\Microsoft\Edge'
    [[ $browser == chrome ]] && key='HKLM\SOFTWARE\Policies\Google\Chrome'
    "$wine" reg delete "$key" /f >/dev/null 2>&1 || true
    (cd "$windows_bin" && "$wine" velk-serve.exe --browser-policy "$browser" \
        --allow-origin "${policy_origins[0]}" --allow-origin "${policy_origins[1]}" \
        >"$work/$browser.reg" 2>"$work/$browser.err" </dev/null) ||
        { cat "$work/$browser.err"; echo "60-serve: velk-serve.exe --browser-policy $browser failed" >&2; exit 1; }
    "$wine" reg import "Z:${work//\//\\}\\$browser.reg" >/dev/null 2>&1 ||
        { echo "60-serve: reg import refused the $browser policy" >&2; exit 1; }
    for policy in LocalNetworkAccessAllowedForUrls LoopbackNetworkAllowedForUrls; do
        got=$(policy_values "$key\\$policy")
        [[ $got == "1=${policy_origins[0]} 2=${policy_origins[1]} " ]] ||
            { echo "60-serve: $browser's $policy after reg import: '$got'" >&2; exit 1; }
    done
    "$wine" reg delete "$key" /f >/dev/null 2>&1
done
echo "60-serve: the .reg files velk-serve.exe prints give Chrome and Edge their policy values"
# The Application log under Wine, which traces each event's source, type
# and ID: a configuration refused, then a service that starts, refuses a
# foreign page, loses the reader and is stopped; on the way its metrics
# (the Windows builds' own writer of the text) pass promtool and carry no
# card value.
printf 'listen = "0.0.0.0:47701"\n' >"$work/refused.toml"
(cd "$windows_bin" && WINEDEBUG=+eventlog,+advapi "$wine" velk-serve.exe --config "Z:$work/refused.toml" \
    >/dev/null 2>"$work/eventlog-refused" </dev/null) && { echo "60-serve: a bad configuration started velk-serve.exe" >&2; exit 1; }
rm -f "$MOXSIM_CONTROL"
(cd "$windows_bin" && WINEDEBUG=+eventlog,+advapi exec "$wine" velk-serve.exe --listen 127.0.0.1:0 --metrics \
    --key-file "Z:$work/receipt-key.jwk" >"$work/stdout" 2>"$work/eventlog" </dev/null) &
serve_pid=$!
url=$(service_url "$work/stdout")
[[ -n $url ]] || { cat "$work/eventlog"; echo "60-serve: velk-serve.exe --metrics did not start" >&2; exit 1; }
curl -sS --max-time 60 -X POST -H 'Content-Type: application/json' -d '{"photo": "none"}' \
    "$url/v1/read" >"$work/metrics-read.json"
curl -sS --max-time 30 -o /dev/null -H 'Origin: http://evil.example' "$url/v1/reader"
curl -sS --max-time 30 "$url/metrics" >"$work/metrics.txt"
promtool check metrics <"$work/metrics.txt"
/usr/bin/python3 - "$work/metrics-read.json" "$work/metrics.txt" <<'PY'
import json, sys
fields = json.load(open(sys.argv[1], encoding="utf-8"))["fields"]
text = open(sys.argv[2], encoding="utf-8").read()
lines = text.splitlines()
assert 'velk_reads_total{outcome="ok"} 1' in lines and \
    'velk_refused_total{reason="origin_refused"} 1' in lines, text
leaked = [value for value in fields.values() if len(value) >= 4 and value in text]
assert not leaked, f"card data in the metrics: {leaked}"
PY
# The reader unplugged: every call of it fails, the selection of the card
# it held too (a read selects a card that no longer answers a search).
printf 'MOX_GetSAMStatus = 4099\nMOX_StartFindIDCard = 4099\nMOX_SelectIDCard = 4099\nMOX_ReadBaseMsg = 4099\nMOX_OpenPort = 4099\n' >"$MOXSIM_CONTROL"
curl -sS --max-time 60 -o /dev/null -X POST -H 'Content-Type: application/json' -d '{}' "$url/v1/read"
rm -f "$MOXSIM_CONTROL"
kill -INT "$serve_pid"  # Wine's Ctrl-C: the service stops as in a console
wait "$serve_pid" || true
serve_pid=
/usr/bin/python3 - "$work/eventlog-refused" "$work/eventlog" <<'PY'
import re, sys
TYPES = {"0x0001": "error", "0x0002": "warning", "0x0004": "information"}
def told(path):
    text = open(path, encoding="utf-8", errors="replace").read()
    assert 'RegisterEventSourceW ((null),L"VelkDecompose")' in text, path
    return [(TYPES[kind], int(event, 16) & 0xFFFF, int(event, 16) >> 30)
            for kind, event in re.findall(r"ReportEventW \([0-9A-F]+,(0x[0-9a-f]+),0x[0-9a-f]+,(0x[0-9a-f]+),", text)]
assert told(sys.argv[1]) == [("error", 1002, 3)], told(sys.argv[1])
# The simulated reader is told first: it is the one these builds carry.
assert told(sys.argv[2]) == [("warning", 1007, 2), ("information", 1004, 1), ("information", 1000, 1),
                             ("warning", 1006, 2), ("warning", 1005, 2), ("information", 1001, 1)], told(sys.argv[2])
PY
echo "60-serve: velk-serve.exe told the Application log of its configuration refused, its start, a" \
    "foreign page, the reader lost and its stop; its metrics pass promtool"

# The SDK zip carries the service and its page.
(cd build/windows && cpack --config CPackConfig.cmake >/dev/null)
/usr/bin/python3 - build/windows/packages/VelkDecompose-*-win64-sdk.zip <<'PY'
import sys, zipfile
names = {name.split("/", 1)[1] for name in zipfile.ZipFile(sys.argv[1]).namelist()}
for wanted in ("bin/x64/velk-serve.exe", "bin/x64/VelkDecompose.dll", "examples/web/index.html",
               "examples/web/app.js", "examples/web/config.json", "examples/web/style.css",
               "examples/web/velk-serve-client.js",
               "examples/web/i18n/zh.js", "examples/web/i18n/en.js",
               "examples/web/i18n/countries.js"):
    assert wanted in names, f"{wanted} missing from the SDK zip"
PY
echo "60-serve: the SDK zip has velk-serve.exe and the sample page"
echo "60-serve: done in $((SECONDS - start)) s"
