"""Status values, their meanings and the binding's exceptions."""

from __future__ import annotations

from typing import Sequence

OK = 144
"""Success, shared with the reader library."""
CARD_FOUND = 159
"""The reader's card search found a card."""
ERR_ARGUMENT = 161
"""Null argument, or read mode not 0 or 1."""
ERR_GENDER = 162
"""Gender code not "0" to "3" or "9"."""
ERR_NATION = 163
"""Nation code not "01" to "56"."""
ERR_PREVIOUS_NUMBER = 164
"""Previous card number cannot be rebuilt."""
ERR_DECODER_MISSING = 165
"""Photo decoder library or its unpack not found."""
ERR_DECODER_FAILED = 166
"""Photo decoder failed."""
NO_CARD = 128
"""The reader's card search found no card on the reader."""
NO_CARD_TO_SELECT = 129
"""The card the search found was gone before it could be selected."""

# The texts velk-read and velk-decode print beside a status; the suite
# holds this table against their output.
_STATUS_TEXTS = {
    OK: "success",
    CARD_FOUND: "card found",
    ERR_ARGUMENT: "null argument or read mode not 0 or 1",
    ERR_GENDER: 'gender code not "0" to "3" or "9"',
    ERR_NATION: 'nation code not "01" to "56"',
    ERR_PREVIOUS_NUMBER: "previous card number cannot be rebuilt",
    ERR_DECODER_MISSING: "photo decoder library or its unpack not found",
    ERR_DECODER_FAILED: "photo decoder failed",
    1: "port number not served by the reader",
    2: "port not open",
    3: "port already open",
    4: "baud rate not supported",
    5: "reader given a null buffer",
    6: "simulated card file unusable",
    65: "no card selected",
    NO_CARD: "no card on the reader",
    NO_CARD_TO_SELECT: "no card found to select",
    4099: "no reader answers (unplugged?)",
}
_OTHER_STATUS_TEXT = "reader status"


def status_text(status: int) -> str:
    """The meaning of a status value, in the words of the tools.

    A reader value this library does not know is ``"reader status"``.
    """
    return _STATUS_TEXTS.get(status, _OTHER_STATUS_TEXT)


class VelkError(Exception):
    """A call into the library or the reader failed.

    The message reads as the tools print it, for example
    ``reading the card failed: status 165 (photo decoder library or its
    unpack not found)``.
    """

    status: int
    """The status value the library returned."""
    meaning: str
    """What the status means (:func:`status_text`)."""
    step: str
    """The step that failed, such as ``"opening port 1001"`` or ``"reading the card"``."""

    def __init__(self, status: int, step: str) -> None:
        self.status = status
        self.meaning = status_text(status)
        self.step = step
        super().__init__(f"{step} failed: status {status} ({self.meaning})")

    def __reduce__(self) -> tuple[type[VelkError], tuple[int, str]]:
        return (type(self), (self.status, self.step))


class LibraryLoadError(OSError):
    """The VelkDecompose library could not be loaded.

    The message names every place that was tried and why each failed.
    """

    tried: Sequence[str]
    """The names and paths tried, in order."""

    def __init__(self, message: str, tried: Sequence[str]) -> None:
        super().__init__(message)
        self.tried = tuple(tried)
