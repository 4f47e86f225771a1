"""The guide's table of shapes (docs/*/integrator.md, "One shape in every
language") holds for this binding: every member it names for Python is
there, as a property where the card holds the value and a method where it
depends on a day; and both languages' tables name the same code."""

import datetime
import re
from pathlib import Path

import pytest

import velkdecompose as velk

DOCS = Path(__file__).resolve().parents[3] / "docs"
GUIDES = [DOCS / "en" / "integrator.md", DOCS / "zh-CN" / "integrator.md"]


def shapes_table(guide):
    """The table's rows under the {#shapes} heading, as lists of cells."""
    text = guide.read_text(encoding="utf-8")
    section = text[text.index("{#shapes}"):]
    section = section[:section.index("\n#")]
    rows = [line for line in section.splitlines() if line.startswith("|")]
    return [[cell.strip() for cell in row.strip("|").split("|")] for row in rows
            if not set(row) <= set("|-")]


def code_of(cell):
    return re.findall(r"`([^`]*)`", cell)


def test_both_languages_name_the_same_code():
    english, chinese = (shapes_table(guide) for guide in GUIDES)
    assert len(english) == len(chinese)
    for ours, theirs in zip(english[1:], chinese[1:]):
        assert [sorted(code_of(cell)) for cell in ours[1:]] == [sorted(code_of(cell)) for cell in theirs[1:]]


def test_every_python_member_of_the_table_is_there_in_its_shape():
    rows = shapes_table(GUIDES[0])
    column = rows[0].index("Python")
    card = velk.Card.from_fields(velk.CardKind.RESIDENT_ID, {"valid_until": "长期"})
    day = datetime.date(2026, 12, 23)
    named = set()
    for row in rows[1:]:
        for code in code_of(row[column]):
            for name, call in re.findall(r"\bcard\.(\w+)(\()?", code):
                named.add(name)
                assert hasattr(card, name), name
                is_method = callable(getattr(type(card), name, None))
                assert is_method == bool(call), f"{name}: the table and the binding disagree"
                # What depends on a day takes the day.
                if name in {"validity", "checks", "verdict", "to_json", "as_dict"}:
                    getattr(card, name)(day)
            for function in re.findall(r"^(\w+)\(", code):
                assert callable(getattr(velk, function)), function
    assert {"validity", "checks", "verdict", "label", "fields", "dates", "long_term"} <= named
