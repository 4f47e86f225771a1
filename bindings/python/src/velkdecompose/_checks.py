"""The card checks of the tools, advisory: does the number's check character
hold, do birth date and gender agree with the number, does the number name
a real region, is the card valid today. Results and reasons are the tools'
word for word, so that a card's JSON is the one ``velk-read --json`` prints.
"""

from __future__ import annotations

import datetime
import enum
from typing import Dict, Mapping, NamedTuple, Optional

from ._countries import COUNTRIES
from ._layout import CardKind

LONG_TERM = "长期"
"""The end date of a resident identity card that never expires, as the card writes it."""

Date = datetime.date
Fields = Mapping[str, str]
Params = Mapping[str, object]

_PROVINCES = {
    11: "北京市", 12: "天津市", 13: "河北省", 14: "山西省", 15: "内蒙古自治区",
    21: "辽宁省", 22: "吉林省", 23: "黑龙江省",
    31: "上海市", 32: "江苏省", 33: "浙江省", 34: "安徽省", 35: "福建省", 36: "江西省",
    37: "山东省",
    41: "河南省", 42: "湖北省", 43: "湖南省", 44: "广东省", 45: "广西壮族自治区", 46: "海南省",
    50: "重庆市", 51: "四川省", 52: "贵州省", 53: "云南省", 54: "西藏自治区",
    61: "陕西省", 62: "甘肃省", 63: "青海省", 64: "宁夏回族自治区", 65: "新疆维吾尔自治区",
}
# Residence permits of Hong Kong, Macao and Taiwan residents.
_PERMIT_REGIONS = (("810000", "Hong Kong", "region_hong_kong"), ("820000", "Macao", "region_macao"),
                   ("830000", "Taiwan", "region_taiwan"))
_MOD11_WEIGHTS = (7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2)
_LONG_NUMBER, _SHORT_NUMBER = 18, 15

CHECKS = ("number_check", "previous_number_check", "birth_date", "gender", "region",
          "validity")
"""Every check's key, in the order the tools list them."""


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


class CardDate(NamedTuple):
    """A date of the card: its text on the card and the date it names
    (None for long-term and for text that is no date)."""

    text: str
    """The date as the card writes it."""
    date: Optional[Date]
    """The day it names; None for long-term and for text that is no date."""
    long_term: bool
    """Whether it is the end date ``"长期"`` of a resident identity card."""


def parse_card_date(text: str) -> Optional[Date]:
    """A real date written as the card writes it, ``"YYYYMMDD"``; None for anything else."""
    if len(text) != 8 or not all(_is_digit(ch) for ch in text):
        return None
    try:
        return Date(int(text[:4]), int(text[4:6]), int(text[6:]))
    except ValueError:
        return None


def _card_date(text: str, long_term_allowed: bool) -> CardDate:
    return CardDate(text, parse_card_date(text), long_term_allowed and text == LONG_TERM)


def _number_birth_digits(number: str) -> str:
    return number[6:14] if len(number) >= 14 else ""


def card_dates(kind: CardKind, fields: Fields) -> Dict[str, CardDate]:
    """Birth date, validity start and end of a card, in that order.

    The second permanent-residence layout has no date fields of its own:
    its birth date is the one its number holds, and its validity dates open
    its second text block. Only a resident identity card may be long-term.
    """
    if kind is CardKind.PERMANENT_RESIDENCE_V2:
        block = fields.get("block2", "")
        return {"birth_date": _card_date(_number_birth_digits(fields.get("card_number", "")),
                                         False),
                "valid_from": _card_date(block[:8], False),
                "valid_until": _card_date(block[8:16], False)}
    return {"birth_date": _card_date(fields.get("birth_date", ""), False),
            "valid_from": _card_date(fields.get("valid_from", ""), False),
            "valid_until": _card_date(fields.get("valid_until", ""),
                                      kind is CardKind.RESIDENT_ID)}


def _plural(count: int, unit: str) -> str:
    return f"{count} {unit}{'' if count == 1 else 's'}"


def _no_date(field: str, text: str, what: str) -> CheckResult:
    if not text:
        return _failed("date_missing", f"no {what} on the card", field=field)
    return _failed("date_invalid", f"{what} '{text}' is no date YYYYMMDD", field=field, text=text)


