"""What the card core says of a card, as Python types: the checks' results,
the validity on a day and the verdict. The rules themselves are the core's
(VelkCard.h), the same for the tools, velk-serve and every binding."""

from __future__ import annotations

import enum
from typing import Mapping, NamedTuple, Optional

LONG_TERM = "长期"
"""The end date of a resident identity card that never expires, as the card writes it."""

CHECKS = ("number_check", "previous_number_check", "birth_date", "gender", "region",
          "validity")
"""Every check's key, in the order the tools list them (the core's order)."""

LANGUAGES = {"en": 0, "zh-CN": 1}
"""The languages of labels and names: English and simplified Chinese."""


def language_number(language: str) -> int:
    """The core's number of a language of LANGUAGES; ValueError for another."""
    try:
        return LANGUAGES[language]
    except KeyError:
        raise ValueError(f"no labels in {language!r}: {', '.join(LANGUAGES)}") from None


class CheckOutcome(str, enum.Enum):
    """The result of one check; equal to its JSON text (``"ok"``, ...)."""

    OK = "ok"
    """The check holds."""
    FAILED = "failed"
    """The check does not hold; the reason says why."""
    NOT_APPLICABLE = "not_applicable"
    """The check has nothing to judge on this card."""


class CheckResult(NamedTuple):
    """One check of a card: its outcome, the reason in plain English, and
    the same as a stable code with its params for wording it in any
    language (tests/data/check_codes.json lists every code)."""

    outcome: CheckOutcome
    """Whether the check holds."""
    reason: str
    """Why, in the tools' words: what was found, or what is wrong."""
    code: str = ""
    """What was found, language-neutral: ``"check_character_ok"``, ``"expired"``, ..."""
    params: Mapping[str, object] = {}
    """The code's params: texts, counts and dates as ``YYYY-MM-DD``."""


class ValidityState(str, enum.Enum):
    """Where today falls in a card's validity; equal to its JSON text."""

    VALID = "valid"
    """Between the first and last valid day, or long-term and started."""
    EXPIRED = "expired"
    """After the last valid day."""
    NOT_YET_VALID = "not_yet_valid"
    """Before the first valid day."""
    UNKNOWN = "unknown"
    """The card's validity dates are missing, no dates or out of order."""


# The core's numbers of the states (VELK_CARD_VALIDITY_UNKNOWN, ...).
VALIDITY_STATES = (ValidityState.UNKNOWN, ValidityState.VALID, ValidityState.EXPIRED,
                   ValidityState.NOT_YET_VALID)


class Validity(NamedTuple):
    """A card's validity on a day: the state and a count of days.

    ``days`` is the days left (0 on the last valid day; None for a
    long-term card) when valid, the days past the end when expired, the
    days until the start when not yet valid, None when unknown.
    """

    state: ValidityState
    """Where the day falls."""
    days: Optional[int]
    """Days left, past or until the start, as the state says; None if none."""


class Verdict(str, enum.Enum):
    """The card on a day in one word; equal to its key."""

    VALID = "valid"
    """Valid on the day, and every check holds."""
    EXPIRED = "expired"
    """The validity's end has passed."""
    NOT_YET_VALID = "not_yet_valid"
    """The validity has not begun."""
    CHECKS_FAILED = "checks_failed"
    """Within its validity, but a check failed."""
    UNKNOWN = "unknown"
    """The validity cannot be told."""


# The core's numbers of the verdicts (VELK_CARD_VERDICT_VALID, ...).
VERDICTS = (Verdict.VALID, Verdict.EXPIRED, Verdict.NOT_YET_VALID, Verdict.CHECKS_FAILED,
            Verdict.UNKNOWN)
