#!/usr/bin/env bash
# Instruction counts per operation of the arm64 build (preset arm64, the
# release flags users get), counted under qemu-aarch64. Times under
# emulation say nothing about an arm64 machine, so there are none here.
#
# qemu runs one instruction per translation block (-singlestep) and logs
# every block it executes (-d exec,nochain), so the log has one line per
# executed instruction. As in scripts/bench.sh, each operation is counted
# at N and 2N iterations and the empty "baseline" operation's difference
# is taken off, which leaves N operations alone.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=build/arm64
n=${BENCH_ARM64_ITERATIONS:-10}

cmake --preset arm64 >/dev/null
cmake --build "$build" --target velk_bench_ops >/dev/null

instructions() { # operation iterations
    qemu-aarch64 -L / -singlestep -d exec,nochain -D /dev/stdout \
        "$build/bench/velk_bench_ops" "$1" "$2" | grep -c '^Trace'
}
per_run() { # operation: instructions of N iterations beyond the setup
    echo $(($(instructions "$1" $((2 * n))) - $(instructions "$1" "$n")))
}

base=$(per_run baseline)
printf '| %-28s | %s |\n|---|---|\n' "Operation (arm64, qemu)" "Instructions"
for op in decode/ResidentId decode/ResidencePermit decode/PermanentResidence \
          decode/PermanentResidenceV2 bitmap; do
    printf '| %-28s | %d |\n' "$op" $((($(per_run "$op") - base) / n))
done
