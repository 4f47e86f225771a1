#!/usr/bin/env bash
# The 64-bit Windows DLL: cross build with mingw-w64, the whole test suite
# under Wine, and the SDK zip.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
start=$SECONDS

# Debian keeps the Wine loader and server off PATH; the package says where.
wine64_files=$(dpkg -L wine64)
wine=$(grep -E '/wine64$' <<<"$wine64_files" | grep -v '/share/' | head -n1)
wineserver=$(grep -E '/wineserver(64)?$' <<<"$wine64_files" | grep -v '/share/' | head -n1)
[[ -x $wine && -x $wineserver ]] || { echo "30-windows: wine64 loader or server not found" >&2; exit 1; }

export WINEPREFIX=$root/build/windows/wineprefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="   # no Mono or Gecko installer prompts

cmake --preset windows -DVELK_WINE="$wine"
cmake --build --preset windows

# One server for the whole run: each test is a new Wine process, and
# without it every one of them would start and stop a server of its own.
mkdir -p "$WINEPREFIX"
"$wineserver" -p
trap '"$wineserver" -k 2>/dev/null || true' EXIT
if [[ ! -f $WINEPREFIX/system.reg ]]; then
    echo "30-windows: creating the Wine prefix"
    "$wine" wineboot.exe --init >/dev/null 2>&1
fi
ctest --preset windows

(cd build/windows && cpack --config CPackConfig.cmake)
ls -l build/windows/packages/*.zip
echo "30-windows: done in $((SECONDS - start)) s"
