"""The answers of POST /v1/read against their written contract,
docs/schema/serve-read.schema.json: each sample card with each photo
choice, the fingerprint data and masked, and the failures."""

import importlib.util
from pathlib import Path

import pytest

from serve_harness import SAMPLE_CARDS

ROOT = Path(__file__).resolve().parents[2]
_spec = importlib.util.spec_from_file_location("validate", ROOT / "docs" / "schema" / "validate.py")
schema = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(schema)

ALLOWED = "http://localhost:8000"


@pytest.mark.parametrize("name", SAMPLE_CARDS)
def test_each_sample_card_in_each_photo_choice(service, name):
    service.control(card_file_name=name)
    for request in ({"photo": "png"}, {"photo": "bmp", "fingerprint": True}, {"photo": "none"},
                    {"photo": "none", "mask": True}):
        answer = service.read({"wait_ms": 1000, **request}, headers={"Origin": ALLOWED})
        assert answer.status == 200, answer.body
        assert schema.problems("serve-read", answer.json()) == [], request


def test_failures_are_described(service):
    service.control(card="absent")
    answers = [
        service.read({"wait_ms": 0, "photo": "none"}),  # no card
        service.read({"photo": "gif"}),  # a bad request
        service.read({}, headers={"Origin": "http://elsewhere.example"}),  # origin refused
    ]
    assert [a.status for a in answers] == [504, 400, 403]
    for answer in answers:
        assert schema.problems("serve-read", answer.json()) == [], answer.body


def test_an_answer_with_an_undescribed_key_is_refused(service):
    service.control(card_file_name="resident-id")
    card = service.read({"wait_ms": 1000, "photo": "none"}).json()
    assert schema.problems("serve-read", card) == []
    assert schema.problems("serve-read", dict(card, receipt="r-1")) != []
    assert schema.problems("serve-read", dict(card, photo="http://elsewhere.example/p.png")) != []
    failure = service.read({"photo": "gif"}).json()
    assert schema.problems("serve-read", dict(failure, hint="x")) != []
