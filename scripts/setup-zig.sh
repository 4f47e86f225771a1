#!/usr/bin/env bash
# Installs the Zig toolchain of the floor builds (presets linux-*,
# cmake/toolchains/zig.cmake) from PyPI's ziglang package into a virtual
# environment of the build folder, build/zig, and links its compiler as
# build/zig/bin/zig, where the toolchain's wrappers look for it. The version
# is pinned: another Zig may lay out its C library stubs differently.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
version=0.17.1
venv=$root/build/zig
if [[ -x $venv/bin/zig ]] && [[ $("$venv/bin/zig" version) == "$version" ]]; then
    exit 0
fi
echo "setup: installing ziglang $version into build/zig"
python3 -m venv "$venv"
"$venv/bin/pip" install -q --disable-pip-version-check "ziglang==$version"
zig=$("$venv/bin/python" -c 'import ziglang, os; print(os.path.join(os.path.dirname(ziglang.__file__), "zig"))')
ln -sf "$zig" "$venv/bin/zig"
"$venv/bin/zig" version
