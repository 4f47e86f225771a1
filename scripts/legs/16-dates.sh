#!/usr/bin/env bash
# The tests whose outcome depends on the day or the time zone, again on
# days and in zones other than this machine's, against the release tree
# (leg 10-native):
#   the service's answers searched for the card's values without the day
#   they carry (test_privacy), the answers against their JSON Schema
#   (test_schema), the receipts' iat (test_receipts), the JavaScript
#   client, and the programs' own clock (test_clock: velk-read and
#   velk-serve without --today, each under libfaketime on its own);
# every other test pins the day it needs. VELK_TEST_TODAY is the day the
# harness gives every program (--today) and the clock test fakes, TZ the
# zone. The day acts through --today and the clock, the zone only through
# the clock: so the clock test runs on every day in every zone (fifteen
# runs of two programs, seconds), the rest on each day once, in the zones
# in turn.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
cmake --preset release >/dev/null
cmake --build --preset release >/dev/null

days=(2027-01-04 2028-02-29 2028-12-31 2038-01-19 2099-12-31)
zones=(Asia/Shanghai Pacific/Kiritimati America/Los_Angeles)
build=$root/build/release
export VELK_BIN_DIR=$build/bin VELK_SAMPLES_DIR=$root/samples
export VELK_WEB_DIR=$root/examples/web VELK_SIM=$build/bin/velk-sim
export VELK_DECODER_VARIANTS=$build/tests/tools/decoder-variants
export VELK_NODE_DIR=$build/tests/serve/node PYTHONDONTWRITEBYTECODE=1
export VELK_SERVE_RECEIPTS
VELK_SERVE_RECEIPTS=$(sed -n 's/^VELK_SERVE_RECEIPTS:INTERNAL=//p' "$build/CMakeCache.txt")
failed=()
run() { # what day zone command...
    local what=$1 day=$2 zone=$3
    shift 3
    if ! (cd tests/serve && VELK_TEST_TODAY=$day TZ=$zone "$@" >"$build/dates.log" 2>&1); then
        cat "$build/dates.log"
        failed+=("$what on $day in $zone")
    fi
}
for day in "${days[@]}"; do
    for zone in "${zones[@]}"; do
        run "the clock test" "$day" "$zone" /usr/bin/python3 -m pytest -q -p no:cacheprovider test_clock.py
    done
done
for i in "${!days[@]}"; do
    day=${days[i]} zone=${zones[i % ${#zones[@]}]}
    run "the service's tests" "$day" "$zone" /usr/bin/python3 -m pytest -q -p no:cacheprovider \
        test_privacy.py test_schema.py test_receipts.py
    run "the JavaScript client's tests" "$day" "$zone" node --test "$root/clients/js/test/client.test.js"
    echo "dates: $day ($zone) done"
done
((${#failed[@]} == 0)) || { printf '16-dates: failed: %s\n' "${failed[@]}" >&2; exit 1; }
echo "16-dates: every day and zone passed"
