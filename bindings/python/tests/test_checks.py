"""The card core through the binding: the checks against the table of
cases every interface shares (tests/data/card_checks.json, their codes
against check_codes.json), masking and cut-down answers against
card_masks.json, and the card's JSON against velk-read on the sample cards
on days around their validity."""

import datetime
import json
from pathlib import Path

import pytest

import velkdecompose as velk
from conftest import SAMPLE_CARDS, VELK_DECODE, VELK_READ, build_text_block, run_tool, save_json

DATA = Path(__file__).resolve().parents[3] / "tests" / "data"
TABLE = json.loads((DATA / "card_checks.json").read_text(encoding="utf-8"))
CODES = json.loads((DATA / "check_codes.json").read_text(encoding="utf-8"))["codes"]
MASKS = json.loads((DATA / "card_masks.json").read_text(encoding="utf-8"))
KINDS = {kind.key: kind for kind in velk.CardKind}
PARAM_TYPES = {"string": str, "integer": int, "date": str}


def card_of(kind_key, fields):
    return velk.Card.from_fields(KINDS[kind_key], fields)


def test_the_binding_runs_every_check_of_the_table():
    assert velk.CHECKS == tuple(TABLE["checks"])


def test_a_table_card_with_a_field_its_kind_has_not_is_refused():
    with pytest.raises(ValueError, match="pass_number"):
        card_of("resident-id", {"pass_number": "H12345678"})
    with pytest.raises(ValueError, match="name"):
        card_of("resident-id", {"name": "长" * 16})


def assert_code_as_listed(key, check):
    """The code is one of check_codes.json's, for this check and result,
    with exactly its params, each of its type."""
    listed = CODES[check.code]
    assert key in listed["checks"] and check.outcome.value in listed["results"], (key, check)
    assert set(check.params) == set(listed["params"]), (key, check)
    for name, value in check.params.items():
        assert isinstance(value, PARAM_TYPES[listed["params"][name]["type"]]), (key, name, value)


@pytest.mark.parametrize("case", TABLE["cases"], ids=[c["name"] for c in TABLE["cases"]])
def test_shared_check_case(case):
    card = card_of(case["kind"], case["fields"])
    today = datetime.date.fromisoformat(case["today"])
    checks = card.checks(today)
    assert list(checks) == TABLE["checks"]
    for key, check in checks.items():
        assert_code_as_listed(key, check)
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
        assert card.validity(today) == velk.Validity(
            velk.ValidityState(case["validity"]["state"]),
            next((v for k, v in case["validity"].items() if k.startswith("days")), None))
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


def test_today_defaults_to_this_computers_date():
    card = card_of("resident-id", {"gender": "男", "valid_from": "20150601",
                                   "valid_until": "长期"})
    # The day is read on either side of the call, so that midnight between
    # them cannot fail the test.
    before = datetime.date.today()
    today = card.as_dict()["today"]
    assert today in {before.isoformat(), datetime.date.today().isoformat()}
    assert card.validity() == (velk.ValidityState.VALID, None)
    assert card.long_term and card.valid_until is None


@pytest.mark.parametrize("value", MASKS["values"], ids=lambda v: f"{v['style']}-{v['value']}")
def test_masked_value(value):
    assert velk.mask_text(value["value"], value["style"]) == value["masked"]


def test_unknown_mask_style_and_items_are_refused():
    with pytest.raises(ValueError, match="no mask style"):
        velk.mask_text("王芳", "surname")
    card = card_of("resident-id", {"name": "王芳", "gender": "女"})
    with pytest.raises(ValueError, match="nmae"):
        card.as_dict(datetime.date(2026, 12, 23), items=["nmae"])
    with pytest.raises(TypeError):
        card.as_dict(datetime.date(2026, 12, 23), items="name")


def read_sample(sim, name):
    sim.load_card_file(next(p for p in SAMPLE_CARDS if p.stem == name))
    with velk.Reader() as reader:
        assert reader.find_card()
        return reader.read()


@pytest.mark.parametrize("name", sorted(MASKS["cards"]))
def test_masked_fields_of_each_sample_card(sim, name):
    card = read_sample(sim, name)
    masked = card.as_dict(datetime.date(2026, 12, 23), items=MASKS["items"], mask=True)
    assert masked["fields"] == MASKS["cards"][name]
    assert set(masked) == {"kind", "kind_key", "kind_name", "status", "status_text", "fields",
                           "today"}


@pytest.mark.parametrize("case", MASKS["answers"], ids=[c["name"] for c in MASKS["answers"]])
def test_answers_that_would_give_away_what_they_leave_out(sim, case):
    card = read_sample(sim, case["card"])
    today = datetime.date(2026, 12, 23)
    answer = card.as_dict(today, items=case["items"], mask=case["mask"])
    whole = card.as_dict(today)
    if "fields" in case:
        assert answer["fields"] == case["fields"]
    if "dates" in case:
        assert answer["dates"] == case["dates"]
    assert {key: check["code"] for key, check in answer["checks"].items()} == case["checks"]
    for key, check in answer["checks"].items():
        assert check["result"] == whole["checks"][key]["result"], key
        if check["code"] == "withheld":
            assert check["params"] == {}, key
        else:
            assert check == whole["checks"][key], key
    printed = run_tool([VELK_READ, "--json", "--today", today.isoformat(), "--fields",
                        ",".join(case["items"]), *(["--mask"] if case["mask"] else [])],
                       {"MOXSIM_CARD": str(next(p for p in SAMPLE_CARDS
                                                if p.stem == case["card"]))})
    assert card.to_json(today, items=case["items"], mask=case["mask"]) + "\n" == printed.stdout


LABELS = [("resident-id", "id_number", "公民身份号码", "Identity number"),
          ("resident-id", "name", "姓名", "Name")]


@pytest.mark.parametrize("kind_key, key, chinese, english", LABELS)
def test_labels_in_both_languages(kind_key, key, chinese, english):
    card = card_of(kind_key, {})
    assert (card.label(key), card.label(key, "en")) == (chinese, english)


def test_every_field_has_a_label_and_unknown_ones_are_refused():
    for kind in velk.CardKind:
        card = velk.Card.from_fields(kind, {})
        for key in card.fields:
            assert card.label(key) and card.label(key, "en"), (kind, key)
        assert card.kind_label("en") == kind.label
        assert card.kind_label() and card.kind_label() != kind.label
    with pytest.raises(KeyError):
        card.label("no_such_field")
    with pytest.raises(ValueError, match="zh-CN"):
        card.label("name", "fr")


VERDICTS = [("2026-12-23", velk.Verdict.VALID), ("2040-01-01", velk.Verdict.EXPIRED),
            ("2010-01-01", velk.Verdict.NOT_YET_VALID)]


@pytest.mark.parametrize("today, verdict", VERDICTS)
def test_verdict_of_the_first_case_on_days_around_its_validity(today, verdict):
    case = TABLE["cases"][0]
    assert case["name"] == "resident id, every check passes"
    card = card_of(case["kind"], case["fields"])
    assert card.verdict(datetime.date.fromisoformat(today)) is verdict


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
