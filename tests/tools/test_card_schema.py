"""The card JSON against its written contract, docs/schema/card.schema.json:
every sample card from velk-read on days across its validity, every case of
the shared check table from velk-decode, and the changes the schema must
refuse, so that a change to the JSON it does not describe fails here."""

import copy
import importlib.util
import json
import os
import unittest
from pathlib import Path

from tool_harness import SAMPLES, VELK_DECODE, VELK_READ, ScratchTestCase, run_tool

ROOT = Path(__file__).resolve().parents[2]
_spec = importlib.util.spec_from_file_location("validate", ROOT / "docs" / "schema" / "validate.py")
schema = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(schema)

CHECK_TABLE = json.loads((ROOT / "tests" / "data" / "card_checks.json").read_text(encoding="utf-8"))
DAYS = ["2000-01-01", "2016-02-29", "2026-03-01", "2026-12-23", "2040-01-01"]
GENDER_CODES = {"未知": "0", "男": "1", "女": "2", "未说明": "9"}
NATION_CODES = {"汉": "01"}


class SchemaTestCase(ScratchTestCase):
    def assert_valid(self, name, document, what):
        self.assertEqual(schema.problems(name, document), [], what)


class SchemaFileTest(unittest.TestCase):
    def test_schemas_are_draft_2020_12_with_versioned_ids(self):
        for name, text in schema.SCHEMAS.items():
            with self.subTest(name):
                schema._Validator.check_schema(text)
                self.assertEqual(text["$schema"], "https://json-schema.org/draft/2020-12/schema")
                self.assertIn("/v1/", text["$id"])

    @unittest.skipUnless(os.environ.get("VELK_CARD_FIELDS"), "the build writes no field table")
    def test_each_kinds_fields_are_the_field_tables(self):
        table = json.loads(Path(os.environ["VELK_CARD_FIELDS"]).read_text(encoding="utf-8"))
        defs = schema.SCHEMAS["card"]["$defs"]
        for kind in table["kinds"]:
            with self.subTest(kind["key"]):
                fields = defs[kind["key"].replace("-", "_") + "_fields"]
                in_record = [f for f in kind["fields"] if f["record_size"]]
                self.assertEqual(fields["required"], [f["key"] for f in in_record])
                for f in in_record:
                    described = fields["properties"][f["key"]]
                    if "maxLength" in described:
                        self.assertEqual(described["maxLength"], f["record_size"] // 2, f["key"])


class CheckCodesTest(unittest.TestCase):
    CATALOGUE = json.loads((ROOT / "tests" / "data" / "check_codes.json").read_text(
        encoding="utf-8"))["codes"]

    def test_the_schema_knows_exactly_the_catalogued_codes(self):
        described = schema.SCHEMAS["card"]["$defs"]["check"]["properties"]["code"]["enum"]
        self.assertEqual(sorted(described), sorted(self.CATALOGUE))

    def test_each_codes_params_are_the_catalogued_ones(self):
        described = schema.SCHEMAS["card"]["$defs"]["check_params"]["properties"]
        self.assertEqual(sorted(described), sorted(self.CATALOGUE))
        wanted_type = {"string": "string", "integer": "integer", "date": "string"}
        for code, entry in self.CATALOGUE.items():
            with self.subTest(code):
                params = described[code]
                self.assertEqual(params["required"], list(entry["params"]))
                self.assertIs(params["additionalProperties"], False)
                self.assertEqual({name: p["type"] for name, p in params["properties"].items()},
                                 {name: wanted_type[p["type"]] for name, p in entry["params"].items()})


class ToolJsonTest(SchemaTestCase):
    def test_every_sample_card_from_velk_read_on_any_day(self):
        for sample in SAMPLES:
            for today in DAYS:
                with self.subTest(sample.name, today=today):
                    run = run_tool(VELK_READ, "--json", "--mode", "1", "--today", today,
                                   card=sample.card_file)
                    self.assertEqual(run.returncode, 0, run.stderr)
                    self.assert_valid("card", run.json(), sample.name)

    def test_every_block_of_the_check_table_from_velk_decode(self):
        # The second layout's previous number is rebuilt from link
        # characters the table does not give; its cases are the tools' own
        # JSON below.
        for case in CHECK_TABLE["cases"]:
            if case["kind"] == "permanent-residence-v2":
                continue
            with self.subTest(case["name"]):
                fields = dict(case["fields"], gender=GENDER_CODES[case["fields"]["gender"]])
                if "nation" in fields:
                    fields["nation"] = NATION_CODES[fields["nation"]]
                lines = [f"kind = {case['kind']}"] + [
                    f'{key} = "{value}"' for key, value in fields.items()]
                card = self.write_card("\n".join(lines) + "\n")
                run = run_tool(VELK_DECODE, "--json", "--today", case["today"], card)
                self.assertEqual(run.returncode, 0, run.stderr)
                self.assert_valid("card", run.json(), case["name"])

    @unittest.skipUnless(os.environ.get("VELK_CHECK_RESULTS"), "the build writes no check results")
    def test_the_tools_json_of_every_check_case(self):
        results = json.loads(Path(os.environ["VELK_CHECK_RESULTS"]).read_text(encoding="utf-8"))
        self.assertEqual(len(results), len(CHECK_TABLE["cases"]))
        for result in results:
            with self.subTest(result["name"]):
                self.assert_valid("card", result["json"], result["name"])


def _set(path, value):
    def change(card):
        *parents, last = path
        target = card
        for key in parents:
            target = target[key]
        if value is _DELETE:
            del target[last]
        else:
            target[last] = value
    return change


_DELETE = object()
# What an undescribed change to the JSON looks like; each must be refused.
CHANGES = [
    ("a key the schema does not name", _set(["receipt"], "x")),
    ("a field another kind has", _set(["fields", "latin_name"], "SMITH")),
    ("a field left out", _set(["fields", "address"], _DELETE)),
    ("kind and kind_key disagree", _set(["kind"], 2)),
    ("kind_name of another kind", _set(["kind_name"], "Residence permit")),
    ("gender as its code", _set(["fields", "gender"], "2")),
    ("ethnic group as its code", _set(["fields", "nation"], "01")),
    ("a field longer than the card holds", _set(["fields", "name"], "张" * 16)),
    ("a field that is no text", _set(["fields", "name"], None)),
    ("a date that is no date", _set(["dates", "birth_date"], "1985-02-30")),
    ("a date as the card writes it", _set(["dates", "valid_from"], "20180815")),
    ("today left out", _set(["today"], _DELETE)),
    ("validity with the wrong count", _set(["validity"], {"state": "valid", "days_past": 3})),
    ("a validity state it does not know", _set(["validity"], {"state": "revoked"})),
    ("a check left out", _set(["checks", "region"], _DELETE)),
    ("a check it does not know", _set(["checks", "photo"], {"result": "ok", "reason": "x"})),
    ("a check result it does not know", _set(["checks", "gender", "result"], "maybe")),
    ("a check without its reason", _set(["checks", "gender", "reason"], _DELETE)),
    ("a check without its code", _set(["checks", "gender", "code"], _DELETE)),
    ("a check without its params", _set(["checks", "gender", "params"], _DELETE)),
    ("a code no catalogue lists", _set(["checks", "gender", "code"], "gender_fine")),
    ("params that are no object", _set(["checks", "validity", "params"], ["2038-08-15"])),
    ("a param that is neither text nor a count", _set(["checks", "validity", "params", "days"], 1.5)),
    ("a code's param left out", _set(["checks", "validity", "params", "days"], _DELETE)),
    ("a param the code does not have", _set(["checks", "region", "params", "name"], "Shanghai")),
    ("a date param that is no date", _set(["checks", "validity", "params", "until"], "20380815")),
    ("a count as text", _set(["checks", "validity", "params", "days"], "4253")),
    ("params of another code", _set(["checks", "validity", "code"], "valid_long_term")),
    ("a masked date other than the birth date", _set(["dates", "valid_from"], "****-**-**")),
    ("a failure status", _set(["status"], 162)),
]


class RefusedChangesTest(SchemaTestCase):
    def test_each_undescribed_change_is_refused(self):
        sample = next(s for s in SAMPLES if s.name == "resident-id")
        card = run_tool(VELK_READ, "--json", "--today", "2026-12-23", card=sample.card_file).json()
        self.assert_valid("card", card, "the unchanged card")
        for name, change in CHANGES:
            with self.subTest(name):
                changed = copy.deepcopy(card)
                change(changed)
                self.assertNotEqual(schema.problems("card", changed), [], name)


if __name__ == "__main__":
    unittest.main()
