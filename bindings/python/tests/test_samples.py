"""The four sample cards through the simulated reader: what the binding
reads is what velk-read prints and writes."""

import datetime
import json

import pytest

import velkdecompose as velk
from conftest import SAMPLE_CARDS, VELK_READ, run_tool, save_json

D = datetime.date
TODAY = D(2026, 12, 23)
# card file: kind, birth date, validity start, validity end
EXPECTED = {
    "resident-id": (velk.CardKind.RESIDENT_ID, D(1985, 6, 14), D(2018, 8, 15), D(2038, 8, 15)),
    "residence-permit": (velk.CardKind.RESIDENCE_PERMIT, D(1992, 4, 18), D(2022, 3, 1),
                         D(2027, 3, 1)),
    "permanent-residence": (velk.CardKind.PERMANENT_RESIDENCE, D(1986, 5, 22), D(2016, 3, 1),
                            D(2026, 3, 1)),
    # Birth date from the card number, validity from the second text block.
    "permanent-residence-v2": (velk.CardKind.PERMANENT_RESIDENCE_V2, D(1985, 7, 12),
                               D(2023, 6, 15), D(2033, 6, 15)),
}


def test_every_sample_card_is_covered():
    assert sorted(p.stem for p in SAMPLE_CARDS) == sorted(EXPECTED)


@pytest.fixture(params=SAMPLE_CARDS, ids=lambda path: path.stem)
def sample(request, sim, tmp_path):
    """A sample card on the simulated reader, and what velk-read makes of it."""
    path = request.param
    sim.load_card_file(path)
    env = {"MOXSIM_CARD": str(path)}
    photo, fingerprint = tmp_path / "photo.bmp", tmp_path / "fingerprint.bin"
    printed = run_tool([VELK_READ, "--json", "--today", TODAY.isoformat(), "--mode", "1",
                        "--photo", photo, "--fingerprint", fingerprint], env).stdout
    return path.stem, printed, photo.read_bytes(), fingerprint.read_bytes()


def read_card(mode):
    with velk.Reader() as reader:
        assert reader.find_card()
        return reader.read(mode)


def test_read_equals_velk_read(sample):
    name, text, photo, fingerprint = sample
    printed = json.loads(text)
    card = read_card(mode=1)
    assert card.as_dict(TODAY) == printed
    assert card.to_json(TODAY) + "\n" == text  # to the character
    save_json(name, card.as_dict(TODAY))
    assert dict(card.fields) == printed["fields"]
    assert card.photo == photo
    assert card.photo[:2] == b"BM" and len(card.photo) == velk.PHOTO_BMP_SIZE
    assert card.fingerprint == fingerprint and card.fingerprint


def test_kind_dates_and_text_fields(sample):
    name, text, _, _ = sample
    printed = json.loads(text)
    card = read_card(mode=0)
    kind, birth, start, end = EXPECTED[name]
    assert card.kind is kind and card.kind.key == name
    assert (card.birth_date, card.valid_from, card.valid_until) == (birth, start, end)
    assert not card.long_term
    assert card.gender in ("男", "女")
    assert card.ethnic_group == ("汉" if kind is velk.CardKind.RESIDENT_ID else None)
    assert card.fingerprint is None  # mode 0 reads none
    name_key = "chinese_name" if kind is velk.CardKind.PERMANENT_RESIDENCE else "name"
    number_key = "card_number" if name.startswith("permanent") else "id_number"
    assert (card.name, card.number) == (printed["fields"][name_key], printed["fields"][number_key])
    assert card.name and card.number
    for key, text in printed["fields"].items():
        assert card[key] == text


def test_decoding_the_raw_block_gives_the_card_read(sample, sim):
    text = sim.raw_text_block()
    card = read_card(mode=0)
    decoded = velk.decode(text)
    assert (decoded.kind, decoded.fields, decoded.record) == (card.kind, card.fields, card.record)
    assert decoded.photo == b"" and decoded.fingerprint is None
