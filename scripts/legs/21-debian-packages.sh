#!/usr/bin/env bash
# The Debian packages of every architecture, from the floor builds of leg
# 12-floor: built with CPack, checked by lintian (no errors), then used as
# an integrator would.
#   amd64: installed with apt-get, the installed velk-read reads the sample
#          card, the consumer project builds against the installed
#          development package with CMake and with pkg-config; the service
#          package's unit verifies, its account, conffile and enablement are
#          in place and velk-serve, run as its account with the installed
#          configuration, reads the card; then purged, and nothing of them
#          may be left (the service's account and its files included).
#   arm64: the same from the unpacked packages, the programs under qemu.
#   mips64el: the unpacked velk-read reads the card under qemu.
#   loong64: built and checked by lintian only (nothing runs it here).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
sudo_cmd=()
[[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
sample_card=$root/samples/cards/resident-id.card
consumer_src=$root/tests/install/consumer
scratch=$(mktemp -d)
serve_pid=
stop_serve() {
    if [[ -n $serve_pid ]]; then
        kill "$serve_pid" 2>/dev/null || true
        wait "$serve_pid" 2>/dev/null || true
        serve_pid=
    fi
}

installed=()
cleanup() {
    stop_serve
    if ((${#installed[@]})); then
        "${sudo_cmd[@]}" apt-get purge -y -qq -o DPkg::Lock::Timeout=600 "${installed[@]}" >/dev/null || true
    fi
    rm -rf "$scratch"
}
trap cleanup EXIT
fail() { echo "21-debian-packages: $*" >&2; exit 1; }

build_packages() { # preset
    cmake --preset "$1" >/dev/null
    cmake --build "build/$1" >/dev/null
    rm -rf "build/$1/packages"
    (cd "build/$1" && cpack -G DEB >"$scratch/cpack-$1.log" 2>&1) ||
        { cat "$scratch/cpack-$1.log"; fail "cpack failed for $1"; }
    local lintian_log=$scratch/lintian-$1.log
    lintian --tag-display-limit 0 "build/$1/packages/"*.deb >"$lintian_log" 2>&1 || true
    grep -v 'running with root privileges' "$lintian_log" || true
    ! grep -q '^E: ' "$lintian_log" || fail "lintian found errors in the $1 packages"
    ! grep -q 'no-manual-page' "$lintian_log" || fail "a tool of the $1 packages has no manual page"
    for deb in "build/$1/packages/"*.deb; do
        # grep reads to the end: with -q it would stop at the first match and
        # leave tar to a broken pipe, which pipefail counts as a failure.
        dpkg-deb --fsys-tarfile "$deb" | tar -xOf - --wildcards './usr/share/doc/*/copyright' |
            grep '^License: Expat$' >/dev/null || fail "$(basename "$deb") has no Expat licence"
    done
    for deb in "build/$1/packages/"*.deb; do
        printf '%s  %s bytes\n  Depends: %s\n' "$(basename "$deb")" "$(stat -c %s "$deb")" \
            "$(dpkg-deb -f "$deb" Depends)"
    done
}

# The card, the photo and the table as velk-read prints them.
check_read() { # velk-read command...
    local photo=$scratch/photo.bmp
    rm -f "$photo"
    env -u LD_LIBRARY_PATH -u LD_PRELOAD MOXSIM_CARD="$sample_card" "$@" --json --photo "$photo" \
        >"$scratch/read.json" || fail "installed velk-read failed"
    grep -q '"kind_key": "resident-id"' "$scratch/read.json" || fail "velk-read read no resident card"
    grep -q '王芳' "$scratch/read.json" || fail "velk-read lost the holder's name"
    [[ $(stat -c %s "$photo") == 38862 ]] || fail "velk-read wrote no 38862-byte photo"
}

# The service as velkdecompose-serve installs it. Nothing runs systemd
# here, so the unit is verified and read, not started: the test starts
# what it starts, as its account.
unit=/lib/systemd/system/velk-serve.service
# What systemd-analyze security rated the unit when it was last hardened.
unit_exposure=1.4
config=/etc/velkdecompose/velk-serve.toml
check_service() {
    local out
    out=$(systemd-analyze verify "$unit" 2>&1) || fail "systemd-analyze verify failed: $out"
    [[ -z $out ]] || fail "systemd-analyze verify complained: $out"
    # The drop-ins of later systemd versions, linked in by postinst for
    # this machine's systemd: every one of them (scripts/check-systemd-unit.py
    # holds the files to the versions they name).
    local dropins=/etc/systemd/system/velk-serve.service.d dropin needs loaded=$scratch/velk-serve.service
    cp "$unit" "$loaded"
    for dropin in /usr/share/velkdecompose/systemd/velk-serve-*.conf; do
        needs=${dropin##*/velk-serve-}
        [[ $(readlink "$dropins/10-velkdecompose-${needs%.conf}.conf") == "$dropin" ]] ||
            fail "postinst did not link $dropin in for systemd $(systemctl --version | head -n1)"
        cat "$dropin" >>"$loaded"
    done
    # The sandbox: a directive misspelt or dropped would only be a warning
    # of systemd's, so each is held against the unit as installed.
    local directive
    for directive in 'User=velk-serve' 'NoNewPrivileges=yes' 'ProtectSystem=strict' \
        'ProtectHome=yes' 'PrivateTmp=yes' 'RestrictAddressFamilies=AF_UNIX AF_INET AF_INET6' \
        'IPAddressDeny=any' 'IPAddressAllow=localhost' 'CapabilityBoundingSet=' \
        'SystemCallFilter=@system-service' 'MemoryDenyWriteExecute=yes' \
        'SystemCallFilter=~@privileged @resources' 'ProtectClock=yes' 'ProtectKernelLogs=yes' \
        'ProtectHostname=yes' 'RestrictSUIDSGID=yes' 'RemoveIPC=yes' 'ProtectProc=invisible' \
        'ProcSubset=pid' 'LimitNOFILE=4096' \
        "ExecStart=/usr/bin/velk-serve --config $config"; do
        grep -qxF "$directive" "$loaded" || fail "the unit lacks $directive"
    done
    # systemd's own rating of the sandbox (lower is better): it must not
    # get worse than the unit's as it stands.
    local score
    score=$(systemd-analyze security --offline=yes "$loaded" 2>/dev/null |
        sed -n 's/.*Overall exposure level for velk-serve.service: \([0-9.]*\).*/\1/p')
    echo "systemd-analyze security: exposure $score (at most $unit_exposure)"
    awk -v score="$score" -v most="$unit_exposure" 'BEGIN { exit !(score != "" && score <= most) }' ||
        fail "systemd-analyze security rates the unit ${score:-not at all}, worse than $unit_exposure"
    grep -q '^PrivateDevices=\|^DevicePolicy=' "$unit" && fail "the unit hides the reader's device"

    getent passwd velk-serve >/dev/null || fail "no velk-serve account"
    [[ $(getent passwd velk-serve | cut -d: -f7) == /usr/sbin/nologin ]] ||
        fail "the velk-serve account can log in"
    local groups
    groups=" $(id -nG velk-serve) "
    [[ $groups == *" dialout "* && $groups == *" plugdev "* ]] ||
        fail "velk-serve is not in dialout and plugdev:$groups"

    dpkg-query -W -f='${Conffiles}\n' velkdecompose-serve | grep -q " $config " ||
        fail "$config is not a conffile"
    /usr/bin/velk-serve --check-config "$config" >"$scratch/check-config" ||
        fail "velk-serve --check-config refused the installed configuration"
    grep -qx 'reader_port = "auto"  # file' "$scratch/check-config" ||
        fail "the installed configuration does not find the reader by itself"
    # Enabled as deb-systemd-helper does it, for the next boot here.
    [[ -L /etc/systemd/system/multi-user.target.wants/velk-serve.service ]] ||
        fail "the unit is not enabled"

    # The installed program with the installed configuration, as the
    # service's account with its groups and the state folder systemd hands
    # it (StateDirectory=); a free port instead of the file's.
    # The reader's port is the file's "auto": the search finds the
    # simulated reader.
    "${sudo_cmd[@]}" setpriv --reuid=velk-serve --regid=velk-serve --init-groups \
        env -u LD_LIBRARY_PATH -u LD_PRELOAD HOME=/nonexistent STATE_DIRECTORY=/var/lib/velk-serve \
        /usr/bin/velk-serve --config "$config" \
        --listen 127.0.0.1:0 >"$scratch/serve.out" 2>"$scratch/serve.err" </dev/null &
    serve_pid=$!
    local url=
    for _ in $(seq 1 100); do
        url=$(sed -n 's/^velk-serve: listening on \(http:[^[:space:]]*\).*/\1/p' "$scratch/serve.out")
        [[ -n $url ]] && break
        kill -0 "$serve_pid" 2>/dev/null || break
        sleep 0.1
    done
    [[ -n $url ]] || { cat "$scratch/serve.err"; fail "velk-serve did not start as velk-serve"; }
    [[ $(ps -o user= -p "$serve_pid") == velk-serve ]] || fail "velk-serve does not run as velk-serve"
    curl -sS --max-time 30 -X POST -H 'Content-Type: application/json' \
        -d '{"wait_ms": 1000, "photo": "none"}' "$url/v1/read" >"$scratch/serve-read.json" ||
        fail "velk-serve did not answer"
    grep -q '"kind_key":"resident-id"' "$scratch/serve-read.json" ||
        { cat "$scratch/serve-read.json" "$scratch/serve.err"; fail "velk-serve read no card"; }
    stop_serve
    [[ $(stat -c %U /var/lib/velk-serve/receipt-key.jwk 2>/dev/null) == velk-serve ]] ||
        fail "velk-serve kept no receipt key of its own in /var/lib/velk-serve"
    # An administrator's --public-key prints the key the service made, and
    # makes none of its own.
    "${sudo_cmd[@]}" env -u STATE_DIRECTORY -u XDG_STATE_HOME HOME="$scratch/admin-home" \
        /usr/bin/velk-serve --public-key >"$scratch/public.jwk" || fail "velk-serve --public-key failed"
    "${sudo_cmd[@]}" /usr/bin/python3 -c 'import json, sys
service = json.load(open("/var/lib/velk-serve/receipt-key.jwk"))
printed = json.load(open(sys.argv[1]))
sys.exit(printed["x"] != service["x"])' "$scratch/public.jwk" ||
        fail "velk-serve --public-key did not print the service's key"
    [[ ! -e $scratch/admin-home/.local ]] || fail "velk-serve --public-key made a key of the administrator's"

    # The maintainer scripts' notes in Chinese on a Chinese system, from the
    # catalogue the package installed (whichever locales this one has),
    # and in English otherwise: the postinst's own say() on its own note.
    local postinst=/var/lib/dpkg/info/velkdecompose-serve.postinst
    local note said
    note=$(sed -n 's/^ *say "\(.*\)"$/\1/p' "$postinst" | head -n1)
    [[ -n $note ]] || fail "the postinst says nothing through say"
    said=$(LANG=zh_CN.UTF-8 LC_ALL= LC_MESSAGES= sh -c "$(sed -n '/^say() {/,/^}/p' "$postinst"); say \"\$1\"" sh "$note")
    grep -q '本机没有运行 systemd' <<<"$said" || fail "the postinst's note in Chinese: $said"
    said=$(LANG=C LC_ALL= LC_MESSAGES= sh -c "$(sed -n '/^say() {/,/^}/p' "$postinst"); say \"\$1\"" sh "$note")
    [[ $said == "$note" ]] || fail "the postinst's note in English: $said"

    # What the account leaves in its log folder, for the purge to take.
    [[ $(stat -c %U "/var/log/velk-serve") == velk-serve ]] || fail "no log folder of velk-serve"
    "${sudo_cmd[@]}" setpriv --reuid=velk-serve --regid=velk-serve --init-groups \
        sh -c 'echo started >/var/log/velk-serve/velk-serve.log' ||
        fail "velk-serve cannot write its log folder"
}

# After the purge: no account, no configuration, no log, no enablement.
check_service_purged() {
    ! getent passwd velk-serve >/dev/null || fail "the velk-serve account is left"
    ! getent group velk-serve >/dev/null || fail "the velk-serve group is left"
    local path
    for path in /etc/velkdecompose /var/log/velk-serve /var/lib/velk-serve \
        /etc/systemd/system/multi-user.target.wants/velk-serve.service \
        /etc/systemd/system/velk-serve.service /etc/systemd/system/velk-serve.service.d \
        /var/lib/systemd/deb-systemd-helper-enabled/velk-serve.service.dsh-also \
        /var/lib/systemd/deb-systemd-helper-masked/velk-serve.service; do
        [[ ! -e $path && ! -L $path ]] || fail "left behind after the purge: $path"
    done
}

check_consumer_output() { # output
    [[ $1 == "status 144 kind 1" ]] || fail "consumer printed '$1'"
}
# The consumer of the card core (tests/install/consumer/card.c).
check_card_consumer_output() { # output
    [[ $1 == "name LI kind resident-id core 1.0.0" ]] || fail "card consumer printed '$1'"
}

# Packages left installed by an interrupted run go first: dpkg-shlibdeps
# would take the installed library's dependency information.
mapfile -t leftovers < <(dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' \
    'libvelkdecompose*' 'velkdecompose-*' 2>/dev/null | awk '$1 != "un" {print $NF}')
if ((${#leftovers[@]})); then
    echo "purging ${leftovers[*]} of an earlier run"
    "${sudo_cmd[@]}" apt-get purge -y -qq -o DPkg::Lock::Timeout=600 "${leftovers[@]}" >/dev/null
fi

echo "--- amd64: build, lintian"
build_packages deb-amd64
mapfile -t debs < <(ls "$root"/build/deb-amd64/packages/*.deb)
mapfile -t names < <(for deb in "${debs[@]}"; do dpkg-deb -f "$deb" Package; done)

# Every path the packages bring that the system does not have yet; after
# the purge none of them may be left.
for deb in "${debs[@]}"; do
    dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|; s|/$||'
done | sort -u | while read -r path; do
    if [[ -n $path && ! -e $path && ! -L $path ]]; then echo "$path"; fi
done >"$scratch/new-paths"
[[ -s $scratch/new-paths ]] || fail "the packages' files are on the system already"

echo "--- amd64: apt-get install"
installed=("${names[@]}")
"${sudo_cmd[@]}" apt-get install -y -qq -o DPkg::Lock::Timeout=600 --no-install-recommends "${debs[@]}" \
    >"$scratch/apt-install.log" 2>&1 || { cat "$scratch/apt-install.log"; fail "apt-get install failed"; }
# Without systemd the service cannot start: postinst says so, and how.
if [[ ! -d /run/systemd/system ]]; then
    grep -q 'velk-serve was not started' "$scratch/apt-install.log" ||
        fail "postinst did not say that velk-serve was not started"
fi
# velk-doctor, the monitoring hook, comes with the service.
dpkg-query -L velkdecompose-serve | grep -qx /usr/bin/velk-doctor || fail "velkdecompose-serve has no velk-doctor"
/usr/bin/velk-doctor --help >/dev/null || fail "the installed velk-doctor does not run"
check_read /usr/bin/velk-read
echo "installed velk-read read the sample card"
check_service
echo "velk-serve.service verifies; velk-serve, as its account with the installed configuration, read the card"

# The release tree's decoder-layout and fault tests with the packages'
# decoder on the system: what needs no decoder at all skips, saying why;
# everything else still holds.
cmake --preset release >/dev/null
cmake --build --preset release >/dev/null
ctest --preset release -R '^(faults_test_decoder_|read_layout_test_|serve_faults$)' -V \
    >"$scratch/installed-tests.log" 2>&1 ||
    { grep -E 'FAILED|Failed|Error' "$scratch/installed-tests.log"; fail "the decoder tests fail with the packages installed"; }
grep -E "system's own|tests passed" "$scratch/installed-tests.log" | sed 's/^[0-9]*: //' | sort -u

env -u PKG_CONFIG_PATH cmake -S "$consumer_src" -B "$scratch/consumer-cmake" -G Ninja >/dev/null
cmake --build "$scratch/consumer-cmake" >/dev/null
check_consumer_output "$(env -u LD_LIBRARY_PATH "$scratch/consumer-cmake/consumer")"
check_card_consumer_output "$(env -u LD_LIBRARY_PATH "$scratch/consumer-cmake/card_consumer")"
echo "consumers built with find_package(VelkDecompose) against the installed package"

read -r -a pc_flags <<<"$(env -u PKG_CONFIG_PATH pkg-config --cflags --libs velkdecompose)"
cc -std=c99 -Wall -Wextra -Werror "$consumer_src/main.c" -o "$scratch/consumer-pc" "${pc_flags[@]}"
check_consumer_output "$(env -u LD_LIBRARY_PATH "$scratch/consumer-pc")"
read -r -a pc_flags <<<"$(env -u PKG_CONFIG_PATH pkg-config --cflags --libs velkcard velkdecompose)"
cc -std=c99 -Wall -Wextra -Werror "$consumer_src/card.c" -o "$scratch/card-consumer-pc" "${pc_flags[@]}"
check_card_consumer_output "$(env -u LD_LIBRARY_PATH "$scratch/card-consumer-pc")"
echo "consumers built with pkg-config against the installed package"

echo "--- amd64: apt-get purge"
"${sudo_cmd[@]}" apt-get purge -y -qq -o DPkg::Lock::Timeout=600 "${names[@]}" >/dev/null
installed=()
for name in "${names[@]}"; do
    status=$(dpkg-query -W -f='${db:Status-Abbrev}' "$name" 2>/dev/null || true)
    [[ -z $status || $status == "un "* ]] || fail "$name is still known to dpkg ($status)"
done
left=$(while read -r path; do
    if [[ -e $path || -L $path ]]; then echo "$path"; fi
done <"$scratch/new-paths")
[[ -z $left ]] || fail "left behind after the purge: $left"
! ldconfig -p | grep -q -i 'velkdecompose\|velkcard' || fail "the loader cache still lists the library"
check_service_purged
echo "purged: nothing left behind"

echo "--- arm64: build, lintian"
build_packages linux-arm64
qemu=(qemu-aarch64 -L /)
unpacked=$scratch/arm64-root
for deb in build/linux-arm64/packages/*.deb; do
    dpkg-deb -x "$deb" "$unpacked"
done
libdir=$unpacked/usr/lib/aarch64-linux-gnu

check_read "${qemu[@]}" "$unpacked/usr/bin/velk-read"
echo "unpacked arm64 velk-read read the sample card under qemu"

cmake -S "$consumer_src" -B "$scratch/consumer-arm64" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/aarch64-linux-gnu.cmake" \
    -DCMAKE_PREFIX_PATH="$unpacked/usr" >/dev/null
cmake --build "$scratch/consumer-arm64" >/dev/null
check_consumer_output "$("${qemu[@]}" "$scratch/consumer-arm64/consumer")"
check_card_consumer_output "$("${qemu[@]}" "$scratch/consumer-arm64/card_consumer")"
echo "arm64 consumers built with find_package(VelkDecompose) against the unpacked package"

read -r -a pc_flags <<<"$(PKG_CONFIG_LIBDIR=$libdir/pkgconfig pkg-config --cflags --libs velkdecompose)"
aarch64-linux-gnu-gcc -std=c99 -Wall -Wextra -Werror "$consumer_src/main.c" -o "$scratch/consumer-arm64-pc" \
    "${pc_flags[@]}" -Wl,-rpath-link,"$libdir"
check_consumer_output "$("${qemu[@]}" -E LD_LIBRARY_PATH="$libdir" "$scratch/consumer-arm64-pc")"
read -r -a pc_flags <<<"$(PKG_CONFIG_LIBDIR=$libdir/pkgconfig pkg-config --cflags --libs velkcard velkdecompose)"
aarch64-linux-gnu-gcc -std=c99 -Wall -Wextra -Werror "$consumer_src/card.c" -o "$scratch/card-consumer-arm64-pc" \
    "${pc_flags[@]}" -Wl,-rpath-link,"$libdir"
check_card_consumer_output "$("${qemu[@]}" -E LD_LIBRARY_PATH="$libdir" "$scratch/card-consumer-arm64-pc")"
echo "arm64 consumers built with pkg-config against the unpacked package"

echo "--- mips64el: build, lintian"
build_packages linux-mips64el
unpacked=$scratch/mips64el-root
for deb in build/linux-mips64el/packages/*.deb; do
    dpkg-deb -x "$deb" "$unpacked"
done
check_read qemu-mips64el -L "$root/build/sysroot/mips64el" -E LD_LIBRARY_PATH="$unpacked/usr/lib/mips64el-linux-gnuabi64" \
    "$unpacked/usr/bin/velk-read"
echo "unpacked mips64el velk-read read the sample card under qemu"

echo "--- loong64: build, lintian"
build_packages linux-loong64
