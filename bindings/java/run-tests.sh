#!/usr/bin/env bash
# The Java binding's suite, built and run with Maven as its users build it,
# against the release build of the library and the simulated reader.
#   VELK_BUILD_DIR    release build folder (library and stand-ins in bin/)
#   VELK_CARD_FIELDS  the record layout generated from the field table
#   VELK_SAMPLES      the sample card files
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
: "${VELK_BUILD_DIR:?run through scripts/legs/55-bindings.sh or set VELK_BUILD_DIR}"
: "${VELK_CARD_FIELDS:?}" "${VELK_SAMPLES:?}"
cd "$here"
# The one table of card check cases, shared with the tools' own tests.
export VELK_CARD_CHECKS=$(cd "$here/../.." && pwd)/tests/data/card_checks.json
# ... and what the tools make of each case, written by the library's build.
[[ -s $VELK_BUILD_DIR/card_check_results.json ]] ||
    { echo "run-tests: $VELK_BUILD_DIR/card_check_results.json was not generated" >&2; exit 1; }
# The tests name the library and the simulated reader by path; nothing may
# find a second copy of either through the loader's search.
unset LD_LIBRARY_PATH MOXSIM_CARD VELK_LIBRARY
# package: compile, the tests, then the jar with its sources and javadoc
# jars (javadoc fails on a public member without a doc comment).
# The suite keeps the cards' JSON it produced for the schema check.
export VELK_JSON_OUT=$(mktemp -d)
trap 'rm -rf "$VELK_JSON_OUT"' EXIT
mvn -B -q -ntp -Dstyle.color=never clean package
for jar in velkdecompose-1.0.0.jar velkdecompose-1.0.0-sources.jar velkdecompose-1.0.0-javadoc.jar; do
    [[ -s target/$jar ]] || { echo "run-tests: target/$jar was not made" >&2; exit 1; }
done
# Maven is quiet on success: one closing line from the test reports.
tests=0 failed=0 skipped=0
for report in target/surefire-reports/TEST-*.xml; do
    line=$(grep -m1 -o '<testsuite [^>]*>' "$report")
    count() { sed -n "s/.* $1=\"\([0-9]*\)\".*/\1/p" <<<"$line"; }
    tests=$((tests + $(count tests))) skipped=$((skipped + $(count skipped)))
    failed=$((failed + $(count failures) + $(count errors)))
done
((tests > 0)) || { echo "run-tests: no test ran" >&2; exit 1; }
echo "java: $((tests - failed - skipped)) passed, $failed failed, $skipped skipped"
/usr/bin/python3 "$here/../../docs/schema/validate.py" card "$VELK_JSON_OUT"/*.json ||
    { echo "the binding's card JSON breaks docs/schema/card.schema.json" >&2; exit 1; }
echo "java binding: $(ls "$VELK_JSON_OUT" | wc -l) cards of its JSON match docs/schema/card.schema.json"
# The README's example is examples/ReadCard.java, and it runs as the README
# shows: from its source, with the jar and JNA on the class path.
/usr/bin/python3 - "$here/README.md" "$here/examples/ReadCard.java" <<'PY'
import sys
readme, example = (open(p, encoding="utf-8").read() for p in sys.argv[1:])
sys.exit(0 if f"```java\n{example}```" in readme else "the README's example is not examples/ReadCard.java")
PY
jna_version=$(sed -n 's:.*<jna.version>\(.*\)</jna.version>.*:\1:p' pom.xml)
example_dir=$(mktemp -d)
(cd "$example_dir" && VELK_LIBRARY=$VELK_BUILD_DIR/bin/libVelkDecompose.so.1 MOXSIM_CARD=$VELK_SAMPLES/resident-id.card \
    java -cp "$here/target/velkdecompose-1.0.0.jar:$HOME/.m2/repository/net/java/dev/jna/jna/$jna_version/jna-$jna_version.jar" \
    "$here/examples/ReadCard.java" >out.txt) || { cat "$example_dir/out.txt"; exit 1; }
grep -qx "Resident identity card: 王芳, 310115198506142022" "$example_dir/out.txt" && [[ -s $example_dir/photo.bmp ]] ||
    { cat "$example_dir/out.txt"; echo "the README example read no card" >&2; exit 1; }
rm -rf "$example_dir"
echo "java binding: the README's example runs"
