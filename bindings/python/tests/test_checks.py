"""The card checks against the table of cases every interface shares, and
against velk-read on the sample cards on days around their validity."""

import datetime
import json
import struct
from pathlib import Path

import pytest

import velkdecompose as velk
from conftest import SAMPLE_CARDS, VELK_DECODE, VELK_READ, build_text_block, run_tool, save_json

CASES_FILE = Path(__file__).resolve().parents[3] / "tests" / "data" / "card_checks.json"
TABLE = json.loads(CASES_FILE.read_text(encoding="utf-8"))


def record_of(card_fields, kind_key, fields):
    """A decoded record of the kind with the field texts given, the rest zero."""
    kind = next(k for k in card_fields["kinds"] if k["key"] == kind_key)
    record = bytearray(card_fields["record_size"])
    record[0:4] = struct.pack("<i", kind["kind"])
    for key, text in fields.items():
        field = next(f for f in kind["fields"] if f["key"] == key and f["record_size"])
        raw = text.encode("utf-16-le")
        assert len(raw) <= field["record_size"], (key, text)
        record[field["record_offset"]:field["record_offset"] + len(raw)] = raw
    return bytes(record)


def test_the_binding_runs_every_check_of_the_table():
    assert velk.CHECKS == tuple(TABLE["checks"])


@pytest.mark.parametrize("case", TABLE["cases"], ids=[c["name"] for c in TABLE["cases"]])
def test_shared_check_case(card_fields, case):
    card = velk.Card.from_record(record_of(card_fields, case["kind"], case["fields"]))
    today = datetime.date.fromisoformat(case["today"])
    checks = card.checks(today)
    assert list(checks) == TABLE["checks"]
    for key, expected in case["expect"].items():
        assert checks[key].outcome == expected["result"], (key, checks[key])
        assert (checks[key].code, checks[key].params) == (expected["code"], expected["params"]), (
            key, checks[key])
        for text in expected.get("reason_contains", []):
            assert text in checks[key].reason, (key, checks[key])
    as_json = card.as_dict(today)
    save_json("check-" + "".join(ch if ch.isalnum() else "-" for ch in case["name"]), as_json)
    if "validity" in case:
        assert as_json["validity"] == case["validity"]
    if "dates" in case:
        assert as_json["dates"] == case["dates"]
        assert card.dates == {k: v and datetime.date.fromisoformat(v)
                              for k, v in case["dates"].items()}


@pytest.mark.parametrize("path", SAMPLE_CARDS, ids=lambda path: path.stem)
@pytest.mark.parametrize("today", ["2000-01-01", "2026-03-01", "2026-03-02", "2026-12-23",
                                   "2040-01-01"])
def test_card_json_equals_velk_read_on_any_day(sim, path, today):
    sim.load_card_file(path)
    with velk.Reader() as reader:
        assert reader.find_card()
        card = reader.read()
    printed = run_tool([VELK_READ, "--json", "--today", today], {"MOXSIM_CARD": str(path)})
    assert card.to_json(datetime.date.fromisoformat(today)) + "\n" == printed.stdout


def test_permanent_residence_sample_has_expired_by_the_end_of_2026(sim):
    sim.load_card_file(next(p for p in SAMPLE_CARDS if p.stem == "permanent-residence"))
    with velk.Reader() as reader:
        assert reader.find_card()
        card = reader.read()
    validity = card.validity(datetime.date(2026, 12, 23))
    assert validity == (velk.ValidityState.EXPIRED, 297)
    assert card.checks(datetime.date(2026, 12, 23))["validity"] == (
        velk.CheckOutcome.FAILED, "expired on 2026-03-01, 297 days ago", "expired",
        {"until": "2026-03-01", "days": 297})


def test_today_defaults_to_this_computers_date(card_fields):
    card = velk.Card.from_record(record_of(card_fields, "resident-id", {
        "gender": "男", "valid_from": "20150601", "valid_until": "长期"}))
    assert card.as_dict()["today"] == datetime.date.today().isoformat()
    assert card.validity() == (velk.ValidityState.VALID, None)
    assert card.long_term and card.valid_until is None


def test_country_table_is_the_iso_codes_one():
    source = Path("/usr/share/iso-codes/json/iso_3166-1.json")
    countries = json.loads(source.read_text(encoding="utf-8"))["3166-1"]
    from velkdecompose._countries import COUNTRIES
    assert COUNTRIES == {c["alpha_3"]: (int(c["numeric"]), c["name"]) for c in countries}, (
        "run bindings/python/make_countries.py")


GENDER_CODES = {"未知": "0", "男": "1", "女": "2", "未说明": "9"}
NATION_CODES = {"汉": "01"}
# Cases whose record a text block can produce: kinds whose fields are all
# copies of the text (the second layout's previous number is rebuilt).
BLOCK_CASES = [c for c in TABLE["cases"] if c["kind"] != "permanent-residence-v2"]


@pytest.mark.parametrize("case", BLOCK_CASES, ids=[c["name"] for c in BLOCK_CASES])
def test_shared_case_as_a_text_block_gives_velk_decodes_json(card_fields, tmp_path, case):
    codes = dict(case["fields"])
    codes["gender"] = GENDER_CODES[codes["gender"]]
    if "nation" in codes:
        codes["nation"] = NATION_CODES[codes["nation"]]
    block = build_text_block(card_fields, case["kind"], **codes)
    path = tmp_path / "block.bin"
    path.write_bytes(block)
    printed = run_tool([VELK_DECODE, "--json", "--today", case["today"], path]).stdout
    today = datetime.date.fromisoformat(case["today"])
    card = velk.decode(block)
    def given(fields):
        return {key: text for key, text in fields.items() if text}
    assert given(card.fields) == given(case["fields"])
    assert card.as_dict(today) == json.loads(printed)
    assert card.to_json(today) + "\n" == printed
