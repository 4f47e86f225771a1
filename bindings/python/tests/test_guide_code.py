"""The integrator's guide's Python code for "is this card good enough", as
it stands in the English and the Chinese guide, run on the sample cards."""

import datetime
import re
from pathlib import Path

import pytest

import velkdecompose as velk
from conftest import SAMPLE_CARDS

GUIDES = [Path(__file__).resolve().parents[3] / "docs" / language / "integrator.md"
          for language in ("en", "zh-CN")]
TODAY = datetime.date(2026, 12, 23)


def good_enough_of(guide):
    code = re.search(r"```python\n(def good_enough\(.*?)```", guide.read_text(encoding="utf-8"),
                     re.S)
    assert code, f"{guide} has no good_enough in Python"
    namespace = {"velk": velk}
    exec(code[1], namespace)  # noqa: S102  the guide's own code, from this repository
    return namespace["good_enough"]


@pytest.mark.parametrize("guide", GUIDES, ids=lambda guide: guide.parent.name)
def test_good_enough_takes_a_valid_card_and_leaves_an_expired_one(sim, guide):
    good_enough = good_enough_of(guide)
    # (sample card, whether it is good enough on TODAY): the permanent
    # residence sample expired on 2026-03-01.
    for name, expected in [("resident-id", True), ("residence-permit", True),
                           ("permanent-residence", False)]:
        sim.load_card_file(next(p for p in SAMPLE_CARDS if p.stem == name))
        with velk.Reader() as reader:
            assert reader.find_card()
            assert good_enough(reader.read(), TODAY) is expected, name