def _validity_fault(start: CardDate, end: CardDate) -> Optional[CheckResult]:
    if start.date is None:
        return _no_date("valid_from", start.text, "valid from")
    if end.date is None and not end.long_term:
        if end.text == LONG_TERM:
            return _failed("long_term_not_allowed",
                           "long-term (长期) ends only a resident identity card")
        return _no_date("valid_until", end.text, "valid until")
    if end.date is not None and start.date > end.date:
        return _failed("validity_dates_reversed",
                       f"valid from {start.date.isoformat()} is after valid until "
                       f"{end.date.isoformat()}",
                       **{"from": start.date.isoformat()}, until=end.date.isoformat())
    return None


def card_validity(kind: CardKind, fields: Fields, today: Date) -> Validity:
    """Where ``today`` falls in the card's validity."""
    dates = card_dates(kind, fields)
    start, end = dates["valid_from"], dates["valid_until"]
    if _validity_fault(start, end) is not None or start.date is None:
        return Validity(ValidityState.UNKNOWN, None)
    if today < start.date:
        return Validity(ValidityState.NOT_YET_VALID, (start.date - today).days)
    if end.date is None:  # long-term
        return Validity(ValidityState.VALID, None)
    if today > end.date:
        return Validity(ValidityState.EXPIRED, (today - end.date).days)
    return Validity(ValidityState.VALID, (end.date - today).days)


def _result(outcome: CheckOutcome, code: str, reason: str, params: Params) -> CheckResult:
    return CheckResult(outcome, reason, code, dict(params))


def _ok(code: str, reason: str, /, **params: object) -> CheckResult:
    return _result(CheckOutcome.OK, code, reason, params)


def _failed(code: str, reason: str, /, **params: object) -> CheckResult:
    return _result(CheckOutcome.FAILED, code, reason, params)


def _not_applicable(code: str, reason: str, /, **params: object) -> CheckResult:
    return _result(CheckOutcome.NOT_APPLICABLE, code, reason, params)


def _number_of(kind: CardKind, fields: Fields) -> str:
    holds_id_number = kind in (CardKind.RESIDENT_ID, CardKind.RESIDENCE_PERMIT)
    return fields.get("id_number" if holds_id_number else "card_number", "")


def _has_long_number(kind: CardKind) -> bool:
    return kind is not CardKind.PERMANENT_RESIDENCE


def _is_capital(ch: str) -> bool:
    return "A" <= ch <= "Z"


def _is_digit(ch: str) -> bool:
    return "0" <= ch <= "9"


def _mod11_check_character(number: str) -> str:
    total = sum(int(ch) * weight for ch, weight in zip(number, _MOD11_WEIGHTS))
    check = (12 - total % 11) % 11
    return "X" if check == 10 else str(check)


def _check_digit_731(number: str) -> str:
    total = 0
    for i, ch in enumerate(number[:14]):
        value = int(ch) if _is_digit(ch) else ord(ch) - ord("A") + 10
        total += value * (7, 3, 1)[i % 3]
    return str(total % 10)


def _wrong_length(number: str, length: int) -> Optional[CheckResult]:
    if not number:
        return _failed("number_missing", "no number on the card")
    if len(number) != length:
        return _failed("number_length",
                       f"the number has {_plural(len(number), 'character')}, not {length}",
                       length=len(number), expected=length)
    return None


def _mismatch(code: str, found: str, expected: str, what: str) -> CheckResult:
    return _failed(code, f"{what} is '{found}', the number's characters give '{expected}'",
                   found=found, expected=expected)


def _check_long_number(number: str) -> CheckResult:
    fault = _wrong_length(number, _LONG_NUMBER)
    if fault is not None:
        return fault
    for i, ch in enumerate(number[:17]):
        if not _is_digit(ch):
            return _failed("number_not_digit", f"character {i + 1} is '{ch}', not a digit",
                           position=i + 1, character=ch)
    expected, found = _mod11_check_character(number), number[17]
    if found == expected:
        return _ok("check_character_ok", f"check character '{found}'", character=found)
    if found == "x" and expected == "X":
        return _failed("check_character_lowercase_x",
                       "check character is a lower-case 'x'; it must be 'X'")
    return _mismatch("check_character_mismatch", found, expected, "check character")


