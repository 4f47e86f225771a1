#!/usr/bin/env bash
# The language bindings against the release build of the library and the
# simulated reader: each binding's own suite, run the way its users build.
# Every bindings/<language>/run-tests.sh gets
#   VELK_BUILD_DIR    the release build folder (library and stand-ins in bin/)
#   VELK_CARD_FIELDS  the record layout generated from the field table
#   VELK_SAMPLES      the sample card files
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
cmake --preset release
cmake --build --preset release

export VELK_BUILD_DIR=$root/build/release
export VELK_CARD_FIELDS=$VELK_BUILD_DIR/card_fields.json
export VELK_SAMPLES=$root/samples/cards
# No control file for the simulated reader, not even the user's own that
# velk-sim writes: each suite's reader is its own.
export MOXSIM_CONTROL=
[[ -s $VELK_CARD_FIELDS ]] || { echo "55-bindings: $VELK_CARD_FIELDS was not generated" >&2; exit 1; }

shopt -s nullglob
for suite in bindings/*/run-tests.sh; do
    name=$(basename "$(dirname "$suite")")
    echo "--- binding $name"
    start=$SECONDS
    bash "$suite"
    echo "--- binding $name passed in $((SECONDS - start)) s"
done
