#!/usr/bin/env bash
# The concurrency test built with ThreadSanitizer (preset tsan): threads
# decoding and reading through ports of their own, checked for data races.
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake --preset tsan
cmake --build --preset tsan
ctest --preset tsan
