#!/usr/bin/env bash
# clang-tidy over the library, the shared code, the stand-ins and the
# tools, using the compile commands of the native debug build.
set -euo pipefail
build=build/debug
[[ -f $build/compile_commands.json ]] || cmake --preset debug >/dev/null
mapfile -t sources < <(git ls-files 'src/*.cpp' 'common/*.cpp' 'stubs/*.cpp' 'tools/*.cpp' |
                       grep -v '_windows\.cpp$' | grep -v 'stb_image_impl\.cpp$' | grep -v '^src/dll/')
echo "clang-tidy: ${#sources[@]} files"
printf '%s\n' "${sources[@]}" | xargs -P "$(nproc)" -n 4 clang-tidy -p "$build" --quiet 2>&1 |
    grep -v -E '^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$|^Suppressed|^Use -header-filter' |
    tee /tmp/velk-tidy.log
if grep -q -E 'warning:|error:' /tmp/velk-tidy.log; then
    echo "clang-tidy found problems" >&2
    exit 1
fi
