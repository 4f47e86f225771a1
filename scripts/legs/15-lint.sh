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
# What the legs call is in a list: this leg's git ls-files on a fresh machine.
grep -qx 'package git' <<<"$full" || { echo "no package list has git" >&2; exit 1; }
# The quick start's configuration as it runs it, in a tree of its own:
# a fresh machine's first build warns of nothing.
quick_configure=$(grep -E '^cmake --preset release ' scripts/quickstart.sh | sed 's| *>/dev/null$||')
quick_tree=$(mktemp -d)
warnings=$(eval "$quick_configure -B '$quick_tree'" 2>&1 >/dev/null | grep -A3 'CMake Warning' || true)
rm -rf "$quick_tree"
[[ -z $warnings ]] || { echo "the quick start's configuration warns: $warnings" >&2; exit 1; }
echo "package lists: git for this leg; the quick start configures without a warning"

# The tools' Chinese catalogue is a valid PO file and has every text the
# sources mark (tr, trf, translatable, the settings' wanted types, and
# the service package's postinst's say).
msgfmt --check -o /dev/null po/zh_CN.po
template=$(mktemp)
# shellcheck disable=SC2046
xgettext --language=C++ --from-code=UTF-8 --no-location --keyword=tr --keyword=trf \
    --keyword=translatable --keyword=wrong_type:2 --keyword=string_of:2 --keyword=strings_of:2 \
    -o "$template" $(git ls-files 'tools/*.cpp' 'tools/*.hpp')
sed -i 's/charset=CHARSET/charset=UTF-8/' "$template"
xgettext --join-existing --language=Shell --from-code=UTF-8 --no-location --keyword=say \
    -o "$template" packaging/debian/serve/postinst
msgcmp po/zh_CN.po "$template" 2> >(grep -v 'warning: this message is not used' >&2)
rm -f "$template"
echo "messages: po/zh_CN.po is valid and has every text the tools mark"

# CHANGELOG.md is the one list of changes: the Debian changelog is written
# from it and every package states its newest release as its version.
/usr/bin/python3 scripts/debian-changelog.py --check
echo "changelog: the Debian changelog and every package version are CHANGELOG.md's"

# Every ELF file that ships on Linux (the floor builds of leg 12-floor,
# whose bin/ folders hold what installs) loads on the oldest systems we
# support: glibc 2.28 (UOS 20, Kylin V10, RHEL 8, Ubuntu 20.04), 2.36 for
# LoongArch's new-world ABI. The check itself must refuse a program of this
# machine's, which needs the host's newer glibc.
for tree in deb-amd64 linux-arm64 linux-mips64el linux-loong64; do
    [[ -d build/$tree/bin ]] || { echo "build/$tree/bin is missing: run leg 12-floor first" >&2; exit 1; }
done
bash scripts/check-glibc-floor.sh 2.28 build/deb-amd64/bin build/linux-arm64/bin build/linux-mips64el/bin
bash scripts/check-glibc-floor.sh 2.36 build/linux-loong64/bin
# Wherever it stands among the folders: alone, second, or last of three
# after folders that pass.
host_program=$(mktemp -d)
cp "$(command -v cmake)" "$host_program/"
for folders in "$host_program" "build/deb-amd64/bin $host_program" \
               "build/deb-amd64/bin build/linux-arm64/bin $host_program"; do
    # shellcheck disable=SC2086  # the folders, one word each
    if bash scripts/check-glibc-floor.sh 2.28 $folders >/dev/null 2>&1; then
        rm -rf "$host_program"
        echo "check-glibc-floor.sh let cmake of this machine through in $folders" >&2
        exit 1
    fi
done
# And the oldest kernels, as Zig's targets name them (cmake/toolchains):
# RHEL 8's 4.18, UOS 20's and Kylin V10's 4.19, LoongArch's first, 5.19.
# This machine's Python (close_range, pidfd_open) must not pass.
/usr/bin/python3 scripts/check-kernel-floor.py 4.18 build/deb-amd64/bin build/linux-arm64/bin
/usr/bin/python3 scripts/check-kernel-floor.py 4.19 build/linux-mips64el/bin
/usr/bin/python3 scripts/check-kernel-floor.py 5.19 build/linux-loong64/bin
cp "$(readlink -f /usr/bin/python3)" "$host_program/"
if /usr/bin/python3 scripts/check-kernel-floor.py 4.18 "$host_program" >/dev/null 2>&1; then
    rm -rf "$host_program"
    echo "check-kernel-floor.py let python3 of this machine through" >&2
    exit 1
fi
rm -rf "$host_program"

git ls-files '*.c' '*.h' '*.cpp' '*.hpp' | xargs clang-format --dry-run -Werror
echo "clang-format: clean"

build=build/lint
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
mapfile -t sources < <(git ls-files 'src/*.cpp' 'common/*.cpp' 'stubs/*.cpp' 'tools/*.cpp' |
                       grep -v '_windows\.cpp$' | grep -v 'stb_image_impl\.cpp$' | grep -v '^src/dll/')
echo "clang-tidy: ${#sources[@]} files"
log=$build/clang-tidy.log
status=0
# Largest first, one file a run: the longest (velk-serve's HTTP code,
# over a minute) starts at once instead of last on a core of its own.
stat -c '%s %n' "${sources[@]}" | sort -rn | cut -d' ' -f2- |
    xargs -P "$(nproc)" -n 1 clang-tidy -p "$build" --quiet >"$log" 2>&1 || status=$?
grep -v -E '^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$|^Suppressed|^Use -header-filter' \
    "$log" || true
if ((status != 0)) || grep -q -E 'warning:|error:' "$log"; then
    echo "clang-tidy found problems" >&2
    exit 1
fi
echo "clang-tidy: clean"

# The guides: every program sample as the programs of the release tree
# print it now, an entry in both languages for every code the programs
# show, and the site built in strict mode with every link and anchor found.
/usr/bin/python3 scripts/docs/samples.py --check --build build/release
(cd tests/docs && /usr/bin/python3 -m unittest --quiet)
# velk-serve's unit for the systemd versions of the systems we name.
/usr/bin/python3 scripts/check-systemd-unit.py
bash scripts/docs/build-site.sh
