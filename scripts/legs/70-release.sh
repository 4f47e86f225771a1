#!/usr/bin/env bash
# The release as scripts/release.sh makes it, from the build trees of the
# legs before (built again only where missing or out of date): every folder
# holds what it must, SHA256SUMS holds, and the binding packages install
# and read the simulated card from fresh projects: on this machine, on
# arm64 under qemu-aarch64 and (Node.js) on 64-bit Windows under Wine.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
start=$SECONDS
out=$root/build/release-artifacts
bash scripts/release.sh "$out"
fail() { echo "70-release: $*" >&2; exit 1; }

(cd "$out" && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS does not match the files"
version=1.0.0
wanted=(
    "deb/libvelkdecompose1_$version-1_amd64.deb" "deb/libvelkdecompose1_$version-1_arm64.deb"
    "deb/velkdecompose-stand-ins_$version-1_amd64.deb"
    "windows/VelkDecompose-$version-x64.msi" "windows/VelkDecompose-$version-x86.msi"
    "windows/VelkDecompose-$version-windows-sdk.zip"
    "linux/VelkDecompose-$version-linux-x86_64.tar.gz" "linux/VelkDecompose-$version-linux-aarch64.tar.gz"
    "java/velkdecompose-$version.jar" "java/velkdecompose-stand-ins-$version.jar"
    "node/velkdecompose-$version.tgz" "node/velkdecompose-stand-ins-$version.tgz" "node/velk-serve-client-$version.tgz"
)
for file in "${wanted[@]}"; do
    [[ -s $out/$file ]] || fail "the release has no $file"
    grep -q "  $file\$" "$out/SHA256SUMS" || fail "SHA256SUMS lacks $file"
done
# The same files, with the same features in every velk-serve and
# velk-doctor, as a release made from a fresh clone
# (tests/packaging/release-manifest.txt).
/usr/bin/python3 tests/packaging/release_manifest.py "$out" --check tests/packaging/release-manifest.txt
bash tests/packaging/bindings_packages_test.sh "$out"
echo "70-release: done in $((SECONDS - start)) s"
