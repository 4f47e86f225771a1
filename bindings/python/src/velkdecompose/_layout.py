"""Where each field of each kind of card lies in the 1072-byte record.

The record crosses the library boundary byte for byte, so these offsets are
part of the library's interface; the test suite holds them against the
layout the C++ build writes out (card_fields.json).
"""

from __future__ import annotations

import enum
from typing import NamedTuple, Tuple

TEXT_BLOCK_SIZE = 256
RECORD_SIZE = 1072
PHOTO_BMP_SIZE = 38862
FINGERPRINT_SIZE = 1024
CARD_INFO_SIZE = 8
SAM_ID_SIZE = 64


class CardKind(enum.IntEnum):
    """The kind of a card, as the record's first four bytes give it."""

    RESIDENT_ID = 1
    """Resident identity card."""
    RESIDENCE_PERMIT = 2
    """Residence permit (type letter "J")."""
    PERMANENT_RESIDENCE = 3
    """Permanent residence card, first layout (type letter "I")."""
    PERMANENT_RESIDENCE_V2 = 4
    """Permanent residence card, second layout (type letter "Y")."""

    @property
    def key(self) -> str:
        """Short name, as ``kind_key`` in ``velk-read --json``: ``"resident-id"``, ..."""
        return KIND_LAYOUTS[self].key

    @property
    def label(self) -> str:
        """Readable name, as ``kind_name`` in ``velk-read --json``."""
        return KIND_LAYOUTS[self].label


class FieldLayout(NamedTuple):
    """One text field of the record: its JSON key, offset and width in bytes."""

    key: str
    """The field's key, as in ``velk-read --json``."""
    offset: int
    """Offset in the record, in bytes."""
    size: int
    """Width in bytes: two per UCS-2 character."""


class KindLayout(NamedTuple):
    """The sub-record of one kind of card and its fields in record order."""

    key: str
    """Short name of the kind, as ``kind_key`` in ``velk-read --json``."""
    label: str
    """Readable name of the kind, as ``kind_name`` in ``velk-read --json``."""
    offset: int
    """Offset of the sub-record in the record, in bytes."""
    size: int
    """Size of the sub-record in bytes."""
    fields: Tuple[FieldLayout, ...]
    """The sub-record's fields in record order."""


def _fields(*rows: Tuple[str, int, int]) -> Tuple[FieldLayout, ...]:
    return tuple(FieldLayout(*row) for row in rows)


KIND_LAYOUTS = {
    CardKind.RESIDENT_ID: KindLayout(
        "resident-id", "Resident identity card", 4, 264,
        _fields(("name", 4, 30), ("gender", 34, 6), ("nation", 40, 8),
                ("birth_date", 48, 16), ("address", 64, 70), ("id_number", 134, 36),
                ("authority", 170, 30), ("valid_from", 200, 16), ("valid_until", 216, 16),
                ("trailer", 232, 36))),
    CardKind.RESIDENCE_PERMIT: KindLayout(
        "residence-permit", "Residence permit", 268, 260,
        _fields(("name", 268, 30), ("gender", 298, 6), ("reserved1", 304, 4),
                ("birth_date", 308, 16), ("address", 324, 70), ("id_number", 394, 36),
                ("authority", 430, 30), ("valid_from", 460, 16), ("valid_until", 476, 16),
                ("pass_number", 492, 18), ("issue_count", 510, 4), ("reserved2", 514, 6),
                ("card_type", 520, 2), ("reserved3", 522, 6))),
    CardKind.PERMANENT_RESIDENCE: KindLayout(
        "permanent-residence", "Permanent residence card", 528, 260,
        _fields(("latin_name", 528, 120), ("gender", 648, 6), ("card_number", 654, 30),
                ("nationality", 684, 6), ("chinese_name", 690, 30), ("valid_from", 720, 16),
                ("valid_until", 736, 16), ("birth_date", 752, 16), ("card_version", 768, 4),
                ("authority_code", 772, 8), ("card_type", 780, 2), ("reserved", 782, 6))),
    CardKind.PERMANENT_RESIDENCE_V2: KindLayout(
        "permanent-residence-v2", "Permanent residence card (second layout)", 788, 284,
        _fields(("name", 788, 30), ("gender", 818, 6), ("field1", 824, 4),
                ("block1", 828, 86), ("card_number", 914, 36), ("field2", 950, 30),
                ("block2", 980, 48), ("field3", 1028, 4), ("field4", 1032, 2),
                ("code", 1034, 6), ("card_type", 1040, 2), ("previous_number", 1042, 30))),
}
