#!/usr/bin/env bash
# The 64-bit Windows DLL: cross build with mingw-w64, signed with a
# throwaway key, the whole test suite under Wine, the SDK zip, the MSI, and
# every signature verified.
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

# Built signed with a throwaway key of the build tree's own.
signing=$root/build/windows/signing
bash scripts/make-test-signing-key.sh "$signing"
cmake --preset windows -DVELK_WINE="$wine" -DVELK_WINESERVER="$wineserver" \
    -DVELK_SIGN_PKCS12="$signing/signing.p12" -DVELK_SIGN_PASSWORD_FILE="$signing/signing.password"
cmake --build --preset windows

# One server for the whole run: each test is a new Wine process, and
# without it every one of them would start and stop a server of its own.
mkdir -p "$WINEPREFIX"
"$wineserver" -p
trap '"$wineserver" -k 2>/dev/null || true' EXIT
# CTest boots the session before the first test (tests/windows/
# wine_session.cmake) and leaves this server running.
[[ -f $WINEPREFIX/system.reg ]] || echo "30-windows: creating the Wine prefix"
# A test is run once more when it fails: the Wine server has been seen to
# crash under a full run ("wineserver crashed"), taking the test that was
# talking to it along; a real fault fails both runs.
ctest --preset windows --repeat until-pass:2

(cd build/windows && cpack --config CPackConfig.cmake)
zip=$(ls build/windows/packages/VelkDecompose-*-win64-sdk.zip)
ls -l "$zip"

# The SDK as an integrator gets it: build the example from the unpacked
# zip alone, deploy it with the stand-ins and read the sample card.
sdk_check=build/windows/sdk-check
rm -rf "$sdk_check" && mkdir -p "$sdk_check"
cmake -E chdir "$sdk_check" cmake -E tar xf "$root/$zip"
sdk=$(ls -d "$sdk_check"/VelkDecompose-*-win64-sdk)
grep -q 'Copyright (c) 2026 the VelkDecompose developers' "$sdk/LICENSE" ||
    { echo "30-windows: the SDK zip has no licence" >&2; exit 1; }
app=$sdk_check/app
mkdir -p "$app"
x86_64-w64-mingw32-gcc-posix -std=c99 -Wall -Wextra -Wpedantic -Werror -I "$sdk/include" \
    "$sdk/examples/read_card.c" -L "$sdk/lib/x64" -lVelkDecompose -o "$app/read_card.exe"
x86_64-w64-mingw32-gcc-posix -std=c99 -Wall -Wextra -Wpedantic -Werror -I "$sdk/include" \
    "$sdk/examples/card_fields.c" -L "$sdk/lib/x64" -lVelkCard -lVelkDecompose -o "$app/card_fields.exe"
cp "$sdk/bin/x64/VelkDecompose.dll" "$sdk/bin/x64/VelkCard.dll" "$sdk/stand-ins/x64/moxapi.dll" \
    "$sdk/stand-ins/x64/DLL_File.dll" "$app/"
(cd "$app" && "$wine" read_card.exe photo.bmp </dev/null >read_card.txt 2>&1) ||
    { cat "$app/read_card.txt"; echo "30-windows: the SDK's example does not run" >&2; exit 1; }
[[ $(stat -c %s "$app/photo.bmp") == 38862 ]] ||
    { echo "30-windows: the SDK's example wrote no 38862-byte photo" >&2; exit 1; }
status=0
(cd "$app" && "$wine" card_fields.exe </dev/null >card_fields.txt 2>&1) || status=$?
[[ ($status == 0 || $status == 2) ]] && grep -q '^  姓名: 张伟' "$app/card_fields.txt" ||
    { cat "$app/card_fields.txt"; echo "30-windows: the SDK's card_fields does not run" >&2; exit 1; }
echo "30-windows: SDK examples built from the zip and read the sample card"

# The C# binding's project and every source it lists.
project=$sdk/bindings/dotnet/VelkDecompose/VelkDecompose.csproj
[[ -f $project ]] || { echo "30-windows: the SDK zip has no C# binding" >&2; exit 1; }
for source in $(sed -n 's/.*<Compile Include="\([^"]*\)".*/\1/p' "$project"); do
    [[ -f $(dirname "$project")/$source ]] ||
        { echo "30-windows: the SDK zip lacks the C# binding's $source" >&2; exit 1; }
done

# The x64 Windows Installer package, installed, used, upgraded and removed
# under Wine in a prefix of its own.
cmake --build --preset windows --target msi
bash tests/windows/msi_install_test.sh build/windows "$wine" "$wineserver"
# Every binary as built, as the MSI and the SDK zip hold it, and the MSI.
bash tests/windows/signatures_test.sh "$signing/ca.pem" build/windows/bin build/windows/msi-layout \
    build/windows/packages/VelkDecompose-*-x64.msi "$sdk"
echo "30-windows: done in $((SECONDS - start)) s"
