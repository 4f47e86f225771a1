#!/usr/bin/env bash
# Builds the C# binding with Mono from the sources its .csproj lists and runs
# its NUnit suite against the release build of the library and the
# simulated reader. Called by scripts/legs/55-bindings.sh, which sets
#   VELK_BUILD_DIR    the release build folder (library and stand-ins in bin/)
#   VELK_CARD_FIELDS  the record layout generated from the field table
#   VELK_SAMPLES      the sample card files
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
: "${VELK_BUILD_DIR:?run through scripts/legs/55-bindings.sh or set VELK_BUILD_DIR}"
: "${VELK_CARD_FIELDS:?}" "${VELK_SAMPLES:?}"
out=$VELK_BUILD_DIR/bindings/dotnet
source "$here/build.sh"

# The library is found by its platform name along LD_LIBRARY_PATH, as an
# application finds an installed one; the tests name explicit paths too.
export LD_LIBRARY_PATH=$VELK_BUILD_DIR/bin${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}
unset VELK_LIBRARY MOXSIM_CARD
# The suite keeps the cards' JSON it produced for the schema check.
export VELK_JSON_OUT=$out/json
rm -rf "$VELK_JSON_OUT"
cd "$out"
nunit-console -nologo -noshadow VelkDecompose.Tests.dll -xml=TestResult.xml
/usr/bin/python3 "$here/../../docs/schema/validate.py" card "$VELK_JSON_OUT"/*.json ||
    { echo "the binding's card JSON breaks docs/schema/card.schema.json" >&2; exit 1; }
echo "dotnet binding: $(ls "$VELK_JSON_OUT" | wc -l) cards of its JSON match docs/schema/card.schema.json"

# The README's example is Example/Program.cs's body, line for line, so that
# what the suite runs is what the README shows.
/usr/bin/python3 - "$here/README.md" "$here/Example/Program.cs" <<'PY'
import re, sys
readme, program = (open(p, encoding="utf-8").read() for p in sys.argv[1:])
example = re.search(r"\n## Example\n\n```csharp\n(.*?)```", readme, re.S)[1]
body = [line.strip() for line in program.splitlines()]
wanted = [line.strip() for line in example.splitlines()]
found = any(body[i:i + len(wanted)] == wanted for i in range(len(body)))
sys.exit(0 if found else "the README's C# example is not Example/Program.cs's body")
PY

# The benchmark runs once, so that it cannot rot; bench.sh is for timing.
mono "$out/Benchmark.exe" "$VELK_SAMPLES/resident-id.card" "$out/bench.json" >/dev/null
for row in floor decode; do
    grep -q "\"binding-dotnet/$row\"" "$out/bench.json" ||
        { echo "run-tests.sh: the benchmark wrote no row binding-dotnet/$row" >&2; exit 1; }
done
