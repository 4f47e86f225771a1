#!/usr/bin/env bash
# libFuzzer runs of the text decoder and of the whole card read, built with
# clang, AddressSanitizer and UndefinedBehaviorSanitizer. Each fuzzer runs
# for a bounded time from the sample-card seeds; any crash, leak, sanitizer
# report or broken invariant fails the leg (the input is kept in
# build/fuzz/crashes/).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$root/build/fuzz
seconds=${VELK_FUZZ_SECONDS:-60}

sanitize="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
# The runtime as a shared library, so that the instrumented shared
# libraries link on their own; found through the rpath, and preloaded when
# the fuzzers run because libFuzzer puts the C++ library ahead of it.
runtime_dir=$(clang -print-resource-dir)/lib/linux
runtime="-shared-libsan -Wl,-rpath,$runtime_dir"
cmake -S "$root" -B "$build" -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DVELK_BUILD_FUZZERS=ON -DVELK_BUILD_TOOLS=OFF -DVELK_BUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF \
    -DCMAKE_C_FLAGS="$sanitize" -DCMAKE_CXX_FLAGS="$sanitize" \
    -DCMAKE_EXE_LINKER_FLAGS="$sanitize $runtime" \
    -DCMAKE_SHARED_LINKER_FLAGS="$sanitize $runtime"
cmake --build "$build" --target fuzz_decode fuzz_read fuzz_seeds

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
preload=$runtime_dir/libclang_rt.asan-x86_64.so
# Longest inputs worth making: a text block; the read header, a text
# block and a photo.
declare -A max_len=([decode]=256 [read]=1298)
# The two fuzzers are single-threaded: they run side by side.
fuzz() { # name
    local name=$1 corpus=$build/corpus/$1 crashes=$build/crashes/$1 log=$build/fuzz_$1.log
    mkdir -p "$corpus" "$crashes"
    if LD_PRELOAD=$preload "$build/fuzz/fuzz_$name" "$corpus" "$build/fuzz-seeds/$name" \
        -max_total_time="$seconds" -max_len="${max_len[$name]}" -timeout=20 -print_final_stats=1 -artifact_prefix="$crashes/" \
        >"$log" 2>&1; then
        runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
        echo "fuzz_$name: no crash in ${runs:-?} executions"
    else
        echo "fuzz_$name FAILED; the end of its log ($log):"
        tail -n 40 "$log"
        ls -l "$crashes"
        return 1
    fi
}
echo "fuzz_decode, fuzz_read: $seconds s each"
fuzz decode &
decode=$!
fuzz read &
read=$!
status=0
wait "$decode" || status=1
wait "$read" || status=1
exit $status
