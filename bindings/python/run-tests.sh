#!/usr/bin/env bash
# Builds and tests the Python binding the way its users get it: the wheel
# from `python -m build`, and `pip install bindings/python` into a fresh
# virtual environment, each then running the pytest suite against the
# release build (VELK_BUILD_DIR, VELK_CARD_FIELDS, VELK_SAMPLES; leg
# 55-bindings sets them). mypy checks the package's type hints and that an
# application type-checks against the installed package (py.typed).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
: "${VELK_BUILD_DIR:?the release build folder}" "${VELK_CARD_FIELDS:?}" "${VELK_SAMPLES:?}"
# Debian's python3 (python3-venv); another one first on PATH may lack venv.
python=${VELK_PYTHON:-/usr/bin/python3}
export PYTHONDONTWRITEBYTECODE=1 PIP_DISABLE_PIP_VERSION_CHECK=1
export VELK_LIBRARY=$VELK_BUILD_DIR/bin/libVelkDecompose.so.1

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fresh_venv() { # folder packages...
    "$python" -m venv "$1"
    "$1/bin/pip" install --quiet "${@:2}"
}

run_suite() { # venv
    # From outside the source tree, so that only the installed package can
    # be imported.
    (cd "$work" && "$1/bin/python" -c 'import velkdecompose, sys; print("testing", velkdecompose.__file__)')
    "$1/bin/python" -m pytest -p no:cacheprovider -q --rootdir "$here" "$here/tests"
}

# Builds write into the folder they build; they get a copy, so that the
# source folder stays clean.
cp -r "$here" "$work/source"
rm -rf "$work/source/build" "$work/source/dist" "$work/source"/src/*.egg-info

echo "python binding: building the wheel"
fresh_venv "$work/build" build
"$work/build/bin/python" -m build --outdir "$work/dist" "$work/source" >"$work/build.log" 2>&1 ||
    { cat "$work/build.log"; exit 1; }
wheel=$(ls "$work"/dist/velkdecompose-*.whl)
"$python" - "$wheel" <<'PY'
import sys, zipfile
names = set(zipfile.ZipFile(sys.argv[1]).namelist())
missing = {"velkdecompose/__init__.py", "velkdecompose/py.typed"} - names
sys.exit(f"the wheel lacks {sorted(missing)}" if missing else 0)
PY

echo "python binding: pip install bindings/python into a fresh environment"
fresh_venv "$work/source-env" "$work/source" pytest mypy
# The suite keeps the cards' JSON it produced for the schema check.
export VELK_JSON_OUT=$work/json
run_suite "$work/source-env"
/usr/bin/python3 "$here/../../docs/schema/validate.py" card "$VELK_JSON_OUT"/*.json ||
    { echo "the binding's card JSON breaks docs/schema/card.schema.json" >&2; exit 1; }
echo "python binding: $(ls "$VELK_JSON_OUT" | wc -l) cards of its JSON match docs/schema/card.schema.json"
unset VELK_JSON_OUT
"$work/source-env/bin/mypy" --strict --cache-dir "$work/mypy-cache" "$here/src/velkdecompose"
"$work/source-env/bin/mypy" --strict --cache-dir "$work/mypy-cache" "$here/examples/read_card.py"
MOXSIM_CARD=$VELK_SAMPLES/resident-id.card "$work/source-env/bin/python" \
    "$here/examples/read_card.py" "$work/photo.bmp" >"$work/example.out"
grep -q "^Resident identity card: 王芳" "$work/example.out" ||
    { cat "$work/example.out"; echo "the README example read no card" >&2; exit 1; }

echo "python binding: the wheel in a fresh environment"
fresh_venv "$work/wheel-env" "$wheel" pytest
run_suite "$work/wheel-env"

echo "python binding: the benchmark, briefly, so that it keeps working"
BENCH_MIN_TIME=0.01 BENCH_REPETITIONS=1 VELK_PYTHON=$work/source-env/bin/python \
    bash "$here/bench.sh" "$work/bench.json"
"$python" - "$work/bench.json" <<'PY'
import json, sys
names = {row["name"] for row in json.load(open(sys.argv[1]))["benchmarks"]}
missing = {"binding-python/floor", "binding-python/decode"} - names
sys.exit(f"the benchmark lacks {sorted(missing)}" if missing else 0)
PY
echo "python binding: all passed"
