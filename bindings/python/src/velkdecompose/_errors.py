"""Status values, their meanings and the binding's exceptions."""

from __future__ import annotations

from typing import Callable, Optional, Sequence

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

# What a status means is the card core's word (velk_card_status_text), the
# text the tools and velk-serve print. The first core loaded answers for
# every error after it: each core has the same one table.
_core_status_text: Optional[Callable[[int], bytes]] = None


def _use_core_status_text(function: Callable[[int], bytes]) -> None:
    global _core_status_text
    if _core_status_text is None:
        _core_status_text = function


def _loaded_status_text(status: int) -> Optional[str]:
    """The core's text for ``status``, or None while no core is loaded."""
    function = _core_status_text
    return None if function is None else function(status).decode("utf-8")


def status_text(status: int) -> str:
    """The meaning of a status value, in the words of the tools.

    A reader value this library does not know is ``"reader status"``. The
    text comes from the card core; if no library is loaded yet, this loads
    :func:`default_library` (and raises :class:`LibraryLoadError` if it
    cannot).
    """
    text = _loaded_status_text(status)
    if text is None:
        from ._library import default_library
        default_library()
        text = _loaded_status_text(status)
    assert text is not None
    return text


class VelkError(Exception):
    """A call into the library or the reader failed.

    The message reads as the tools print it, for example
    ``reading the card failed: status 165 (photo decoder library or its
    unpack not found)``.
    """

    status: int
    """The status value the library returned."""
    meaning: str
    """What the status means (:func:`status_text`); ``"status N"`` for an
    error made before any library was loaded."""
    step: str
    """The step that failed, such as ``"opening port 1001"`` or ``"reading the card"``."""

    def __init__(self, status: int, step: str) -> None:
        self.status = status
        self.step = step
        meaning = _loaded_status_text(status)
        if meaning is None:
            # Only an error the application made itself, before any library
            # was loaded: an exception does not load one to word itself.
            self.meaning = f"status {status}"
            super().__init__(f"{step} failed: status {status}")
        else:
            self.meaning = meaning
            super().__init__(f"{step} failed: status {status} ({meaning})")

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
