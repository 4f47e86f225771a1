"""The decoded card: its kind, its fields as text, dates, photo and JSON."""

from __future__ import annotations

import codecs
import ctypes
import datetime
import json
import struct
import types
from dataclasses import dataclass, field
from typing import Any, Dict, Mapping, Optional, Union

from ._checks import (CheckResult, Validity, card_dates, card_validity, check_card,
                      validity_json)
from ._errors import OK, VelkError, status_text
from ._layout import KIND_LAYOUTS, RECORD_SIZE, TEXT_BLOCK_SIZE, CardKind
from ._library import Library, default_library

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

    @classmethod
    def from_record(cls, record: BytesLike, photo: bytes = b"",
                    fingerprint: Optional[bytes] = None) -> Card:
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
        return cls(kind, types.MappingProxyType(texts), raw, photo, fingerprint)

    def __repr__(self) -> str:
        return f"Card({self.kind.name}, {dict(self.fields)!r})"

    def __getitem__(self, key: str) -> str:
        """The text of the field ``key``; KeyError if the kind has no such field."""
        return self.fields[key]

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

    @property
    def dates(self) -> Dict[str, Optional[datetime.date]]:
        """``birth_date``, ``valid_from`` and ``valid_until``, as ``"dates"`` in
        ``velk-read --json``: None for long-term and for text that is no date.

        The second permanent-residence layout has no date fields: its birth
        date is characters 7-14 of its card number, its validity dates the
        first 16 characters of ``block2``.
        """
        return {key: date.date for key, date in card_dates(self.kind, self.fields).items()}

    @property
    def birth_date(self) -> Optional[datetime.date]:
        """Date of birth; None if the card holds no calendar date for it."""
        return card_dates(self.kind, self.fields)["birth_date"].date

    @property
    def valid_from(self) -> Optional[datetime.date]:
        """First valid day; None if the card holds no calendar date for it."""
        return card_dates(self.kind, self.fields)["valid_from"].date

    @property
    def valid_until(self) -> Optional[datetime.date]:
        """Last valid day; None for a long-term card (:attr:`long_term`) and if
        the card holds no calendar date for it."""
        return card_dates(self.kind, self.fields)["valid_until"].date

    @property
    def long_term(self) -> bool:
        """Whether the card never expires: a resident identity card whose
        end date is ``"长期"``."""
        return card_dates(self.kind, self.fields)["valid_until"].long_term

    def validity(self, today: Optional[datetime.date] = None) -> Validity:
        """Where ``today`` (default: this computer's date) falls in the card's validity."""
        return card_validity(self.kind, self.fields, _day(today))

    def checks(self, today: Optional[datetime.date] = None) -> Dict[str, CheckResult]:
        """The tools' advisory checks of the card on ``today`` (default: this
        computer's date), by key in the tools' order: ``number_check``,
        ``previous_number_check``, ``birth_date``, ``gender``, ``region``,
        ``validity``. They judge the card; they never change it."""
        return check_card(self.kind, self.fields, _day(today))

    def as_dict(self, today: Optional[datetime.date] = None) -> Dict[str, Any]:
        """The card as the JSON object that ``velk-read --json --today`` prints
        (``today`` defaults to this computer's date, as velk-read's does)."""
        day = _day(today)
        return {
            "kind": int(self.kind),
            "kind_key": self.kind.key,
            "kind_name": self.kind.label,
            "status": OK,
            "status_text": status_text(OK),
            "fields": dict(self.fields),
            "today": day.isoformat(),
            "dates": {key: date.isoformat() if date else None
                      for key, date in self.dates.items()},
            "validity": validity_json(self.validity(day)),
            "checks": {key: {"result": check.outcome.value, "reason": check.reason,
                             "code": check.code, "params": dict(check.params)}
                       for key, check in self.checks(day).items()},
        }

    def to_json(self, today: Optional[datetime.date] = None, indent: Optional[int] = 2) -> str:
        """:meth:`as_dict` as JSON text, non-ASCII characters as they are."""
        return json.dumps(self.as_dict(today), ensure_ascii=False, indent=indent)


def _day(today: Optional[datetime.date]) -> datetime.date:
    if today is None:
        return datetime.date.today()
    return today.date() if isinstance(today, datetime.datetime) else today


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
    return Card.from_record(record.raw)
