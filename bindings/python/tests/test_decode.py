"""decode() of text blocks built here: the record, its text, its failures,
all as velk-decode has them."""

import datetime
import json

import pytest

import velkdecompose as velk
from conftest import VELK_DECODE, build_text_block, run_tool

RESIDENT = dict(name="张伟", gender="1", nation="01", birth_date="19900307",
                valid_from="20150601", valid_until="20350601")


def decode_with_tool(tmp_path, block, *options):
    path = tmp_path / "block.bin"
    path.write_bytes(block)
    return run_tool([VELK_DECODE, *options, path], check=False)


@pytest.mark.parametrize("kind_key, values, status", [
    ("resident-id", dict(RESIDENT, gender="7"), velk.ERR_GENDER),
    ("resident-id", dict(RESIDENT, gender="A"), velk.ERR_GENDER),
    ("resident-id", dict(RESIDENT, nation="57"), velk.ERR_NATION),
    ("resident-id", dict(RESIDENT, nation="00"), velk.ERR_NATION),
    ("permanent-residence", dict(gender="4"), velk.ERR_GENDER),
    ("permanent-residence-v2", dict(gender="1", card_number="912345678ABCDEFGH0",
                                    code="usa", link="XY7"), velk.ERR_PREVIOUS_NUMBER),
    ("permanent-residence-v2", dict(gender="1", card_number="912345678ABCDEFGH0",
                                    code="USA", link="  1"), velk.ERR_PREVIOUS_NUMBER),
], ids=["gender-7", "gender-A", "nation-57", "nation-00", "pr-gender-4", "v2-lower-code",
        "v2-partly-blank-link"])
def test_refused_block_is_velk_error_as_velk_decode_reports_it(card_fields, tmp_path,
                                                               kind_key, values, status):
    block = build_text_block(card_fields, kind_key, **values)
    with pytest.raises(velk.VelkError) as caught:
        velk.decode(block)
    error = caught.value
    assert (error.status, error.step, error.meaning) == (
        status, "decoding the text block", velk.status_text(status))
    tool = decode_with_tool(tmp_path, block)
    assert tool.returncode == 4
    assert tool.stderr.strip() == f"velk-decode: {error}"


@pytest.mark.parametrize("kind_key, values", [
    ("resident-id", RESIDENT),
    ("resident-id", dict(RESIDENT, gender="3", nation="29")),  # names filling the field
    ("residence-permit", dict(name="陈家明", gender="9", pass_number="H12345678")),
    ("permanent-residence", dict(latin_name="MUELLER, JOHANNA", gender="2")),
    ("permanent-residence-v2", dict(gender="1", card_number="912345678ABCDEFGH0",
                                    code="USA", link="XY7")),
    ("permanent-residence-v2", dict(gender="0", card_number="9abc", link="   ")),
    # Text the JSON must escape, fill after a U+0000, surrogates the card
    # never holds as text, a character beyond ASCII with a high byte.
    ("resident-id", dict(RESIDENT, name='a"b\\c\td\x01e', address="x\x00 hidden",
                         authority="\ud800\udc00\udfff", id_number="  \u014a  ")),
], ids=["resident", "long-table-texts", "permit", "permanent", "v2", "v2-blank-link",
        "awkward-text"])
def test_decoded_card_is_what_velk_decode_prints(card_fields, tmp_path, kind_key, values):
    block = build_text_block(card_fields, kind_key, **values)
    card = velk.decode(block)
    text = decode_with_tool(tmp_path, block, "--json", "--today", "2026-12-23").stdout
    assert card.as_dict(datetime.date(2026, 12, 23)) == json.loads(text)
    assert card.to_json(datetime.date(2026, 12, 23)) + "\n" == text
    assert card.kind.key == kind_key


def test_gender_and_ethnic_group_are_table_text(card_fields):
    card = velk.decode(build_text_block(card_fields, "resident-id",
                                        **dict(RESIDENT, gender="3", nation="29")))
    assert (card.gender, card.ethnic_group) == ("未说明", "柯尔克孜")


def test_rebuilt_previous_number(card_fields):
    card = velk.decode(build_text_block(card_fields, "permanent-residence-v2", gender="1",
                                        card_number="912345678ABCDEFGH0", code="USA",
                                        link="XY7"))
    assert card["previous_number"] == "USA12XY8ABCDE77"


def test_text_is_cut_at_u0000_and_only_trailing_spaces_go(card_fields):
    card = velk.decode(build_text_block(card_fields, "resident-id",
                                        **dict(RESIDENT, name=" 王 芳", address="甲\x00乙")))
    assert (card["name"], card["address"]) == (" 王 芳", "甲")


def test_long_term_card_has_no_end_date(card_fields):
    card = velk.decode(build_text_block(card_fields, "resident-id",
                                        **dict(RESIDENT, valid_until="长期")))
    assert card["valid_until"] == "长期"
    assert card.long_term and card.valid_until is None
    assert card.valid_from is not None


@pytest.mark.parametrize("text", ["19900230", "1990030", "1990-3-7", "        "])
def test_text_that_is_no_date_gives_none(card_fields, text):
    card = velk.decode(build_text_block(card_fields, "resident-id",
                                        **dict(RESIDENT, birth_date=text)))
    assert card.birth_date is None and not card.long_term


def test_any_bytes_like_block_decodes(card_fields):
    block = build_text_block(card_fields, "resident-id", **RESIDENT)
    expected = velk.decode(block)
    assert velk.decode(bytearray(block)) == expected
    assert velk.decode(memoryview(block)) == expected


@pytest.mark.parametrize("block, error", [
    (bytes(255), ValueError), (bytes(257), ValueError), (b"", ValueError),
    ("x" * 256, TypeError), (None, TypeError), (list(range(256)), TypeError),
])
def test_a_block_that_is_not_256_bytes_is_an_argument_error(block, error):
    with pytest.raises(error):
        velk.decode(block)


def test_card_from_a_record_of_another_size_or_kind_is_refused():
    with pytest.raises(ValueError):
        velk.Card.from_record(bytes(1071))
    with pytest.raises(ValueError):
        velk.Card.from_record((5).to_bytes(4, "little") + bytes(1068))
