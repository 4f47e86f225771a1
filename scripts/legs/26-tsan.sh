#!/usr/bin/env bash
# The concurrency tests built with ThreadSanitizer (preset tsan): threads
# decoding and reading through ports of their own, and threads asking the
# card core about one record, checked for data races.
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake --preset tsan
cmake --build --preset tsan
ctest --preset tsan