def _check_short_number(number: str) -> CheckResult:
    fault = _wrong_length(number, _SHORT_NUMBER)
    if fault is not None:
        return fault
    for i, ch in enumerate(number[:14]):
        if not (_is_digit(ch) or _is_capital(ch)):
            return _failed("number_not_digit_or_capital",
                           f"character {i + 1} is '{ch}', neither a digit nor a capital letter",
                           position=i + 1, character=ch)
    expected, found = _check_digit_731(number), number[14]
    if found == expected:
        return _ok("check_digit_ok", f"check digit '{found}'", digit=found)
    return _mismatch("check_digit_mismatch", found, expected, "check digit")


def _check_number(kind: CardKind, fields: Fields) -> CheckResult:
    number = _number_of(kind, fields)
    return _check_long_number(number) if _has_long_number(kind) else _check_short_number(number)


def _check_previous_number(kind: CardKind, fields: Fields) -> CheckResult:
    if kind is not CardKind.PERMANENT_RESIDENCE_V2:
        return _not_applicable("not_applicable",
                               "only the second permanent-residence layout has one")
    number = fields.get("previous_number", "")
    if not number:
        return _not_applicable("no_previous_number", "the card has no previous number")
    return _check_short_number(number)


def _check_birth_date(kind: CardKind, fields: Fields, today: Date) -> CheckResult:
    number = _number_of(kind, fields)
    from_number = kind is CardKind.PERMANENT_RESIDENCE_V2
    text = _number_birth_digits(number) if from_number else fields.get("birth_date", "")
    date = parse_card_date(text)
    if date is None:
        if from_number and len(number) < 14:
            return _failed("number_too_short", "the number is too short to hold a birth date")
        if from_number:
            return _failed("number_birth_date_invalid",
                           f"the number's birth date '{text}' is no date YYYYMMDD", text=text)
        return _no_date("birth_date", text, "birth date")
    if date > today:
        return _failed("birth_date_in_future",
                       f"{date.isoformat()} is after today, {today.isoformat()}",
                       date=date.isoformat(), today=today.isoformat())
    if from_number:
        return _ok("birth_date_from_number", f"{date.isoformat()}, from the card number",
                   date=date.isoformat())
    if not _has_long_number(kind):
        return _ok("birth_date_ok", date.isoformat(), date=date.isoformat())
    if len(number) < 14:
        return _failed("number_too_short", "the number is too short to hold the birth date")
    in_number = _number_birth_digits(number)
    if in_number != text:
        return _failed("birth_date_mismatch", f"the number holds '{in_number}', the card {text}",
                       in_number=in_number, on_card=text)
    return _ok("birth_date_matches_number", f"{date.isoformat()}, as in the number",
               date=date.isoformat())


def _check_gender(kind: CardKind, fields: Fields) -> CheckResult:
    if not _has_long_number(kind):
        return _not_applicable("not_applicable", "a 15-character card number holds no gender")
    gender = fields.get("gender", "")
    male = gender == "男"
    if not male and gender != "女":
        return _not_applicable("gender_not_compared", f"gender '{gender}' is not compared",
                               gender=gender)
    number = _number_of(kind, fields)
    if len(number) < 17:
        return _failed("number_too_short", "the number is too short to hold the gender digit")
    digit = number[16]
    if not _is_digit(digit):
        return _failed("number_not_digit", f"character 17 is '{digit}', not a digit",
                       position=17, character=digit)
    odd = int(digit) % 2 == 1
    found = f"digit 17 is {digit}" + (" (odd, male)" if odd else " (even, female)")
    number_gender = "male" if odd else "female"
    if odd != male:
        return _failed("gender_mismatch", f"{found}, the card says {gender}", digit=digit,
                       number_gender=number_gender, card_gender="male" if male else "female")
    return _ok("gender_matches", found, digit=digit, gender=number_gender)


def _province(code: str) -> Optional[str]:
    if len(code) != 2 or not all(_is_digit(ch) for ch in code):
        return None
    return _PROVINCES.get(int(code))


def _unknown_province(code: str) -> CheckResult:
    return _failed("region_unknown_province", f"'{code}' is no province-level code", code=code)


