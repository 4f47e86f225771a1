#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine and runs every test leg in
# scripts/legs/, in order; stops at the first leg that fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh
for leg in scripts/legs/*.sh; do
    name=$(basename "$leg" .sh)
    echo "=== leg $name"
    start=$SECONDS
    bash "$leg"
    echo "=== leg $name passed in $((SECONDS - start)) s"
done
echo "=== all legs passed"
