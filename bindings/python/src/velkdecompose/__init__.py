"""Reads Chinese identity cards through the VelkDecompose library.

Decode a text block that the card reader returned::

    card = velkdecompose.decode(text)

or read the card on the reader::

    with velkdecompose.Reader(1001) as reader:
        if reader.find_card():
            card = reader.read()

The library is found by the environment variable ``VELK_LIBRARY`` or by its
platform name (``libVelkDecompose.so.1``, ``VelkDecompose.dll``), and loaded
once per process; :class:`Library` loads one from a path of your own. The
card core beside it (``libVelkCard.so.1``, ``VelkCard.dll``) answers for the
card's dates, validity, checks, labels, masking and JSON.
"""

from ._card import Card, decode, field_text, mask_text
from ._errors import (CARD_FOUND, ERR_ARGUMENT, ERR_DECODER_FAILED, ERR_DECODER_MISSING,
                      ERR_GENDER, ERR_NATION, ERR_PREVIOUS_NUMBER, NO_CARD, OK,
                      LibraryLoadError, VelkError, status_text)
from ._layout import (FINGERPRINT_SIZE, PHOTO_BMP_SIZE, RECORD_SIZE, TEXT_BLOCK_SIZE,
                      CardKind, FieldLayout, KindLayout, KIND_LAYOUTS)
from ._library import LIBRARY_ENV, Library, default_library
from ._reader import DEFAULT_PORT, Reader
from ._results import (CHECKS, LANGUAGES, LONG_TERM, CheckOutcome, CheckResult, Validity,
                       ValidityState, Verdict)

__version__ = "1.0.0"

__all__ = [
    "CHECKS", "CheckOutcome", "CheckResult", "LANGUAGES", "Validity", "ValidityState", "Verdict",
    "CARD_FOUND", "DEFAULT_PORT", "ERR_ARGUMENT", "ERR_DECODER_FAILED", "ERR_DECODER_MISSING",
    "ERR_GENDER", "ERR_NATION", "ERR_PREVIOUS_NUMBER", "FINGERPRINT_SIZE", "KIND_LAYOUTS",
    "LIBRARY_ENV", "LONG_TERM", "NO_CARD", "OK", "PHOTO_BMP_SIZE", "RECORD_SIZE",
    "TEXT_BLOCK_SIZE", "Card", "CardKind", "FieldLayout", "KindLayout", "Library",
    "LibraryLoadError", "Reader", "VelkError", "decode", "default_library", "field_text",
    "mask_text", "status_text",
]

# Shown as velkdecompose.VelkError and so on in tracebacks and reprs: the
# names applications import.
for _public in (Card, CardKind, CheckOutcome, CheckResult, Library, LibraryLoadError, Reader,
                Validity, ValidityState, Verdict, VelkError, FieldLayout, KindLayout):
    _public.__module__ = __name__
del _public
