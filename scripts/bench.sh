#!/usr/bin/env bash
# Builds the benchmarks with the release flags that users get (build/bench)
# and prints one table: time per operation beside its floor and its peer,
# all from the same run, then instruction counts and heap allocations per
# operation under valgrind, which stay put on a busy machine, and the
# timing of velk-serve's card events and of the sample page reading a
# placed card by itself.
#
#   BENCH_MIN_TIME     seconds per benchmark and repetition (default 0.2)
#   BENCH_REPETITIONS  repetitions; the table shows the median (default 5)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=build/bench
bin=$build/bench
min_time=${BENCH_MIN_TIME:-0.2}
repetitions=${BENCH_REPETITIONS:-5}
out=$build/bench-results
mkdir -p "$out"

cmake --preset release -B "$build" -DVELK_BUILD_BENCHMARKS=ON >/dev/null
cmake --build "$build" --target velk_bench_decode velk_bench_card velk_bench_bitmap velk_bench_read \
    velk_bench_serve velk_bench_ops

# One CPU for the whole run, and repetitions in random order across the
# benchmarks of a program, so that an operation and its floor meet the same
# disturbances of a busy machine.
pin=()
if command -v taskset >/dev/null && cpu=$(taskset -pc $$ 2>/dev/null | sed 's/.*[^0-9]//'); then
    pin=(taskset -c "$cpu")
fi

results=()
for program in decode card bitmap read serve; do
    echo "bench: running velk_bench_$program" >&2
    "${pin[@]}" "$bin/velk_bench_$program" --benchmark_min_time="$min_time" \
        --benchmark_repetitions="$repetitions" --benchmark_enable_random_interleaving=true \
        --benchmark_report_aggregates_only=true \
        --benchmark_format=json >"$out/$program.json"
    results+=("$out/$program.json")
done

# The language bindings: each one's decode into its own card object beside
# the raw decode call through its foreign-function interface, in its own
# runtime and against this build's library.
for bench in bindings/*/bench.sh; do
    language=$(basename "$(dirname "$bench")")
    echo "bench: running the $language binding" >&2
    VELK_BUILD_DIR=$root/$build BENCH_MIN_TIME=$min_time BENCH_REPETITIONS=$repetitions \
        "${pin[@]}" bash "$bench" "$out/binding-$language.json"
    results+=("$out/binding-$language.json")
done

# The card events of velk-serve: latency from a card placed to the event,
# the service's CPU with one listener, reader calls with none. Not pinned:
# the service and the listener wait most of the time.
echo "bench: measuring velk-serve's card events" >&2
python3 bench/events_bench.py --serve "$bin/velk-serve" --json "$out/events.json" \
    >"$out/events.md"

# The sample page in automatic mode, in headless Chromium: from the card
# placed to its holder's name on the page.
echo "bench: measuring the sample page in automatic mode" >&2
/usr/bin/python3 bench/page_bench.py --serve "$bin/velk-serve" --json "$out/page.json" \
    >"$out/page.md"

# Instruction counts and heap allocations per operation. Each count is
# taken at N and 2N iterations: the difference is N operations with all
# setup cancelled out; the same difference for the empty "baseline"
# operation takes off the driver's loop.
callgrind_ir() { # operation iterations
    local file=$out/callgrind.$(echo "$1" | tr / _).$2
    valgrind --tool=callgrind --callgrind-out-file="$file" "$bin/velk_bench_ops" "$1" "$2" 2>/dev/null
    awk '/^(summary|totals):/ {print $2; exit}' "$file"
}
heap_allocs() { # operation iterations
    valgrind --tool=memcheck "$bin/velk_bench_ops" "$1" "$2" 2>&1 |
        sed -n 's/.*total heap usage: \([0-9,]*\) allocs.*/\1/p' | tr -d ,
}
per_op() { # counter operation iterations
    local once twice
    once=$("$1" "$2" "$3")
    twice=$("$1" "$2" $((2 * $3)))
    echo $((twice - once))
}

operations=(decode/ResidentId decode/ResidencePermit decode/PermanentResidence
            decode/PermanentResidenceV2 bitmap)
ir_n=1000
heap_n=20
echo "bench: counting instructions and allocations under valgrind" >&2
base_ir=$(per_op callgrind_ir baseline $ir_n)
base_heap=$(per_op heap_allocs baseline $heap_n)
counts=$out/counts.txt
: >"$counts"
for op in "${operations[@]}"; do
    ir=$(per_op callgrind_ir "$op" $ir_n)
    heap=$(per_op heap_allocs "$op" $heap_n)
    awk -v op="$op" -v ir="$ir" -v base="$base_ir" -v n="$ir_n" \
        -v heap="$heap" -v base_heap="$base_heap" -v hn="$heap_n" \
        'BEGIN { printf "%s %.0f %g\n", op, (ir - base) / n, (heap - base_heap) / hn }' >>"$counts"
done

echo
python3 bench/format_table.py --counts "$counts" "${results[@]}"
echo
cat "$out/events.md"
echo
cat "$out/page.md"
