"""A card reader port, opened for the life of a ``with`` block."""

from __future__ import annotations

import ctypes
import time
import warnings
from types import TracebackType
from typing import Optional, Type

from ._card import Card
from ._errors import NO_CARD, NO_CARD_TO_SELECT, OK, VelkError
from ._layout import (FINGERPRINT_SIZE, PHOTO_BMP_SIZE, RECORD_SIZE, SAM_ID_SIZE)
from ._library import Library, default_library

DEFAULT_PORT = 1001
"""The usual port of a desktop USB reader; 1 to 16 are serial ports."""


class Reader:
    """The card reader on one port, open until :meth:`close`.

    Use it in a ``with`` block, which closes the port on every way out::

        with Reader(1001) as reader:
            if reader.find_card():
                card = reader.read()

    Every failing call raises :class:`VelkError` naming the step; calls on a
    closed reader raise ValueError.
    """

    port: int
    """The reader's port number."""

    def __init__(self, port: int = DEFAULT_PORT, *, library: Optional[Library] = None) -> None:
        """Opens the reader on ``port``; VelkError (step ``"opening port N"``) if it fails.

        TypeError for a port that is not an int, ValueError for one beyond
        32 bits (which the library would see cut to another port).
        """
        self._open = False
        self.port = _int32(port, "port")
        self._lib = library if library is not None else default_library()
        self._check(self._lib.VELK_OpenPort(port, 0), f"opening port {port}")
        self._open = True

    def __enter__(self) -> Reader:
        return self

    def __exit__(self, kind: Optional[Type[BaseException]], value: Optional[BaseException],
                 traceback: Optional[TracebackType]) -> None:
        if kind is None:
            self.close()
        else:
            # The exception on its way out says what went wrong; a failing
            # close must not replace it.
            self._release()

    def __del__(self) -> None:
        # As files do: a reader dropped while open gives its port back.
        if getattr(self, "_open", False):
            self._release()
            warnings.warn(f"reader on port {self.port} was never closed", ResourceWarning,
                          stacklevel=2, source=self)

    def __repr__(self) -> str:
        state = "open" if self._open else "closed"
        return f"<Reader port {self.port} {state}>"

    @property
    def closed(self) -> bool:
        """Whether the port has been closed."""
        return not self._open

    def close(self) -> None:
        """Closes the port; VelkError (step ``"closing the port"``) if the reader
        refuses. Closing a closed reader does nothing."""
        if self._open:
            self._check(self._release(), "closing the port")

    def find_card(self) -> bool:
        """Finds and selects the card on the reader.

        True when a card is ready to be read, False when there is no card on
        the reader; any other failure raises VelkError (step ``"finding the
        card"``).
        """
        status = self._lib.VELK_FindIDCard(self._port())
        # A card taken away between the search and the selection is no card
        # either: a caller waiting for one simply looks again.
        if status in (NO_CARD, NO_CARD_TO_SELECT):
            return False
        self._check(status, "finding the card")
        return True

    def wait_for_card(self, timeout: float, interval: float = 0.2) -> bool:
        """Looks for a card every ``interval`` seconds until one is found and
        selected (True) or ``timeout`` seconds have passed (False)."""
        if timeout < 0 or interval <= 0:
            raise ValueError("timeout must be >= 0 and interval > 0")
        deadline = time.monotonic() + timeout
        while True:
            if self.find_card():
                return True
            left = deadline - time.monotonic()
            if left <= 0:
                return False
            time.sleep(min(interval, left))

    def read(self, mode: int = 0) -> Card:
        """Reads the selected card: text and photo (mode 0) and, in mode 1,
        its fingerprint data as well.

        Raises ValueError for another mode, and VelkError (step ``"reading the
        card"``) with the reader's status, the decoder's (162 to 164) or the
        photo decoder's (165, 166).
        """
        if mode not in (0, 1):
            raise ValueError(f"read mode is 0 or 1, not {mode!r}")
        port = self._port()
        record = ctypes.create_string_buffer(RECORD_SIZE)
        photo = ctypes.create_string_buffer(PHOTO_BMP_SIZE)
        photo_length = ctypes.c_int32(0)
        fingerprint = ctypes.create_string_buffer(FINGERPRINT_SIZE) if mode == 1 else None
        fingerprint_length = ctypes.c_uint32(0)
        status = self._lib.VELK_ReadIDCard(
            port, record, photo, ctypes.byref(photo_length), fingerprint,
            ctypes.byref(fingerprint_length) if mode == 1 else None, mode)
        self._check(status, "reading the card")
        photo_bytes = photo.raw[:max(0, min(photo_length.value, PHOTO_BMP_SIZE))]
        # The reader reports the length; never trust it past the buffer.
        fingerprint_bytes = (fingerprint.raw[:min(fingerprint_length.value, FINGERPRINT_SIZE)]
                             if fingerprint is not None else None)
        return Card.from_record(record.raw, photo_bytes, fingerprint_bytes, library=self._lib)

    @property
    def baud_rate(self) -> int:
        """The port's baud rate. Setting it changes the reader's rate; the
        simulated reader takes 9600, 19200, 38400, 57600 and 115200."""
        baud = ctypes.c_uint32(0)
        self._check(self._lib.VELK_GetCOMBaud(self._port(), ctypes.byref(baud), 0),
                    "getting the baud rate")
        return baud.value

    @baud_rate.setter
    def baud_rate(self, baud: int) -> None:
        _uint32(baud, "baud rate")
        current = self.baud_rate
        self._check(self._lib.VELK_SetCOMBaud(self._port(), current, baud, 0),
                    f"setting the baud rate to {baud}")

    def sam_id(self) -> str:
        """The identity of the reader's security module (SAM), as text."""
        buffer = ctypes.create_string_buffer(SAM_ID_SIZE)
        self._check(self._lib.VELK_GetSAMIDToStr(self._port(), buffer, 0),
                    "getting the security module's identity")
        return buffer.value.decode("ascii", "replace")

    def sam_status(self) -> None:
        """Queries the security module; VelkError if it is not in order."""
        self._check(self._lib.VELK_GetSAMStatus(self._port(), 0),
                    "querying the security module")

    def reset_sam(self) -> None:
        """Resets the reader's security module."""
        self._check(self._lib.VELK_ResetSAM(self._port(), 0), "resetting the security module")

    def _port(self) -> int:
        if not self._open:
            raise ValueError("the reader is closed")
        return self.port

    def _release(self) -> int:
        self._open = False
        status: int = self._lib.VELK_ClosePort(self.port, 0)
        return status

    @staticmethod
    def _check(status: int, step: str) -> None:
        if status != OK:
            raise VelkError(status, step)


def _integer(value: object, what: str) -> int:
    if not isinstance(value, int) or isinstance(value, bool):
        raise TypeError(f"{what} is an int, not {type(value).__name__}")
    return value


def _int32(value: object, what: str) -> int:
    number = _integer(value, what)
    if not -2**31 <= number < 2**31:
        raise ValueError(f"{what} {number} does not fit in 32 bits")
    return number


def _uint32(value: object, what: str) -> int:
    number = _integer(value, what)
    if not 0 <= number < 2**32:
        raise ValueError(f"{what} {number} is not a 32-bit unsigned value")
    return number