def _check_resident_region(number: str) -> CheckResult:
    code = number[:2]
    province = _province(code)
    if province is None:
        return _unknown_province(code)
    return _ok("region_province", f"{code} {province}", code=code, province=province)


def _check_permit_region(number: str) -> CheckResult:
    for prefix, name, code in _PERMIT_REGIONS:
        if number[:6] == prefix:
            return _ok(code, f"{prefix}, residents of {name}", code=prefix)
    return _failed("region_not_permit",
                   f"the number starts with '{number[:6]}', not 810000, 820000 or 830000",
                   prefix=number[:6])


def _check_foreigner_region(number: str, nationality: str) -> CheckResult:
    if not number:
        return _failed("number_missing", "no number on the card")
    if number[0] != "9":
        return _failed("region_not_foreigner", f"the number starts with '{number[0]}', not '9'",
                       character=number[0])
    code = number[1:3]
    province = _province(code)
    if province is None:
        return _unknown_province(code)
    country = COUNTRIES.get(nationality)
    if country is None:
        return _failed("nationality_unknown",
                       f"nationality '{nationality}' is no ISO 3166-1 country code",
                       nationality=nationality)
    numeric = f"{country[0]:03d}"
    country_text = f"{numeric} {country[1]} ({nationality})"
    if number[3:6] != numeric:
        return _failed("nationality_mismatch",
                       f"characters 4-6 are '{number[3:6]}', the nationality is {country_text}",
                       in_number=number[3:6], country_numeric=numeric, nationality=nationality)
    return _ok("region_foreigner", f"{code} {province}; {country_text}", province_code=code,
               province=province, country_numeric=numeric, nationality=nationality)


def _check_region(kind: CardKind, fields: Fields) -> CheckResult:
    number = _number_of(kind, fields)
    if kind is CardKind.RESIDENT_ID:
        return _check_resident_region(number)
    if kind is CardKind.RESIDENCE_PERMIT:
        return _check_permit_region(number)
    if kind is CardKind.PERMANENT_RESIDENCE_V2:
        return _check_foreigner_region(number, fields.get("code", ""))
    return _not_applicable("not_applicable", "the first layout's card number has no region code")


def _check_validity(kind: CardKind, fields: Fields, today: Date) -> CheckResult:
    dates = card_dates(kind, fields)
    start, end = dates["valid_from"], dates["valid_until"]
    fault = _validity_fault(start, end)
    if fault is not None or start.date is None:
        return fault or _failed("date_missing", "no valid from on the card", field="valid_from")
    validity = card_validity(kind, fields, today)
    days = validity.days or 0
    if validity.state is ValidityState.NOT_YET_VALID:
        return _failed("not_yet_valid", f"not yet valid: valid from {start.date.isoformat()}, "
                       f"in {_plural(days, 'day')}", **{"from": start.date.isoformat()},
                       days=days)
    if end.date is None:
        return _ok("valid_long_term", f"valid since {start.date.isoformat()}, long-term",
                   **{"from": start.date.isoformat()})
    if validity.state is ValidityState.EXPIRED:
        return _failed("expired", f"expired on {end.date.isoformat()}, {_plural(days, 'day')} ago",
                       until=end.date.isoformat(), days=days)
    return _ok("valid", f"valid until {end.date.isoformat()}, {_plural(days, 'day')} left",
               until=end.date.isoformat(), days=days)


def check_card(kind: CardKind, fields: Fields, today: Date) -> Dict[str, CheckResult]:
    """Every check of :data:`CHECKS`, in that order, on ``today``."""
    return {
        "number_check": _check_number(kind, fields),
        "previous_number_check": _check_previous_number(kind, fields),
        "birth_date": _check_birth_date(kind, fields, today),
        "gender": _check_gender(kind, fields),
        "region": _check_region(kind, fields),
        "validity": _check_validity(kind, fields, today),
    }


def validity_json(validity: Validity) -> Dict[str, object]:
    """The ``"validity"`` object of ``velk-read --json``."""
    days_key = {ValidityState.VALID: "days_left", ValidityState.EXPIRED: "days_past",
                ValidityState.NOT_YET_VALID: "days_until_start"}.get(validity.state)
    json: Dict[str, object] = {"state": validity.state.value}
    if days_key is not None:
        json[days_key] = validity.days
    return json

