#!/usr/bin/env bash
# The Windows Installer package as an administrator deploys it, under Wine,
# in a Wine prefix of its own inside the build tree (made afresh, so that no
# service or file of an earlier run is left in it):
#
#   tests/windows/msi_install_test.sh BUILD_TREE WINE WINESERVER
#
# BUILD_TREE is a built windows or windows32 tree with its target msi
# built; WINE and WINESERVER are the loader and server of its architecture
# (for x86, a 32-bit Wine: WINEARCH=win32 makes the prefix). Checks, in
# order: a bad VELK_ALLOW_ORIGIN fails the installation and leaves nothing,
# and so does a service that cannot start (its port taken), whose
# configuration is removed again, setup.log naming the property to change;
# the counter PC's installation (ADDLOCAL=VelkDecompose) on a PC without the
# reader's library runs the service VelkServe (the Application log's source
# VelkDecompose registered), which says the library is missing until it is
# put in place, then answers a read from the allowed origin with the sample
# card and refuses a foreign one; the service manager stops and starts it;
# velk-doctor finds everything in order; a major upgrade with a property
# rewrites that setting and keeps the rest of an edited configuration; the
# uninstallation leaves no service, no file under Program Files, no
# uninstall entry and no event source. The browsers' policies are left
# alone unless asked for; asked with VELK_BROWSER_POLICY=1, an installation
# adds its origin to Chrome's and Edge's local network policies after an
# administrator's own entry, and the uninstallation takes back exactly
# that. `sc query VelkServe` of the running service is kept in
# BUILD_TREE/msi-test/sc-query.txt.
set -euo pipefail
(($# == 3)) || { echo "usage: $0 BUILD_TREE WINE WINESERVER" >&2; exit 2; }
build=$(cd "$1" && pwd)
wine=$2
wineserver=$3
name=msi-test

msi=$(ls "$build"/packages/VelkDecompose-*-x??.msi 2>/dev/null | head -n1)
[[ -f $msi ]] || { echo "$name: no MSI in $build/packages (build the target msi)" >&2; exit 1; }
version=$(basename "$msi" | sed -E 's/^VelkDecompose-(.*)-x(64|86)\.msi$/\1/')
# What wixl has no attribute for and the build sets afterwards: the token
# hidden from the installer's log (the property and the command line of
# the action that gets it), and the properties passed to the installation
# even from an unprivileged client.
msi_table() { msiinfo export "$msi" "$1" | tr -d '\r'; }   # rows end in CR LF
msi_table Property | grep -q "^MsiHiddenProperties"$'\t'"VELK_TOKEN;ConfigureVelkServe\$" ||
    { echo "$name: VELK_TOKEN and the data of ConfigureVelkServe are not hidden properties" >&2; exit 1; }
for action in ConfigureVelkServe ConfigureVelkServeData; do
    type=$(msi_table CustomAction | awk -F'\t' -v action=$action '$1 == action { print $2 }')
    (( type & 8192 )) || { echo "$name: the action $action shows the token in the log" >&2; exit 1; }
done
# No property on a command line: the actions that take properties are the
# DLL of the Binary table (type 1), which passes them on standard input.
for action in ConfigureVelkServe BrowserPolicyVelkServe; do
    type=$(msi_table CustomAction | awk -F'\t' -v action=$action '$1 == action { print $2 }')
    (( (type & 63) == 1 )) || { echo "$name: the action $action is not the DLL's (type $type)" >&2; exit 1; }
done
msi_table CustomAction | awk -F'\t' '$2 % 64 == 18 && $4 ~ /\[/ { bad = 1; print } END { exit bad }' ||
    { echo "$name: a program's command line holds a property" >&2; exit 1; }
secure=$(msi_table Property | awk -F'\t' '$1 == "SecureCustomProperties" { print $2 }')
for property in VELK_ALLOW_ORIGIN VELK_PORT VELK_READER_PORT VELK_TOKEN VELK_BROWSER_POLICY; do
    [[ ";$secure;" == *";$property;"* ]] || { echo "$name: $property is not a secure property" >&2; exit 1; }
done

out=$build/msi-test
rm -rf "$out" && mkdir -p "$out"

export WINEPREFIX=$build/msi-wineprefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
"$wineserver" -k 2>/dev/null || true
rm -rf "$WINEPREFIX" && mkdir -p "$WINEPREFIX"
"$wineserver" -p
trap '"$wineserver" -k 2>/dev/null || true' EXIT
"$wine" wineboot -i </dev/null >/dev/null 2>&1
# The service manager of the boot that made the prefix cannot start a
# service created after it (Wine: "service does not exist"); the server
# started anew, and the services with it, for the rest of the test.
"$wineserver" -k
"$wineserver" -w
"$wineserver" -p

fail() { echo "$name: $*" >&2; exit 1; }
windows_path() { echo "Z:${1//\//\\}"; }
free_port() {
    /usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}
# msiexec STEP ARGUMENTS...: its exit status; its log and output in $out.
msiexec() {
    local step=$1
    shift
    "$wine" msiexec "$@" /qn /l*v "$(windows_path "$out/$step.log")" </dev/null >"$out/$step.out" 2>&1
}
service_state() { "$wine" sc query VelkServe 2>/dev/null | sed -n 's/^ *STATE *: *[0-9]* *\([A-Z_]*\).*/\1/p'; }
wait_for_state() {
    local state
    for _ in $(seq 50); do
        state=$(service_state)
        [[ $state == "$1" ]] && return 0
        sleep 0.1
    done
    fail "the service is ${state:-not there}, not $1"
}
token=velk-$RANDOM$RANDOM
# http_status ORIGIN [TOKEN]: the status of a read from a page of that
# origin, with the installed token unless another is given.
http_status() {
    curl -s -o "$out/body.json" -w '%{http_code}' --max-time 10 -H "Origin: $1" \
        -H "Authorization: Bearer ${2-$token}" -H 'Content-Type: application/json' \
        -d '{"photo": "none"}' "http://127.0.0.1:$port/v1/read"
}
program_files="$WINEPREFIX/drive_c/Program Files"
data="$WINEPREFIX/drive_c/ProgramData/VelkDecompose"
install_dir="$program_files/VelkDecompose"
[[ -d $install_dir ]] && fail "$install_dir exists before the installation"

port=$(free_port)
page=http://localhost:$(free_port)
second_page=http://127.0.0.1:$(free_port)
foreign=http://counter.example

# 1. A bad origin: no service that cannot start, nothing left behind, and
#    why beside the service's log.
if msiexec bad-origin /i "$(windows_path "$msi")" ADDLOCAL=ALL \
        VELK_ALLOW_ORIGIN="$page/index.html" VELK_PORT="$port"; then
    fail "an origin with a path installed"
fi
[[ -z $(service_state) ]] || fail "a failed installation left the service VelkServe"
[[ ! -e $install_dir ]] || fail "a failed installation left $install_dir"
grep -q "VELK_ALLOW_ORIGIN $page/index.html" "$data/log/setup.log" ||
    fail "the failed installation did not say why in $data/log/setup.log"
[[ ! -e $data/velk-serve.toml ]] || fail "a failed installation left a configuration"
grep -q "What to do: run the installation again with VELK_ALLOW_ORIGIN corrected" "$data/log/setup.log" ||
    fail "setup.log does not say which property to change: $(cat "$data/log/setup.log")"
echo "$name: a bad VELK_ALLOW_ORIGIN fails the installation and leaves nothing"

# The browsers' local network policies: "name=data ..." of each list, in
# the order Chrome's, Edge's; an administrator's own entry is there first.
chrome_policies='HKLM\SOFTWARE\Policies\Google\Chrome'
edge_policies='HKLM\SOFTWARE\Policies\Microsoft\Edge'
browser_policies() {
    local key policy
    for key in "$chrome_policies" "$edge_policies"; do
        for policy in LocalNetworkAccessAllowedForUrls LoopbackNetworkAllowedForUrls; do
            printf '%s:' "$policy"
            "$wine" reg query "$key\\$policy" 2>/dev/null | tr -d '\r' |
                awk '$2 == "REG_SZ" { printf " %s=%s", $1, $3 }'
            printf '\n'
        done
    done
}
intranet=https://intranet.example
"$wine" reg add "$chrome_policies\\LocalNetworkAccessAllowedForUrls" /v 1 /t REG_SZ /d "$intranet" /f \
    >/dev/null 2>&1 || fail "reg add of the administrator's own policy failed"

policies_alone="LocalNetworkAccessAllowedForUrls: 1=$intranet
LoopbackNetworkAllowedForUrls:
LocalNetworkAccessAllowedForUrls:
LoopbackNetworkAllowedForUrls:"

# A port that another program holds: the service could not start there,
# so the installation fails before anything is written, and says why.
taken=$(free_port)
/usr/bin/python3 -c 'import socket, sys, time
s = socket.socket(); s.bind(("127.0.0.1", int(sys.argv[1]))); s.listen(); time.sleep(120)' "$taken" &
holder=$!
sleep 0.3
if msiexec port-taken /i "$(windows_path "$msi")" ADDLOCAL=VelkDecompose VELK_ALLOW_ORIGIN="$page" \
        VELK_PORT="$taken"; then
    kill "$holder"
    fail "an installation on a port another program holds succeeded"
fi
kill "$holder"
[[ -z $(service_state) ]] || fail "a failed installation left the service VelkServe"
[[ ! -e $data/velk-serve.toml && ! -e $data/velk-serve.toml.setup-new ]] ||
    fail "a failed installation left the configuration it wrote"
grep -q "VELK_PORT $taken: another program listens" "$data/log/setup.log" &&
    grep -q "What to do: run the installation again with VELK_PORT corrected" "$data/log/setup.log" ||
    fail "setup.log does not say which property to change: $(cat "$data/log/setup.log")"
echo "$name: a port another program holds fails the installation, setup.log names VELK_PORT"

# A quote in a property ends no value: the browsers' policies asked for
# through VELK_PORT (quoted on the command line that the package used to
# make, it became the helper's option --browser-policy, which wrote them
# and no configuration) fail the installation before anything is written,
# and setup.log says why. The value is the package's own default here:
# Wine's msiexec drops the quotes of a property given on its command line.
quoted=$out/quote.msi
cp "$msi" "$quoted"
msibuild "$quoted" -q "INSERT INTO \`Property\` (\`Property\`, \`Value\`) VALUES ('VELK_PORT', '$port\" --browser-policy \"1')"
if msiexec quote /i "$(windows_path "$quoted")" ADDLOCAL=VelkDecompose VELK_ALLOW_ORIGIN="$page"; then
    fail "an installation with a quote in VELK_PORT succeeded"
fi
[[ -z $(service_state) ]] || fail "a failed installation left the service VelkServe"
[[ $(browser_policies) == "$policies_alone" ]] ||
    fail "a quote in VELK_PORT changed the browsers' policies: $(browser_policies)"
[[ ! -e $data/velk-serve.toml ]] || fail "a failed installation left a configuration"
grep -q 'VELK_PORT holds a double quote' "$data/log/setup.log" ||
    fail "setup.log does not say what was wrong: $(cat "$data/log/setup.log")"
echo "$name: a quote in a property fails the installation, and no value becomes an option"

# 2. The counter PC's installation, on a PC where the reader vendor's
#    software is not installed yet: the service starts and says what is
#    missing; the vendor's files put in place later (here the stand-ins)
#    are found without a restart.
msiexec install /i "$(windows_path "$msi")" ADDLOCAL=VelkDecompose VELK_ALLOW_ORIGIN="$page" \
    VELK_PORT="$port" VELK_TOKEN="$token" || fail "the installation failed (status $?, $out/install.log)"
[[ ! -e $install_dir/moxapi.dll ]] || fail "the counter PC's installation brought the simulated reader"
[[ $(browser_policies) == "$policies_alone" ]] ||
    fail "the installation changed the browsers' policies unasked: $(browser_policies)"
wait_for_state RUNNING
"$wine" sc query VelkServe >"$out/sc-query.txt" 2>&1
cat "$out/sc-query.txt"
# The Application log's source, whose messages are velk-serve.exe's.
event_source='HKLM\SYSTEM\CurrentControlSet\Services\EventLog\Application\VelkDecompose'
"$wine" reg query "$event_source" >"$out/event-source.txt" 2>&1 || fail "no event source VelkDecompose"
grep -qi 'EventMessageFile.*REG_SZ.*\\VelkDecompose\\velk-serve\.exe' "$out/event-source.txt" &&
    grep -qi 'TypesSupported.*REG_DWORD.*0x7' "$out/event-source.txt" ||
    fail "the event source VelkDecompose is not velk-serve.exe's: $(cat "$out/event-source.txt")"
grep -q '^reader_port = "auto"$' "$data/velk-serve.toml" || fail "the service does not search for the reader"
curl -s -o "$out/reader.json" -w '%{http_code}' --max-time 10 -H "Authorization: Bearer $token" \
    "http://127.0.0.1:$port/v1/reader" >"$out/reader-status.txt"
[[ $(cat "$out/reader-status.txt") == 503 ]] && grep -q '"error":"reader_library_missing"' "$out/reader.json" ||
    fail "without moxapi.dll /v1/reader answered $(cat "$out/reader-status.txt") $(cat "$out/reader.json")"
status=$(http_status "$page")
[[ $status == 503 ]] || fail "a read without moxapi.dll answered $status"
grep -q 'moxapi.dll, the card reader vendor.s library .*was not found in .*VelkDecompose' "$data/log/velk-serve.log" ||
    fail "the service's log does not say where it looked for moxapi.dll"
cp "$build/bin/moxapi.dll" "$build/bin/DLL_File.dll" "$install_dir/"
curl -s --max-time 10 -H "Authorization: Bearer $token" "http://127.0.0.1:$port/v1/health" >"$out/health.json"
grep -q '"simulated":false' "$out/health.json" || fail "health before the reader's library was found: $(cat "$out/health.json")"
status=$(http_status "$page")
[[ $status == 200 ]] || fail "a read from $page answered $status"
# The simulated reader's built-in sample card.
/usr/bin/python3 -c 'import json, sys; card = json.load(open(sys.argv[1], encoding="utf-8")); sys.exit(card["fields"]["name"] != "张伟" or card["fields"]["id_number"] != "110105199003071239")' "$out/body.json" ||
    fail "the read did not answer the sample card: $(head -c 300 "$out/body.json")"
status=$(http_status "$foreign")
[[ $status == 403 ]] || fail "a read from $foreign answered $status, not 403"
status=$(http_status "$page" wrong-token)
[[ $status == 401 ]] || fail "a read with another token answered $status, not 401"
curl -s --max-time 10 -H "Authorization: Bearer $token" "http://127.0.0.1:$port/v1/health" >"$out/health.json"
grep -q '"simulated":true' "$out/health.json" || fail "health does not say the reader is simulated: $(cat "$out/health.json")"
echo "$name: without moxapi.dll the service runs and says so; put in place, it is found without a restart"
echo "$name: the service answers $page with the sample card and refuses $foreign and a wrong token"

# The installer's properties as velk-serve-setup takes them, each case in
# a configuration folder of its own (VELK_SERVE_DEFAULT_CONFIG), beside
# the installed service whose restart settings it sets:
#   properties | exit status | a line of the file written (0) or of the message (2)
setup_cases=(
    "--allow-origins|http://a.example https://B.example:8443|--reader-port|1003"
        "0|allow_origin = [\"http://a.example\", \"https://b.example:8443\"]"
    "--port|8123" "0|listen = \"127.0.0.1:8123\""
    "--reader-port||--allow-origins|http://x.example" "0|reader_port = \"auto\""
    "--allow-origins|http://a.example ftp://b.example" "2|VELK_ALLOW_ORIGIN ftp://b.example"
    "--port|0" "2|VELK_PORT 0"
    "--port|70000" "2|VELK_PORT 70000"
    "--reader-port|-1" "2|VELK_READER_PORT -1"
    "--token|two words" "2|VELK_TOKEN must be one line"
    "--browser-policy|yes|--allow-origins|http://a.example" "2|VELK_BROWSER_POLICY yes"
    "--browser-policy|1" "2|VELK_BROWSER_POLICY 1 needs the origins"
    "--browser-policy|1|--allow-origins|http://a.example/page" "2|VELK_ALLOW_ORIGIN http://a.example/page"
    # A quote or a control character in any value, refused before anything
    # is written; a configuration option beside a browser-policy action.
    "--port|8123\" --browser-policy \"1" "2|VELK_PORT holds a double quote"
    "--browser-policy|1|--allow-origins|http://a.example|--port|8123" "2|--port excludes --browser-policy"
    "--installer-properties|--token|t0ken" "2|--token excludes --installer-properties"
    # What the installer's action passes on standard input (< lines).
    "<VELK_ALLOW_ORIGIN=http://a.example\nVELK_PORT=8124\nVELK_READER_PORT=\nVELK_TOKEN=\nVELK_AUDIT_RETENTION_DAYS="
        "0|listen = \"127.0.0.1:8124\""
    "<VELK_ALLOW_ORIGIN=http://a.example\nVELK_PORT=8125\nVELK_READER_PORT=\nVELK_TOKEN=\nVELK_AUDIT_RETENTION_DAYS=30"
        "0|audit_retention_days = 30"
    "<VELK_ALLOW_ORIGIN=http://a.example\nVELK_PORT=8124\" --browser-policy \"1\nVELK_READER_PORT=\nVELK_TOKEN=\nVELK_AUDIT_RETENTION_DAYS="
        "2|VELK_PORT holds a double quote"
    "<VELK_ALLOW_ORIGIN=http://a.example\nVELK_PORT=8124\nVELK_BROWSER_POLICY=1\nVELK_READER_PORT=\nVELK_TOKEN=\nVELK_AUDIT_RETENTION_DAYS="
        "2|other properties than an action"
    "<VELK_ALLOW_ORIGIN=http://a.example\nVELK_PORT=8124\nVELK_READER_PORT=\nVELK_TOKEN=t0\tken\nVELK_AUDIT_RETENTION_DAYS="
        "2|VELK_TOKEN holds a control character"
    "<VELK_BROWSER_POLICY=1\nVELK_ALLOW_ORIGIN=http://a.example\" --port \"1"
        "2|VELK_ALLOW_ORIGIN holds a double quote"
)
mkdir -p "$WINEPREFIX/drive_c/setup-cases"
setup='C:\Program Files\VelkDecompose\velk-serve-setup.exe'
for ((i = 0; i < ${#setup_cases[@]}; i += 2)); do
    input=/dev/null
    if [[ ${setup_cases[i]} == '<'* ]]; then
        printf '%b\n' "${setup_cases[i]#<}" >"$out/setup-$i.in"
        input=$out/setup-$i.in
        arguments=(--installer-properties)
    else
        IFS='|' read -r -a arguments <<<"${setup_cases[i]}"
    fi
    expected_status=${setup_cases[i + 1]%%|*}
    expected_line=${setup_cases[i + 1]#*|}
    case_dir=$WINEPREFIX/drive_c/setup-cases/$i
    status=0
    VELK_SERVE_DEFAULT_CONFIG="C:\\setup-cases\\$i\\velk-serve.toml" \
        "$wine" "$setup" "${arguments[@]}" <"$input" >"$out/setup-$i.txt" 2>&1 || status=$?
    [[ $status == "$expected_status" ]] ||
        fail "velk-serve-setup ${setup_cases[i]}: exit $status, not $expected_status: $(cat "$out/setup-$i.txt")"
    if ((status == 0)); then
        grep -qxF "$expected_line" "$case_dir/velk-serve.toml" ||
            fail "velk-serve-setup ${setup_cases[i]} wrote no line '$expected_line'"
    else
        grep -qF -e "$expected_line" "$out/setup-$i.txt" ||
            fail "velk-serve-setup ${setup_cases[i]} did not say '$expected_line'"
        [[ ! -e $case_dir/velk-serve.toml ]] || fail "velk-serve-setup ${setup_cases[i]} wrote a configuration"
        # Told in setup.log, even where nothing was there before.
        grep -qF -e "$expected_line" "$case_dir/log/setup.log" ||
            fail "velk-serve-setup ${setup_cases[i]} did not say '$expected_line' in setup.log"
    fi
done
# An existing file: without properties kept byte for byte; a property
# rewrites its setting alone, the administrator's comment and other lines
# stay; a file the service would refuse fails and is left as it is.
existing=$WINEPREFIX/drive_c/setup-cases/2/velk-serve.toml
printf '# edited by the administrator\npoll_ms = 300\n' >>"$existing"
cp "$existing" "$out/kept.toml"
run_setup() { VELK_SERVE_DEFAULT_CONFIG='C:\setup-cases\2\velk-serve.toml' "$wine" "$setup" "$@" </dev/null; }
run_setup >"$out/setup-kept.txt" 2>&1 || fail "velk-serve-setup did not keep a good file"
cmp -s "$out/kept.toml" "$existing" || fail "velk-serve-setup without properties changed an existing file"
run_setup --port 9000 >"$out/setup-port.txt" 2>&1 || fail "velk-serve-setup --port 9000 failed: $(cat "$out/setup-port.txt")"
diff "$out/kept.toml" "$existing" >"$out/setup-port.diff" || true
[[ $(grep -c '^[<>]' "$out/setup-port.diff") == 2 ]] && grep -qx '> listen = "127.0.0.1:9000"' "$out/setup-port.diff" ||
    fail "velk-serve-setup --port 9000 did not rewrite the listen line alone: $(cat "$out/setup-port.diff")"
echo 'listen = "192.0.2.1:80"' >"$existing"
status=0
run_setup >"$out/setup-refused.txt" 2>&1 || status=$?
[[ $status == 2 ]] || fail "velk-serve-setup kept a configuration the service refuses (exit $status)"
grep -q 'What to do: .*VELK_PORT' "$out/setup-refused.txt" || fail "velk-serve-setup did not say what to do: $(cat "$out/setup-refused.txt")"
[[ $(cat "$existing") == 'listen = "192.0.2.1:80"' ]] || fail "velk-serve-setup changed a file it refused"
# VELK_ALLOW_ORIGIN replaces the allowed origins: an origin the edit cannot
# take away, however TOML writes it, is refused with the reason, and the
# file stays as it is; the table form is edited.
revoke_forms=(
    'origins."http://old.example".items = ["adult"]'
    $'[origins]\n"http://old.example" = { masked = true }'
    $'[origins]\n"http://old.example".masked = true'
    'origins = { "http://old.example" = {} }'
)
mkdir -p "$WINEPREFIX/drive_c/setup-cases/revoke"
revoked=$WINEPREFIX/drive_c/setup-cases/revoke/velk-serve.toml
run_revoke() { VELK_SERVE_DEFAULT_CONFIG='C:\setup-cases\revoke\velk-serve.toml' "$wine" "$setup" "$@" </dev/null; }
for form in "${revoke_forms[@]}"; do
    printf 'allow_origin = ["http://new.example"]\n%s\n' "$form" >"$revoked"
    cp "$revoked" "$out/revoke-before.toml"
    status=0
    run_revoke --allow-origins http://new.example >"$out/setup-revoke.txt" 2>&1 || status=$?
    [[ $status == 2 ]] && grep -q 'allows http://old.example in a form the installer does not rewrite' "$out/setup-revoke.txt" ||
        fail "VELK_ALLOW_ORIGIN left http://old.example allowed ($form): exit $status $(cat "$out/setup-revoke.txt")"
    cmp -s "$out/revoke-before.toml" "$revoked" || fail "a refused revocation changed the file ($form)"
done
printf 'allow_origin = []\n\n[origins."http://old.example"]\nmasked = true\n' >"$revoked"
run_revoke --allow-origins http://new.example >"$out/setup-revoke.txt" 2>&1 ||
    fail "the table form was not revoked: $(cat "$out/setup-revoke.txt")"
! grep -q 'old.example' "$revoked" && grep -qxF 'allow_origin = ["http://new.example"]' "$revoked" ||
    fail "the table of http://old.example stayed: $(cat "$revoked")"

# What the installer's rollback (a failure after this program) and commit
# do: a file it wrote to a folder that had none goes; one it changed comes
# back as it was; committed, the copies kept for that go.
rollback_case() { VELK_SERVE_DEFAULT_CONFIG='C:\setup-cases\rb\velk-serve.toml' "$wine" "$setup" "$@" </dev/null >>"$out/setup-rollback.txt" 2>&1; }
rb=$WINEPREFIX/drive_c/setup-cases/rb
rollback_case --port 8125 && rollback_case --rollback || fail "velk-serve-setup --rollback failed"
[[ ! -e $rb/velk-serve.toml ]] || fail "a rollback left the configuration written to a folder that had none"
rollback_case --port 8125 && rollback_case --commit && cp "$rb/velk-serve.toml" "$out/committed.toml"
rollback_case --port 8126 --token t0ken && rollback_case --rollback || fail "velk-serve-setup --rollback failed"
cmp -s "$out/committed.toml" "$rb/velk-serve.toml" && [[ ! -e $rb/token ]] ||
    fail "a rollback did not put the configuration back as it was"
rollback_case --port 8127 && rollback_case --commit
[[ -z $(ls "$rb" | grep -v -x -e velk-serve.toml -e log) ]] || fail "a commit left copies: $(ls "$rb")"
# The token's copy, and the token a rollback puts back, keep the token's
# own access list (Wine shows it as the file's mode: nothing for others),
# never the folder's, which lets every user read.
token_case() { VELK_SERVE_DEFAULT_CONFIG='C:\setup-cases\tk\velk-serve.toml' "$wine" "$setup" "$@" </dev/null >>"$out/setup-token.txt" 2>&1; }
tk=$WINEPREFIX/drive_c/setup-cases/tk
others_may_read() { (( 0$(stat -c %a "$1") & 4 )); }
token_case --token first-t0ken && token_case --commit || fail "velk-serve-setup --token failed"
token_case --token second-t0ken || fail "velk-serve-setup --token failed"
[[ -f $tk/token.setup-backup ]] || fail "no copy of the token was kept"
others_may_read "$tk/token.setup-backup" && fail "every user may read the token's copy ($(stat -c %a "$tk/token.setup-backup"))"
token_case --rollback || fail "velk-serve-setup --rollback failed"
[[ $(tr -d '\r\n' <"$tk/token") == first-t0ken ]] || fail "the rollback did not put the token back"
others_may_read "$tk/token" && fail "every user may read the token put back ($(stat -c %a "$tk/token"))"
echo "$name: velk-serve-setup writes the properties with the service's checks, rewriting only what they name"

# 3. Stopped and started by the service manager, within 5 s even with a
#    page listening to the card events.
curl -s -N --max-time 30 -H "Authorization: Bearer $token" "http://127.0.0.1:$port/v1/events" \
    >"$out/events.txt" 2>&1 &
events_pid=$!
for _ in $(seq 50); do [[ -s $out/events.txt ]] && break; sleep 0.1; done
[[ -s $out/events.txt ]] || fail "the service sent no card event"
"$wine" sc stop VelkServe >/dev/null
wait_for_state STOPPED
wait "$events_pid" || true
curl -s --max-time 2 "http://127.0.0.1:$port/v1/health" >/dev/null && fail "the stopped service answers"
"$wine" sc start VelkServe >/dev/null
wait_for_state RUNNING
curl -sf --max-time 5 -H "Authorization: Bearer $token" "http://127.0.0.1:$port/v1/health" >/dev/null || fail "the restarted service does not answer"
echo "$name: stopped and started by the service manager"

# A configuration the service refuses: it does not start, says so to the
# service manager (a service-specific exit code, velk-serve's usage status
# 2) and in its log.
cp "$data/velk-serve.toml" "$out/good.toml"
echo 'colour = "blue"' >>"$data/velk-serve.toml"
"$wine" sc stop VelkServe >/dev/null
wait_for_state STOPPED
"$wine" sc start VelkServe >/dev/null 2>&1 || true
wait_for_state STOPPED
"$wine" sc query VelkServe >"$out/sc-query-bad.txt" 2>&1
grep -q 'WIN32_EXIT_CODE *: *1066 ' "$out/sc-query-bad.txt" && grep -q 'SERVICE_EXIT_CODE *: *2 ' "$out/sc-query-bad.txt" ||
    { cat "$out/sc-query-bad.txt"; fail "a bad configuration was not reported to the service manager"; }
grep -q 'service VelkServe failed: .*colour' "$data/log/velk-serve.log" || fail "the log does not say why the service did not start"
cp "$out/good.toml" "$data/velk-serve.toml"
"$wine" sc start VelkServe >/dev/null
wait_for_state RUNNING
echo "$name: a bad configuration stops the service with exit code 2 and a line in its log"

# 4. velk-doctor: every check passes.
"$wine" "C:\\Program Files\\VelkDecompose\\velk-doctor.exe" </dev/null >"$out/doctor.txt" 2>&1 ||
    { cat "$out/doctor.txt"; fail "velk-doctor found a fault"; }
echo "$name: velk-doctor reports every check ok"

# 5. A major upgrade, of every feature, with a property: it rewrites the
#    setting it names and keeps the rest of the configuration as edited.
#    The next version's package is this one as the next build would
#    differ: another version (in the Upgrade table's bounds too), a new
#    ProductCode and package code.
sed -i "s|^allow_origin = .*|allow_origin = [\"$second_page\"]|" "$data/velk-serve.toml"
printf '# edited by the administrator\npoll_ms = 300\n' >>"$data/velk-serve.toml"
cp "$data/velk-serve.toml" "$out/edited.toml"
third_page=http://127.0.0.1:$(free_port)
next_version=${version%.*}.$((${version##*.} + 1))
upgrade=$out/VelkDecompose-$next_version-upgrade.msi
cp "$msi" "$upgrade"
new_guid() { /usr/bin/python3 -c 'import uuid; print("{%s}" % str(uuid.uuid4()).upper())'; }
mkdir -p "$out/tables"
msiinfo export "$msi" Upgrade | sed "s/\t$version\t/\t$next_version\t/" >"$out/tables/Upgrade.idt"
msibuild "$upgrade" -i "$out/tables/Upgrade.idt" \
    -q "UPDATE \`Property\` SET \`Value\` = '$next_version' WHERE \`Property\` = 'ProductVersion'" \
    -q "UPDATE \`Property\` SET \`Value\` = '$(new_guid)' WHERE \`Property\` = 'ProductCode'" \
    -s "Installation Database" "the VelkDecompose developers" \
       "$(msiinfo suminfo "$msi" | sed -n 's/^Template: //p')" "$(new_guid)"
msiexec upgrade /i "$(windows_path "$upgrade")" ADDLOCAL=ALL VELK_ALLOW_ORIGIN="$third_page" ||
    fail "the upgrade failed (status $?, $out/upgrade.log)"
diff "$out/edited.toml" "$data/velk-serve.toml" >"$out/upgrade.diff" || true
[[ $(grep -c '^[<>]' "$out/upgrade.diff") == 2 ]] && grep -qxF "> allow_origin = [\"$third_page\"]" "$out/upgrade.diff" ||
    fail "the upgrade did not rewrite allow_origin alone: $(cat "$out/upgrade.diff")"
for file in VelkDecompose.dll velk-serve.exe velk-read.exe velk-decode.exe velk-doctor.exe \
            LICENSE.txt web/index.html web/config.json web/velk-serve-client.js web/i18n/zh.js moxapi.dll DLL_File.dll include/VelkDecompose.h \
            lib/VelkDecompose.lib lib/libVelkDecompose.dll.a bindings/dotnet/VelkDecompose/VelkDecompose.csproj; do
    [[ -f $install_dir/$file ]] || fail "the installation of every feature has no $file"
done
wait_for_state RUNNING
status=$(http_status "$third_page")
[[ $status == 200 ]] || fail "after the upgrade a read from the property's origin answered $status"
status=$(http_status "$second_page")
[[ $status == 403 ]] || fail "after the upgrade a read from the replaced origin answered $status"
"$wine" reg query "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall" /s >"$out/uninstall-entries.txt" 2>&1 || true
[[ $(grep -c '^ *DisplayName.*VelkDecompose' "$out/uninstall-entries.txt") == 1 ]] ||
    fail "after the upgrade there is not exactly one uninstall entry"
echo "$name: the major upgrade rewrites the setting its property names and keeps the rest"

# 6. Group Policy: values under the policy's key (as a domain's policy or
#    Intune writes them) win over the file once the service restarts, and
#    --check-config names the policy as their source.
[[ -f $install_dir/PolicyDefinitions/VelkDecompose.admx && -f $install_dir/PolicyDefinitions/en-US/VelkDecompose.adml &&
   -f $install_dir/PolicyDefinitions/zh-CN/VelkDecompose.adml ]] || fail "the installation has no policy templates"
policy_key='HKLM\Software\Policies\VelkDecompose\Serve'
policy_page=http://127.0.0.1:$(free_port)
"$wine" reg add "$policy_key\AllowOrigins" /v "$policy_page" /t REG_SZ /d "" /f >/dev/null 2>&1 &&
    "$wine" reg add "$policy_key" /v PollInterval /t REG_DWORD /d 500 /f >/dev/null 2>&1 ||
    fail "wine reg add failed"
"$wine" sc stop VelkServe >/dev/null
wait_for_state STOPPED
"$wine" sc start VelkServe >/dev/null
wait_for_state RUNNING
status=$(http_status "$policy_page")
[[ $status == 200 ]] || fail "a read from the policy's origin answered $status"
status=$(http_status "$third_page")
[[ $status == 403 ]] || fail "a read from the file's origin, which the policy replaces, answered $status"
"$wine" "C:\\Program Files\\VelkDecompose\\velk-serve.exe" --check-config 'C:\ProgramData\VelkDecompose\velk-serve.toml' \
    </dev/null >"$out/check-config-policy.txt" 2>&1 || fail "--check-config failed: $(cat "$out/check-config-policy.txt")"
tr -d '\r' <"$out/check-config-policy.txt" >"$out/check-config-policy.lf"
grep -qxF "allow_origin = [\"$policy_page\"]  # policy" "$out/check-config-policy.lf" &&
    grep -qx 'poll_ms = 500  # policy' "$out/check-config-policy.lf" &&
    grep -qx "listen = \"127.0.0.1:$port\"  # file" "$out/check-config-policy.lf" ||
    fail "--check-config does not name each setting's source: $(cat "$out/check-config-policy.lf")"
"$wine" reg delete "$policy_key" /f >/dev/null 2>&1 || true
echo "$name: the policy's values win over the file after a restart, and --check-config names the policy"

# 7. The uninstallation: no service, no file under Program Files, no
#    uninstall entry; the configuration and log stay in ProgramData.
msiexec uninstall /x "$(windows_path "$upgrade")" || fail "the uninstallation failed (status $?)"
[[ -z $(service_state) ]] || fail "the uninstallation left the service VelkServe"
[[ ! -e $install_dir ]] || fail "the uninstallation left $(find "$install_dir" | head -n3)"
"$wine" reg query "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall" /s >"$out/uninstall-entries.txt" 2>&1 || true
grep -q 'VelkDecompose' "$out/uninstall-entries.txt" && fail "the uninstallation left an uninstall entry"

[[ -f $data/velk-serve.toml ]] || fail "the uninstallation removed the configuration"
"$wine" reg query "$event_source" >/dev/null 2>&1 && fail "the uninstallation left the event source"
echo "$name: the uninstallation leaves no service, no program file and no uninstall entry"

# 7. The browsers' policies asked for: Chrome and Edge let the page's
#    origin through, after the administrator's own entry; the removal
#    takes back exactly that. The removal of an older version in a major
#    upgrade keeps them on Windows (NOT UPGRADINGPRODUCTCODE), which Wine
#    does not pass to that removal.
msi_table InstallExecuteSequence | grep -q $'^RemoveBrowserPolicyVelkServe\tREMOVE~="ALL" AND NOT UPGRADINGPRODUCTCODE\t' ||
    fail "a major upgrade would remove the browsers' policies"
msiexec policy-install /i "$(windows_path "$msi")" ADDLOCAL=VelkDecompose,SimulatedReader VELK_ALLOW_ORIGIN="$page" \
    VELK_PORT="$port" VELK_BROWSER_POLICY=1 VELK_AUDIT_RETENTION_DAYS=30 ||
    fail "the installation failed (status $?, $out/policy-install.log)"
grep -q '^audit_retention_days = 30$' "$data/velk-serve.toml" ||
    fail "VELK_AUDIT_RETENTION_DAYS is not in the configuration: $(cat "$data/velk-serve.toml")"
[[ $(browser_policies) == "LocalNetworkAccessAllowedForUrls: 1=$intranet 2=$page
LoopbackNetworkAllowedForUrls: 1=$page
LocalNetworkAccessAllowedForUrls: 1=$page
LoopbackNetworkAllowedForUrls: 1=$page" ]] || fail "the browsers' policies asked for: $(browser_policies)"
# The receipts' key where the service keeps it, in LocalService's profile:
# left by a plain removal (above), removed with VELK_REMOVE_DATA=1.
service_key="$WINEPREFIX/drive_c/windows/ServiceProfiles/LocalService/AppData/Local/velk-serve/receipt-key.jwk"
mkdir -p "$(dirname "$service_key")" && echo '{}' >"$service_key"
msiexec policy-uninstall /x "$(windows_path "$msi")" VELK_REMOVE_DATA=1 || fail "the uninstallation failed (status $?)"
[[ ! -e $service_key && ! -e $data ]] ||
    fail "VELK_REMOVE_DATA=1 left $(ls "$service_key" "$data" 2>/dev/null | head -n3)"
[[ $(browser_policies) == "$policies_alone" ]] ||
    fail "the uninstallation left the browsers' policies as: $(browser_policies)"
"$wine" reg query 'HKLM\SOFTWARE\VelkDecompose' >/dev/null 2>&1 &&
    fail "the uninstallation left HKLM\SOFTWARE\VelkDecompose"
echo "$name: VELK_BROWSER_POLICY=1 adds the origin to Chrome's and Edge's policies, the" \
    "uninstallation takes back exactly that"
