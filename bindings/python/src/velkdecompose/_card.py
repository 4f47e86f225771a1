"""The decoded card: its kind, its fields as text, and what the card core
makes of it: dates, validity, checks, labels, masking and JSON."""

from __future__ import annotations

import codecs
import ctypes
import datetime
import functools
import json
import struct
import types
from dataclasses import dataclass, field
from typing import Any, Dict, Iterable, Iterator, List, Mapping, Optional, Tuple, Union

from ._core import Core, CoreDate, CoreValidity, CoreVerdict, checked, day_number
from ._errors import OK, VelkError
from ._layout import KIND_LAYOUTS, RECORD_SIZE, TEXT_BLOCK_SIZE, CardKind
from ._library import Library, default_library
from ._results import (VALIDITY_STATES, VERDICTS, CheckOutcome, CheckResult, Validity,
                       Verdict, language_number)

BytesLike = Union[bytes, bytearray, memoryview]

_KINDS = {int(kind): kind for kind in CardKind}

# Per kind: the sub-record's byte range, and each field as a range of
# characters within it (every field starts at an even offset).
_SUB_RECORDS = {
    kind: (layout.offset, layout.offset + layout.size,
           tuple((f.key, (f.offset - layout.offset) // 2,
                  (f.offset - layout.offset + f.size) // 2) for f in layout.fields))
    for kind, layout in KIND_LAYOUTS.items()
}

_utf_16_le_decode = codecs.utf_16_le_decode


def _ucs2_text(raw: bytes) -> str:
    """UCS-2 bytes as text, one character per two bytes; a surrogate value,
    which UCS-2 text never holds, becomes U+FFFD."""
    try:
        text = _utf_16_le_decode(raw, "strict", True)[0]
        if len(text) == len(raw) // 2:  # else a surrogate pair became one character
            return text
    except UnicodeDecodeError:  # a lone surrogate
        pass
    units = struct.unpack(f"<{len(raw) // 2}H", raw)
    return "".join("\ufffd" if 0xD800 <= unit <= 0xDFFF else chr(unit) for unit in units)


def _shown(text: str) -> str:
    return text.partition("\0")[0].rstrip(" ")


def field_text(raw: bytes) -> str:
    """A field's UCS-2 bytes as the tools show them: up to the first U+0000,
    trailing spaces (the card's fill) dropped, a surrogate value as U+FFFD."""
    return _shown(_ucs2_text(raw))


@dataclass(frozen=True)
class Card:
    """One card as the library decoded it.

    ``card["name"]`` and ``card.fields`` give every field of the card's kind
    under the keys of ``velk-read --json``, as text with the card's trailing
    fill removed; gender and ethnic group are text (``"男"``, ``"汉"``).
    Dates, validity, checks, labels, masking and JSON come from the card
    core (VelkCard), the one the tools and velk-serve use.
    """

    kind: CardKind
    """The kind of card."""
    fields: Mapping[str, str]
    """Every field of the kind in record order, keyed as in ``velk-read --json``."""
    record: bytes = field(repr=False)
    """The 1072-byte record as the library wrote it."""
    photo: bytes = field(default=b"", repr=False)
    """The photo as a 38862-byte, 102 x 126, 24-bit BMP file; empty after :func:`decode`."""
    fingerprint: Optional[bytes] = field(default=None, repr=False)
    """The fingerprint data of a mode-1 read (:meth:`Reader.read`); None otherwise."""
    library: Optional[Library] = field(default=None, repr=False, compare=False)
    """The library whose card core answers for the card; None: :func:`default_library`."""

    @classmethod
    def from_record(cls, record: BytesLike, photo: bytes = b"",
                    fingerprint: Optional[bytes] = None, *,
                    library: Optional[Library] = None) -> Card:
        """A card from a 1072-byte record that the library decoded successfully.

        Raises ValueError for a record of another length or kind.
        """
        raw = bytes(record)
        if len(raw) != RECORD_SIZE:
            raise ValueError(f"a card record is {RECORD_SIZE} bytes, not {len(raw)}")
        number = int.from_bytes(raw[:4], "little", signed=True)
        kind = _KINDS.get(number)
        if kind is None:
            raise ValueError(f"card record of unknown kind {number}")
        # Every field starts at an even offset: one conversion of the whole
        # sub-record, then each field is a slice of it.
        begin, end, slices = _SUB_RECORDS[kind]
        text = _ucs2_text(raw[begin:end])
        # _shown written out: a call per field would be much of a decode.
        texts = {key: text[first:last].partition("\0")[0].rstrip(" ")
                 for key, first, last in slices}
        # The dataclass's own __init__ sets each field through
        # object.__setattr__, a good part of a decode: the fields are the
        # instance's dictionary, so they go there in one step.
        card = object.__new__(cls)
        card.__dict__.update(kind=kind, fields=types.MappingProxyType(texts), record=raw,
                             photo=photo, fingerprint=fingerprint, library=library)
        return card

    @classmethod
    def from_fields(cls, kind: CardKind, fields: Mapping[str, str], *,
                    library: Optional[Library] = None) -> Card:
        """A card of ``kind`` whose record holds the texts ``fields`` (by key)
        and nothing else, as the shared tables of cases give cards.

        Raises ValueError for a key the kind has not or a text that does not fit.
        """
        lib = library if library is not None else default_library()
        record = ctypes.create_string_buffer(int(kind).to_bytes(4, "little"), RECORD_SIZE)
        for key, text in fields.items():
            status = lib.card.set_field(record, key.encode(), text.encode())
            if status != OK:
                raise ValueError(f"{kind.label} has no field {key!r} that holds {text!r} "
                                 f"(status {status})")
        return cls.from_record(record.raw, library=lib)

    def __repr__(self) -> str:
        return f"Card({self.kind.name}, {dict(self.fields)!r})"

    def __getitem__(self, key: str) -> str:
        """The text of the field ``key``; KeyError if the kind has no such field."""
        return self.fields[key]

    @property
    def _core(self) -> Core:
        return (self.library if self.library is not None else default_library()).card

    @property
    def name(self) -> str:
        """The holder's name: the Chinese name on a permanent residence card
        of the first layout, whose Latin name is ``fields["latin_name"]``."""
        return self.fields["chinese_name" if self.kind is CardKind.PERMANENT_RESIDENCE else "name"]

    @property
    def number(self) -> str:
        """The identity number of a resident identity card or residence
        permit, the card number of a permanent residence card."""
        holds_id_number = self.kind in (CardKind.RESIDENT_ID, CardKind.RESIDENCE_PERMIT)
        return self.fields["id_number" if holds_id_number else "card_number"]

    @property
    def gender(self) -> str:
        """Gender as text: ``"男"``, ``"女"``, ``"未知"`` or ``"未说明"``."""
        return self.fields["gender"]

    @property
    def ethnic_group(self) -> Optional[str]:
        """The ethnic group of a resident identity card (``"汉"``, ...); None for other kinds."""
        return self.fields.get("nation")

    def label(self, key: str, language: str = "zh-CN") -> str:
        """The label of the field ``key`` in ``language`` (``"zh-CN"`` or
        ``"en"``): ``"公民身份号码"``, ``"Identity number"``, ...; KeyError if
        the kind has no such field."""
        label = self._core.field_label(int(self.kind), key.encode(), language_number(language))
        if label is None:
            raise KeyError(key)
        return str(label.decode("utf-8"))

    def kind_label(self, language: str = "zh-CN") -> str:
        """The kind's name in ``language``: ``"居民身份证"``, ``"Resident identity card"``, ..."""
        return str(self._core.kind_name(int(self.kind), language_number(language)).decode("utf-8"))

    @functools.cached_property
    def _dates(self) -> Tuple[Tuple[Optional[datetime.date], bool], ...]:
        """Each date as the core parses it, and whether it is long-term: a
        card's dates never change, so they are asked for once."""
        core, record, found = self._core, self.record, []
        for which in range(len(_DATE_KEYS)):
            date = CoreDate()
            checked(core.date(record, which, ctypes.byref(date)), "reading the card's dates")
            day = datetime.date(date.year, date.month, date.day) if date.state == _DATE_DAY else None
            found.append((day, date.state == _DATE_LONG_TERM))
        return tuple(found)

    def _calendar_date(self, which: int) -> Optional[datetime.date]:
        return self._dates[which][0]

    @property
    def dates(self) -> Dict[str, Optional[datetime.date]]:
        """``birth_date``, ``valid_from`` and ``valid_until``, as ``"dates"`` in
        ``velk-read --json``: None for long-term and for text that is no date.

        The second permanent-residence layout has no date fields: its birth
        date is characters 7-14 of its card number, its validity dates the
        first 16 characters of ``block2``.
        """
        return {key: self._calendar_date(which) for which, key in enumerate(_DATE_KEYS)}

    @property
    def birth_date(self) -> Optional[datetime.date]:
        """Date of birth; None if the card holds no calendar date for it."""
        return self._calendar_date(0)

    @property
    def valid_from(self) -> Optional[datetime.date]:
        """First valid day; None if the card holds no calendar date for it."""
        return self._calendar_date(1)

    @property
    def valid_until(self) -> Optional[datetime.date]:
        """Last valid day; None for a long-term card (:attr:`long_term`) and if
        the card holds no calendar date for it."""
        return self._calendar_date(2)

    @property
    def long_term(self) -> bool:
        """Whether the card never expires: a resident identity card whose
        end date is ``"长期"``."""
        return self._dates[2][1]

    def validity(self, today: Optional[datetime.date] = None) -> Validity:
        """Where ``today`` (default: this computer's date) falls in the card's validity."""
        validity = CoreValidity()
        checked(self._core.validity(self.record, day_number(_day(today)), ctypes.byref(validity)),
                "working out the validity")
        return Validity(VALIDITY_STATES[validity.state],
                        validity.days if validity.has_days else None)

    def verdict(self, today: Optional[datetime.date] = None) -> Verdict:
        """The card on ``today`` (default: this computer's date) in one word:
        valid (and every check holds), expired, not yet valid, a check
        failed, or unknown validity."""
        verdict = CoreVerdict()
        checked(self._core.verdict(self.record, day_number(_day(today)), ctypes.byref(verdict)),
                "working out the verdict")
        return VERDICTS[verdict.verdict]

    def checks(self, today: Optional[datetime.date] = None) -> Dict[str, CheckResult]:
        """The tools' advisory checks of the card on ``today`` (default: this
        computer's date), by key in the tools' order: ``number_check``,
        ``previous_number_check``, ``birth_date``, ``gender``, ``region``,
        ``validity``. They judge the card; they never change it."""
        core = self._core
        parts = core.raw("checking the card", core.checks_text, self.record,
                         day_number(_day(today))).decode("utf-8").split("\0")
        return dict(_checks_of(parts))

    def _json(self, today: Optional[datetime.date], items: Optional[Iterable[str]], mask: bool,
              pretty: bool) -> str:
        core = self._core
        chosen = None if items is None else _item_list(core, items)
        return core.text("writing the card's JSON", core.json, self.record, OK,
                         day_number(_day(today)), chosen, int(mask), int(pretty))

    def as_dict(self, today: Optional[datetime.date] = None, *,
                items: Optional[Iterable[str]] = None, mask: bool = False) -> Dict[str, Any]:
        """The card as the JSON object that ``velk-read --json --today`` prints
        (``today`` defaults to this computer's date, as velk-read's does).

        ``items`` (field keys, ``"dates"``, ``"validity"``, ``"checks"``,
        ``"age"``, ``"adult"``) cuts it down to those, as ``velk-read
        --fields`` and velk-serve's policies do; ``mask`` masks numbers,
        names, addresses and what would rebuild them, as ``--mask``. Raises
        ValueError for an unknown item.
        """
        loaded: Dict[str, Any] = json.loads(self._json(today, items, mask, False))
        return loaded

    def to_json(self, today: Optional[datetime.date] = None, indent: Optional[int] = 2, *,
                items: Optional[Iterable[str]] = None, mask: bool = False) -> str:
        """:meth:`as_dict` as JSON text, non-ASCII characters as they are:
        with ``indent=2`` (the default) what ``velk-read --json`` prints,
        but its last line feed; ``indent=None``, one line."""
        if indent in (2, None):
            return self._json(today, items, mask, indent == 2).rstrip("\n")
        return json.dumps(self.as_dict(today, items=items, mask=mask), ensure_ascii=False,
                          indent=indent)


# The core's numbers of the dates (VELK_CARD_BIRTH_DATE, ...) are their places here.
_DATE_KEYS = ("birth_date", "valid_from", "valid_until")
_DATE_DAY, _DATE_LONG_TERM = 0, 1
_OUTCOMES = {outcome.value: outcome for outcome in CheckOutcome}


def _day(today: Optional[datetime.date]) -> datetime.date:
    if today is None:
        return datetime.date.today()
    return today.date() if isinstance(today, datetime.datetime) else today


def _checks_of(parts: List[str]) -> Iterator[Tuple[str, CheckResult]]:
    """The checks from velk_card_checks_text's parts: key, result, code,
    reason, then name, type and value of each param up to an empty name."""
    at = 0
    while at + 4 < len(parts):
        key, result, code, reason = parts[at:at + 4]
        params: Dict[str, object] = {}
        at += 4
        while parts[at]:
            name, kind, value = parts[at:at + 3]
            params[name] = int(value) if kind == "i" else value
            at += 3
        at += 1
        yield key, CheckResult(_OUTCOMES[result], reason, code, params)


def _item_list(core: Core, items: Iterable[str]) -> bytes:
    """Items as the core's list; ValueError naming what is wrong with it."""
    if isinstance(items, str):
        raise TypeError("items is a list of item names, not one text")
    listed = ",".join(items).encode("utf-8")
    problem = ctypes.create_string_buffer(256)
    if core.check_items(listed, problem, len(problem), None) != OK:
        raise ValueError(f"items {list(items)!r}: {problem.value.decode('utf-8')}")
    return listed


def mask_text(text: str, style: str, *, library: Optional[Library] = None) -> str:
    """``text`` masked as velk-read ``--mask`` and velk-serve mask a value of
    ``style``: ``"number"`` (first 6 and last 4 characters kept),
    ``"name"`` (the first kept) or ``"address"`` (the first 6 kept), one
    ``*`` for each character hidden."""
    styles = {"number": 0, "name": 1, "address": 2}
    if style not in styles:
        raise ValueError(f"no mask style {style!r}: {', '.join(styles)}")
    core = (library if library is not None else default_library()).card
    return core.text("masking a text", core.mask_text, styles[style], text.encode("utf-8"))


def text_block(text: BytesLike) -> bytes:
    """The 256 bytes of a text block; TypeError or ValueError for anything else."""
    if not isinstance(text, (bytes, bytearray, memoryview)):
        raise TypeError(f"a text block is bytes, not {type(text).__name__}")
    block = text if isinstance(text, bytes) else memoryview(text).cast("B").tobytes()
    if len(block) != TEXT_BLOCK_SIZE:
        raise ValueError(f"a text block is {TEXT_BLOCK_SIZE} bytes, not {len(block)}")
    return block


def decode(text: BytesLike, *, library: Optional[Library] = None) -> Card:
    """Decodes a 256-byte text block, as the card reader returns it, into a :class:`Card`.

    Raises ValueError for a block of another length, and :class:`VelkError`
    (step ``"decoding the text block"``) when the library refuses it: status
    162 for a bad gender code, 163 for a bad nation code, 164 when the
    previous card number cannot be rebuilt.
    """
    block = text_block(text)
    lib = library if library is not None else default_library()
    record = ctypes.create_string_buffer(RECORD_SIZE)
    status = lib.cardInfoDecode(block, record)
    if status != OK:
        raise VelkError(status, "decoding the text block")
    return Card.from_record(record.raw, library=lib)
