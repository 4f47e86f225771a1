#!/usr/bin/env bash
# The whole test suite built with AddressSanitizer and
# UndefinedBehaviorSanitizer (preset asan): any report fails its test.
# The page in the browser is the page's test, whatever the service is
# built with: it runs against the release service (leg 60-serve), and the
# service's own tests run here.
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake --preset asan
cmake --build --preset asan
ctest --preset asan -LE 'browser|clock' -j "$(nproc)"
