#!/usr/bin/env bash
# The release tree of leg 10-native (optimised, its stack frames recorded):
# the stack frame check of VELK_ReadIDCard, then every test executable
# under valgrind's memcheck, which fails on any error or leak. (The suite
# itself runs in the release and sanitizer legs.) Reports name functions
# but no lines: a build with -g (preset debug) gives those when one needs
# reading.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$root/build/release
cd "$root"
cmake --preset release >/dev/null
cmake --build --preset release
ctest --test-dir "$build" -R '^stack_usage_read_card$' --output-on-failure
ctest --test-dir "$build" -R '^stack_usage_read_card$' -V | grep 'VELK_ReadIDCard:' || true

# Only the test executables: the script-driven tests run cmake or tools
# whose own memory is not this project's. The no-heap test counts
# allocations through malloc of its own, which valgrind replaces.
mapfile -t tests < <(ctest --test-dir "$build" --show-only=json-v1 |
    python3 -c '
import json, sys
for test in json.load(sys.stdin)["tests"]:
    command = test.get("command") or [""]
    if command[0].endswith("_test") and not command[0].endswith("/noheap_test"):
        print(test["name"])
')
ctest --test-dir "$build" -T memcheck -j "$(nproc)" --output-on-failure \
    -R "^($(IFS='|'; echo "${tests[*]}"))\$" \
    --overwrite MemoryCheckCommandOptions="--error-exitcode=1 --leak-check=full --errors-for-leak-kinds=definite,indirect --suppressions=$root/scripts/legs/27-valgrind.supp"
