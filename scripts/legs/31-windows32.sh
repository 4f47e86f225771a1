#!/usr/bin/env bash
# The 32-bit Windows DLL: cross build with mingw-w64 (i686), signed with a
# throwaway key (its signatures verified at the end), the whole test
# suite under 32-bit Wine, then the Windows SDK zip with both architectures
# from this build and the 64-bit one of 30-windows (built here first if it
# is missing or out of date), and the SDK checked as an integrator gets it.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
start=$SECONDS

# Debian keeps the Wine loaders and servers off PATH; the packages say
# where. The 32-bit loader is "wine" in wine32, the 64-bit one "wine64".
in_package() {
    local file
    while read -r file; do
        if [[ $file == */"$2" && $file != */share/* && -f $file && -x $file ]]; then
            echo "$file"
            return
        fi
    done < <(dpkg -L "$1")
}
wine=$(in_package wine32 wine)
wineserver=$(in_package wine32 wineserver32)
wine64=$(in_package wine64 wine64)
wineserver64=$(in_package wine64 wineserver64)
for program in "$wine" "$wineserver" "$wine64" "$wineserver64"; do
    [[ -x $program ]] || { echo "31-windows32: a Wine loader or server is missing (wine32, wine64)" >&2; exit 1; }
done

# A prefix of its own, made by the 32-bit server: a plain 32-bit Windows
# (WINEARCH says so, for a prefix made without the server).
# One server per prefix, each kept running for the whole leg so that every
# test does not start and stop one of its own.
prefix32=$root/build/windows32/wineprefix
prefix64=$root/build/windows/wineprefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="   # no Mono or Gecko installer prompts
export WINEPREFIX=$prefix32 WINEARCH=win32
servers=()
stop_servers() {
    local prefix
    for prefix in "${servers[@]}"; do
        if [[ $prefix == "$prefix32" ]]; then
            WINEPREFIX=$prefix "$wineserver" -k 2>/dev/null || true
        else
            WINEPREFIX=$prefix "$wineserver64" -k 2>/dev/null || true
        fi
    done
}
trap stop_servers EXIT

# Built signed with a throwaway key of the build tree's own.
signing=$root/build/windows32/signing
bash scripts/make-test-signing-key.sh "$signing"
cmake --preset windows32 -DVELK_WINE="$wine" -DVELK_WINESERVER="$wineserver" \
    -DVELK_SIGN_PKCS12="$signing/signing.p12" -DVELK_SIGN_PASSWORD_FILE="$signing/signing.password"
cmake --build --preset windows32

mkdir -p "$prefix32"
"$wineserver" -p
servers+=("$prefix32")
# CTest boots the session before the first test (tests/windows/
# wine_session.cmake) and leaves this server running.
[[ -f $prefix32/system.reg ]] || echo "31-windows32: creating the 32-bit Wine prefix"
# A test is run once more when it fails: the Wine server has been seen to
# crash under a full run ("wineserver crashed"), taking the test that was
# talking to it along; a real fault fails both runs.
ctest --preset windows32 --repeat until-pass:2

# The 64-bit half of the SDK.
[[ -f build/windows/CMakeCache.txt ]] || cmake --preset windows
cmake --build --preset windows
zip=$(bash packaging/windows-sdk.sh build/windows build/windows32 build/windows-sdk)
ls -l "$zip"

# The SDK as an integrator gets it: every file where the README says, then
# the example built from the unpacked zip alone for each architecture, with
# the MinGW and with the MSVC import library, deployed with that
# architecture's stand-ins and run under that architecture's Wine.
sdk_check=build/windows-sdk/check
rm -rf "$sdk_check" && mkdir -p "$sdk_check"
cmake -E chdir "$sdk_check" cmake -E tar xf "$zip"
sdk=$(ls -d "$sdk_check"/VelkDecompose-*-windows-sdk)
expected=(README.md LICENSE include/VelkDecompose.h include/VelkCard.h examples/read_card.c
          examples/card_fields.c examples/README.md stand-ins/moxsim.h)
for arch in x64 x86; do
    expected+=("bin/$arch/VelkDecompose.dll" "bin/$arch/VelkCard.dll"
               "stand-ins/$arch/moxapi.dll" "stand-ins/$arch/DLL_File.dll"
               "bin/$arch/"{velk-serve,velk-read,velk-decode,velk-doctor}.exe
               "lib/$arch/"{VelkDecompose.def,VelkDecompose.lib,libVelkDecompose.dll.a,moxapi.def,libmoxapi.dll.a}
               "lib/$arch/"{VelkCard.def,VelkCard.lib,libVelkCard.dll.a})
done
for file in "${expected[@]}"; do
    [[ -f $sdk/$file ]] || { echo "31-windows32: the SDK has no $file" >&2; exit 1; }
done
for arch in x64 x86; do
    if [[ $arch == x64 ]]; then
        cc=x86_64-w64-mingw32-gcc-posix loader=$wine64 format=pei-x86-64 prefix=$prefix64
    else
        cc=i686-w64-mingw32-gcc-posix loader=$wine format=pei-i386 prefix=$prefix32
    fi
    "${cc%-gcc-posix}-objdump" -f "$sdk/bin/$arch/VelkDecompose.dll" | grep -q "file format $format" ||
        { echo "31-windows32: bin/$arch/VelkDecompose.dll is not $format" >&2; exit 1; }
    if [[ $arch == x64 ]]; then
        # 30-windows's 64-bit prefix, or a new one of its kind.
        mkdir -p "$prefix64"
        (unset WINEARCH; WINEPREFIX=$prefix64 "$wineserver64" -p)
        servers+=("$prefix64")
    fi
    for import in mingw msvc; do
        app=$sdk_check/app-$arch-$import
        mkdir -p "$app"
        if [[ $import == mingw ]]; then
            libs=(-L "$sdk/lib/$arch" -lVelkDecompose)
            card_libs=(-L "$sdk/lib/$arch" -lVelkCard -lVelkDecompose)
        else
            libs=("$sdk/lib/$arch/VelkDecompose.lib")
            card_libs=("$sdk/lib/$arch/VelkCard.lib" "$sdk/lib/$arch/VelkDecompose.lib")
        fi
        "$cc" -std=c99 -Wall -Wextra -Wpedantic -Werror -I "$sdk/include" \
            "$sdk/examples/read_card.c" "${libs[@]}" -o "$app/read_card.exe"
        "$cc" -std=c99 -Wall -Wextra -Wpedantic -Werror -I "$sdk/include" \
            "$sdk/examples/card_fields.c" "${card_libs[@]}" -o "$app/card_fields.exe"
        cp "$sdk/bin/$arch/VelkDecompose.dll" "$sdk/bin/$arch/VelkCard.dll" "$sdk/stand-ins/$arch/moxapi.dll" \
           "$sdk/stand-ins/$arch/DLL_File.dll" "$app/"
        (cd "$app" && if [[ $arch == x64 ]]; then unset WINEARCH; fi &&
            WINEPREFIX=$prefix "$loader" read_card.exe photo.bmp </dev/null >read_card.txt 2>&1) ||
            { cat "$app/read_card.txt"; echo "31-windows32: the SDK's $arch example ($import import library) does not run" >&2; exit 1; }
        [[ $(stat -c %s "$app/photo.bmp") == 38862 ]] ||
            { echo "31-windows32: the SDK's $arch example ($import) wrote no 38862-byte photo" >&2; exit 1; }
        # The card core's example: the name in UTF-8 and a verdict (exit 0
        # or 2, valid or not on today's date), through the standard-call
        # exports on x86.
        status=0
        (cd "$app" && if [[ $arch == x64 ]]; then unset WINEARCH; fi &&
            WINEPREFIX=$prefix "$loader" card_fields.exe </dev/null >card_fields.txt 2>&1) || status=$?
        [[ ($status == 0 || $status == 2) ]] && grep -q '^  姓名: 张伟' "$app/card_fields.txt" ||
            { cat "$app/card_fields.txt"; echo "31-windows32: the SDK's $arch card_fields ($import) does not run" >&2; exit 1; }
    done
done
echo "31-windows32: SDK examples built from the zip for x64 and x86 and read the sample card"

# The x86 Windows Installer package, installed, used, upgraded and removed
# under 32-bit Wine in a prefix of its own.
cmake --build --preset windows32 --target msi
bash tests/windows/msi_install_test.sh build/windows32 "$wine" "$wineserver"
# Every binary as built, as the MSI and the SDK zip hold it, and the MSI.
bash tests/windows/signatures_test.sh "$signing/ca.pem" build/windows32/bin build/windows32/msi-layout \
    build/windows32/packages/VelkDecompose-*-x86.msi "$sdk/bin/x86" "$sdk/stand-ins/x86"
# The SDK's x64 half, when 30-windows built it signed.
if [[ -f build/windows/velk-sign.cmake ]]; then
    bash tests/windows/signatures_test.sh build/windows/signing/ca.pem "$sdk/bin/x64" "$sdk/stand-ins/x64"
fi
echo "31-windows32: done in $((SECONDS - start)) s"
