#!/usr/bin/env bash
# Formatting of every C and C++ file (.clang-format), then clang-tidy over
# the library, the shared code, the stand-ins and the tools. The compile
# commands come from a configure-only clang build, so that clang-tidy sees
# the flags clang would get.
set -euo pipefail

# The quick start installs a part of what the test command installs, and
# nothing of a foreign architecture.
quick=$(bash scripts/setup.sh --print scripts/packages/quickstart.txt)
full=$(bash scripts/setup.sh --print)
grep -qx 'bash scripts/setup.sh scripts/packages/quickstart.txt' scripts/quickstart.sh ||
    { echo "quickstart.sh does not install scripts/packages/quickstart.txt alone" >&2; exit 1; }
! grep -E '^architecture |^package .*:' <<<"$quick" ||
    { echo "the quick start's packages need a foreign architecture" >&2; exit 1; }
beyond=$(comm -23 <(sort <<<"$quick") <(sort <<<"$full"))
[[ -z $beyond ]] || { echo "the quick start installs what setup.sh does not: $beyond" >&2; exit 1; }
grep -qx 'package cmake' <<<"$quick" || { echo "the quick start's list is empty" >&2; exit 1; }
echo "package lists: the quick start's is a part of setup's, with no foreign architecture"

git ls-files '*.c' '*.h' '*.cpp' '*.hpp' | xargs clang-format --dry-run -Werror
echo "clang-format: clean"

# The README's --check-config sample is what the release build of leg
# 10-native prints now.
if [[ -x build/release/bin/velk-serve ]]; then
    bash scripts/check-config-sample.sh --check README.md
else
    echo "check-config sample: no release build (leg 10-native) to compare with" >&2
    exit 1
fi

build=build/lint
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
mapfile -t sources < <(git ls-files 'src/*.cpp' 'common/*.cpp' 'stubs/*.cpp' 'tools/*.cpp' |
                       grep -v '_windows\.cpp$' | grep -v 'stb_image_impl\.cpp$' | grep -v '^src/dll/')
echo "clang-tidy: ${#sources[@]} files"
log=$build/clang-tidy.log
status=0
printf '%s\n' "${sources[@]}" |
    xargs -P "$(nproc)" -n 4 clang-tidy -p "$build" --quiet >"$log" 2>&1 || status=$?
grep -v -E '^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$|^Suppressed|^Use -header-filter' \
    "$log" || true
if ((status != 0)) || grep -q -E 'warning:|error:' "$log"; then
    echo "clang-tidy found problems" >&2
    exit 1
fi
echo "clang-tidy: clean"
