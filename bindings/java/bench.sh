#!/usr/bin/env bash
# bench.sh OUT.json: decoding one text block into a Card against the bare C
# decode through JNA, in one process, written as Google Benchmark JSON
# (rows binding-java/floor and binding-java/decode). Uses the release build
# of the library and the simulated reader's sample card.
#   VELK_BUILD_DIR     release build folder (default: build/release)
#   BENCH_REPETITIONS  repetitions per row, the median is reported (default 9)
#   BENCH_MIN_TIME     seconds per repetition (default 0.2)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
out=$(realpath -m "${1:?usage: bench.sh OUT.json}")
export VELK_BUILD_DIR=${VELK_BUILD_DIR:-$root/build/release}
export VELK_SAMPLES=${VELK_SAMPLES:-$root/samples/cards}
export VELK_CARD_FIELDS=${VELK_CARD_FIELDS:-$VELK_BUILD_DIR/card_fields.json}
export VELK_CARD_CHECKS=$root/tests/data/card_checks.json
[[ -e $VELK_BUILD_DIR/bin/libVelkDecompose.so.1 ]] ||
    { echo "bench.sh: no library in $VELK_BUILD_DIR/bin: build the release preset first" >&2; exit 1; }
unset LD_LIBRARY_PATH MOXSIM_CARD VELK_LIBRARY
cd "$here"
mvn -B -q -ntp -Dstyle.color=never test-compile dependency:build-classpath \
    -Dmdep.outputFile=target/bench.classpath -Dmdep.includeScope=test
pin=()
if command -v taskset >/dev/null && cpu=$(taskset -pc $$ 2>/dev/null | sed 's/.*[^0-9]//'); then
    pin=(taskset -c "$cpu")
fi
"${pin[@]}" java -cp "target/classes:target/test-classes:$(cat target/bench.classpath)" \
    org.velkdecompose.DecodeBenchmark "$out" "${BENCH_REPETITIONS:-9}" "${BENCH_MIN_TIME:-0.2}"
