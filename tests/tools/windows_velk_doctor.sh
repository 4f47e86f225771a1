#!/usr/bin/env bash
# velk-doctor.exe under Wine beside the DLL and the stand-ins, with a
# velk-serve.exe of its own running: every check passes.
#
#   windows_velk_doctor.sh WINE VELK_SERVE_EXE VELK_DOCTOR_EXE OUTPUT_FOLDER
set -euo pipefail
wine=$1 serve=$2 doctor=$3 out=$4
rm -rf "$out" && mkdir -p "$out"
fail() { echo "windows velk-doctor: $*" >&2; cat "$out"/*.txt >&2 2>/dev/null || true; exit 1; }

export VELK_SERVE_DEFAULT_CONFIG='Z:\nonexistent\velk-serve.toml'
"$wine" "$serve" --listen 127.0.0.1:0 >"$out/serve.txt" 2>"$out/serve-errors.txt" &
serve_pid=$!
trap 'kill "$serve_pid" 2>/dev/null || true; wait "$serve_pid" 2>/dev/null || true' EXIT
port=
for _ in $(seq 300); do
    port=$(sed -n 's|^velk-serve: listening on http://127\.0\.0\.1:\([0-9]*\).*|\1|p' "$out/serve.txt")
    [[ -n $port ]] && break
    kill -0 "$serve_pid" 2>/dev/null || fail "velk-serve.exe did not start"
    sleep 0.1
done
[[ -n $port ]] || fail "velk-serve.exe did not say where it listens"
printf 'listen = "127.0.0.1:%s"\n' "$port" >"$out/velk-serve.toml"

"$wine" "$doctor" --json --config "Z:$out/velk-serve.toml" >"$out/doctor.json" 2>"$out/doctor-errors.txt" ||
    fail "exit status $? $(cat "$out/doctor.json")"
/usr/bin/python3 - "$out/doctor.json" "$port" <<'PY' || fail "not every check passed"
import json, sys
report = json.load(open(sys.argv[1], encoding="utf-8"))
checks = report["checks"]
assert report["passed"] and len(checks) == 7, report
# The build's reader library is the simulated one: its check warns.
for check in checks:
    assert check["result"] == ("warning" if check["check"] == "reader_library" else "ok"), check
assert checks[1]["simulated"] and checks[1]["detail"].startswith("simulated reader: "), checks[1]
assert checks[0]["path"].lower().endswith("\\velkdecompose.dll"), checks[0]
assert checks[2]["path"].lower().endswith("\\dll_file.dll") and checks[2]["unpack"], checks[2]
assert checks[6]["url"] == f"http://127.0.0.1:{sys.argv[2]}", checks[6]
PY
echo "velk-doctor.exe: all 7 checks pass, the simulated reader with its warning"

# The machine policy's Port wins over the file, for velk-doctor as for the
# service: a file naming another port, the policy the service's.
policy='HKLM\Software\Policies\VelkDecompose\Serve'
"$wine" reg add "$policy" /v Port /t REG_DWORD /d "$port" /f >/dev/null 2>&1 || fail "reg add"
trap '"$wine" reg delete "$policy" /f >/dev/null 2>&1 || true; kill "$serve_pid" 2>/dev/null || true; wait "$serve_pid" 2>/dev/null || true' EXIT
printf 'listen = "127.0.0.1:1"\n' >"$out/other-port.toml"
"$wine" "$doctor" --json --config "Z:$out/other-port.toml" >"$out/doctor-policy.json" 2>&1 ||
    fail "with the policy's port: $(cat "$out/doctor-policy.json")"
grep -q "\"url\": \"http://127.0.0.1:$port\"" "$out/doctor-policy.json" ||
    fail "velk-doctor.exe did not probe the policy's port $port"
"$wine" reg delete "$policy" /f >/dev/null 2>&1 || fail "reg delete"
echo "velk-doctor.exe: the machine policy's Port wins over the file"

# A PC without the reader vendor's moxapi.dll: the library's check names
# it, not Windows' bare "error 126".
bare=$out/no-reader
mkdir -p "$bare"
bin=$(dirname "$doctor")
cp "$doctor" "$bin/VelkDecompose.dll" "$bin/VelkCard.dll" "$bin/DLL_File.dll" "$bare/"
"$wine" "$bare/$(basename "$doctor")" --json --config "Z:$out/velk-serve.toml" >"$out/doctor-bare.json" \
    2>"$out/doctor-bare-errors.txt" && fail "velk-doctor.exe passed without moxapi.dll"
/usr/bin/python3 - "$out/doctor-bare.json" <<'PY' || fail "the missing moxapi.dll is not named"
import json, sys
checks = json.load(open(sys.argv[1], encoding="utf-8"))["checks"]
library, reader = checks[0], checks[1]
assert library["result"] == "failed" and "moxapi.dll" in library["detail"], library
assert "the card reader vendor's library" in library["detail"], library
assert "next check" in library["advice"], library
assert reader["result"] == "failed" and "moxapi.dll not found" in reader["detail"], reader
PY
echo "velk-doctor.exe: without moxapi.dll, the library's check names it"

# In Chinese, as on a PC whose display language is Chinese: the report's
# texts from the catalogue compiled into the program.
"$wine" "$doctor" --lang zh-CN --config "Z:$out/velk-serve.toml" >"$out/doctor-zh.txt" 2>&1 ||
    fail "in Chinese: $(cat "$out/doctor-zh.txt")"
grep -q '全部 7 项检查通过' "$out/doctor-zh.txt" && grep -q '模拟读卡器' "$out/doctor-zh.txt" ||
    fail "the Chinese report: $(cat "$out/doctor-zh.txt")"
echo "velk-doctor.exe --lang zh-CN: the report in Chinese"
