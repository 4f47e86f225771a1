#!/usr/bin/python3
"""Validates JSON documents against the card schemas of this folder.

usage: validate.py card|serve-read|serve-health|serve-reader FILE...

card          the card object of velk-read --json, velk-decode --json and the
              bindings (card.schema.json)
serve-read    the answer of velk-serve's POST /v1/read (serve-read.schema.json)
serve-health  the answer of GET /v1/health (serve-health.schema.json)
serve-reader  the answer of GET /v1/reader (serve-reader.schema.json)

Prints one line per invalid document and exits 1 if there was any; exits 2
when no file is given, so that an empty folder of documents fails too.
Needs the jsonschema package (Debian: python3-jsonschema).
"""

import json
import sys
from pathlib import Path

import jsonschema

HERE = Path(__file__).resolve().parent
SCHEMAS = {name: json.loads((HERE / f"{name}.schema.json").read_text(encoding="utf-8"))
           for name in ("card", "serve-read", "serve-health", "serve-reader")}
_Validator = jsonschema.Draft202012Validator


def validator(name):
    """A validator of the schema `name`, the other schemas of the folder
    known to it by their $id, dates checked as dates."""
    schema = SCHEMAS[name]
    store = {s["$id"]: s for s in SCHEMAS.values()}
    resolver = jsonschema.RefResolver.from_schema(schema, store=store)
    return _Validator(schema, resolver=resolver, format_checker=_Validator.FORMAT_CHECKER)


def problems(name, document):
    """Every way `document` breaks the schema `name`, as text; empty if none."""
    return [f"{'/'.join(map(str, error.absolute_path)) or '(top)'}: {error.message}"
            for error in validator(name).iter_errors(document)]


def main(argv):
    if len(argv) < 3 or argv[1] not in SCHEMAS:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    bad = 0
    for path in argv[2:]:
        found = problems(argv[1], json.loads(Path(path).read_text(encoding="utf-8")))
        for problem in found:
            print(f"{path}: {problem}")
        bad += bool(found)
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
