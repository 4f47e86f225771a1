#!/usr/bin/env bash
# Tests the Node.js binding the way its users get it: koffi (and, for the
# type check, typescript and @types/node) installed from the npm registry
# (pinned in package-lock.json, cached in the build tree so that a second
# run needs no network), `node --test` against the release build (in UTC's
# zone and in Asia/Shanghai's)
# (VELK_BUILD_DIR, VELK_CARD_FIELDS, VELK_SAMPLES; leg 55-bindings sets
# them), the `npm pack` tarball installed into a fresh project running the
# README's example (test/package.test.js), index.d.ts checked by tsc
# against an application of the package, and the benchmark, briefly.
#   VELK_JSON_OUT  folder that receives the binding's card JSON, for the
#                  schema tests
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
: "${VELK_BUILD_DIR:?the release build folder}" "${VELK_CARD_FIELDS:?}" "${VELK_SAMPLES:?}"
command -v node >/dev/null || { echo "node binding: node is not installed (nodejs)" >&2; exit 1; }

state=$VELK_BUILD_DIR/node-binding
export VELK_NPM_CACHE=$state/npm-cache
mkdir -p "$state"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A copy of the package, so that the source folder stays clean; its
# node_modules is kept in the build tree between runs.
mkdir -p "$work/package"
cp -r "$here"/{package.json,package-lock.json,index.js,index.mjs,index.d.ts,README.md,lib,test,examples,bench.js} "$work/package/"
if [[ ! -d $state/node_modules/koffi ]] || ! cmp -s "$here/package-lock.json" "$state/package-lock.json"; then
    echo "node binding: npm ci"
    (cd "$work/package" && npm ci --no-audit --no-fund --prefer-offline --cache "$VELK_NPM_CACHE" >"$work/npm.log" 2>&1) ||
        { cat "$work/npm.log"; exit 1; }
    rm -rf "$state/node_modules"
    mv "$work/package/node_modules" "$state/node_modules"
    cp "$here/package-lock.json" "$state/package-lock.json"
fi
ln -s "$state/node_modules" "$work/package/node_modules"

echo "node binding: node --test"
# The suite keeps the cards' JSON it produced for the schema check.
export VELK_JSON_OUT=$work/json
export VELK_LIBRARY=$VELK_BUILD_DIR/bin/libVelkDecompose.so.1
export VELK_CHECK_TABLE=$here/../../tests/data/card_checks.json
export VELK_GUIDES=$here/../../docs
(cd "$work/package" && node --test test/*.test.js >"$work/test.log" 2>&1) ||
    { cat "$work/test.log"; exit 1; }
grep -E '^# (tests|pass|fail)' "$work/test.log"
# Dates are calendar days wherever the computer is: the suite again in a
# zone far from UTC (all but the packing, which has no dates).
echo "node binding: node --test, TZ=Asia/Shanghai"
(cd "$work/package" && TZ=Asia/Shanghai VELK_JSON_OUT=$work/json-shanghai \
    node --test $(ls test/*.test.js | grep -v package.test.js) >"$work/test-shanghai.log" 2>&1) ||
    { cat "$work/test-shanghai.log"; exit 1; }
grep -E '^# (tests|pass|fail)' "$work/test-shanghai.log"
/usr/bin/python3 "$here/../../docs/schema/validate.py" card "$VELK_JSON_OUT"/*.json ||
    { echo "the binding's card JSON breaks docs/schema/card.schema.json" >&2; exit 1; }
echo "node binding: $(ls "$VELK_JSON_OUT" | wc -l) cards of its JSON match docs/schema/card.schema.json"

echo "node binding: index.d.ts against an application, tsc --strict"
(cd "$work/package" && node_modules/.bin/tsc -p test/types) || { echo "index.d.ts does not describe the package" >&2; exit 1; }

echo "node binding: the benchmark, briefly, so that it keeps working"
BENCH_MIN_TIME=0.01 BENCH_REPETITIONS=1 VELK_NODE_PACKAGE=$work/package bash "$here/bench.sh" "$work/bench.json"
node -e '
const names = new Set(require(process.argv[1]).benchmarks.map((row) => row.name));
const missing = ["binding-node/floor", "binding-node/decode"].filter((name) => !names.has(name));
if (missing.length) { console.error("the benchmark lacks", missing); process.exit(1); }' "$work/bench.json"
echo "node binding: all passed"
