"""The card core, VelkCard (VelkCard.h): checks, validity, dates, labels,
masking and the card's JSON, the same library the tools and velk-serve
call. It ships beside the VelkDecompose library in every package and is
loaded from where that one was found."""

from __future__ import annotations

import ctypes
import os
import sys
import threading
from typing import Any, Callable, Optional, Tuple

from ._errors import OK, LibraryLoadError, VelkError, _use_core_status_text

CORE_NAME = "VelkCard.dll" if sys.platform == "win32" else "libVelkCard.so.1"
"""The core's file name, beside the VelkDecompose library."""

ERR_BUFFER_TOO_SMALL = 180

_c_size_p = ctypes.POINTER(ctypes.c_size_t)
_c_int32_p = ctypes.POINTER(ctypes.c_int32)


class CoreDate(ctypes.Structure):
    _fields_ = [("state", ctypes.c_int32), ("year", ctypes.c_int32),
                ("month", ctypes.c_int32), ("day", ctypes.c_int32)]


class CoreValidity(ctypes.Structure):
    _fields_ = [("state", ctypes.c_int32), ("has_days", ctypes.c_int32),
                ("days", ctypes.c_int32)]


class CoreCheck(ctypes.Structure):
    _fields_ = [("result", ctypes.c_int32), ("key", ctypes.c_char * 24),
                ("code", ctypes.c_char * 32)]


class CoreVerdict(ctypes.Structure):
    _fields_ = [("verdict", ctypes.c_int32), ("failed_checks", ctypes.c_int32),
                ("first_failed", ctypes.c_int32), ("validity", CoreValidity)]


_TEXT_OUT = (ctypes.c_char_p, ctypes.c_size_t, _c_size_p)
_i32, _str, _rec = ctypes.c_int32, ctypes.c_char_p, ctypes.c_char_p

# name: (result type, argument types). A record is passed as its bytes.
_PROTOTYPES: Tuple[Tuple[str, Any, Tuple[Any, ...]], ...] = (
    ("velk_card_version", _str, ()),
    ("velk_card_status_text", _str, (_i32,)),
    ("velk_card_kind_name", _str, (_i32, _i32)),
    ("velk_card_field_label", _str, (_i32, _str, _i32)),
    ("velk_card_check_key", _str, (_i32,)),
    ("velk_card_check_title", _str, (_i32, _i32)),
    ("velk_card_date", _i32, (_rec, _i32, ctypes.POINTER(CoreDate))),
    ("velk_card_today", _i32, ()),
    ("velk_card_validity", _i32, (_rec, _i32, ctypes.POINTER(CoreValidity))),
    ("velk_card_validity_key", _str, (_i32,)),
    ("velk_card_verdict", _i32, (_rec, _i32, ctypes.POINTER(CoreVerdict))),
    ("velk_card_verdict_key", _str, (_i32,)),
    ("velk_card_verdict_text", _str, (_i32, _i32)),
    ("velk_card_checks_text", _i32, (_rec, _i32) + _TEXT_OUT),
    ("velk_card_check_items", _i32, (_str,) + _TEXT_OUT),
    ("velk_card_mask_text", _i32, (_i32, _str) + _TEXT_OUT),
    ("velk_card_set_field", _i32, (ctypes.c_char_p, _str, _str)),
    ("velk_card_json", _i32, (_rec, _i32, _i32, _str, _i32, _i32) + _TEXT_OUT),
)


def core_path(library_path: str) -> str:
    """Where the core is for a VelkDecompose library loaded from
    ``library_path``: beside it, or by its name through the same search."""
    folder = os.path.dirname(library_path)
    return os.path.join(folder, CORE_NAME) if folder else CORE_NAME


class Core:
    """The loaded card core and its functions, as the library's ``card``."""

    path: str

    def __init__(self, library_path: str, loader: Callable[[str], Any]) -> None:
        self.path = core_path(library_path)
        try:
            self._dll = loader(self.path)
            for name, restype, argtypes in _PROTOTYPES:
                function = getattr(self._dll, name)
                function.restype = restype
                function.argtypes = argtypes
                setattr(self, name[len("velk_card_"):], function)
        except (OSError, AttributeError) as error:
            raise LibraryLoadError(
                f"cannot load the card core {CORE_NAME} for {library_path} from {self.path}: "
                f"{error}. It ships beside the VelkDecompose library in every package; "
                f"copy it there with the library", [self.path]) from None
        _use_core_status_text(self.status_text)

    def text(self, step: str, call: Callable[..., int], *args: Any) -> str:
        """What a function of the core writes into a buffer of its caller's,
        as text; VelkError with ``step`` when it fails."""
        return self.raw(step, call, *args).rstrip(b"\0").decode("utf-8")

    def raw(self, step: str, call: Callable[..., int], *args: Any) -> bytes:
        """The bytes a function of the core writes into a buffer of its
        caller's, as many as it says it wrote."""
        out, needed = _buffer()
        status = call(*args, out, _BUFFER_SIZE, ctypes.byref(needed))
        if status == ERR_BUFFER_TOO_SMALL:  # never with the sizes VelkCard.h promises
            out = ctypes.create_string_buffer(needed.value)
            status = call(*args, out, needed.value, ctypes.byref(needed))
        if status != OK:
            raise VelkError(status, step)
        return bytes(out.raw[:needed.value])

    # The functions, declared for type checkers; set in __init__.
    version: Any
    status_text: Any
    kind_name: Any
    field_label: Any
    check_key: Any
    check_title: Any
    date: Any
    today: Any
    validity: Any
    validity_key: Any
    verdict: Any
    verdict_key: Any
    verdict_text: Any
    checks_text: Any
    check_items: Any
    mask_text: Any
    set_field: Any
    json: Any


# Each thread's buffer for what the core writes: the largest size VelkCard.h
# names (8192 bytes for a card's JSON), made once, not zeroed on every call.
_BUFFER_SIZE = 8192
_buffers = threading.local()


def _buffer() -> Tuple[Any, Any]:
    try:
        return _buffers.out, _buffers.needed
    except AttributeError:
        _buffers.out = ctypes.create_string_buffer(_BUFFER_SIZE)
        _buffers.needed = ctypes.c_size_t()
        return _buffers.out, _buffers.needed


def checked(status: int, step: str) -> None:
    """VelkError with ``step`` unless ``status`` is success."""
    if status != OK:
        raise VelkError(status, step)


def day_number(day: Any) -> int:
    """A date as the core takes a day: YYYYMMDD."""
    return int(day.year) * 10000 + int(day.month) * 100 + int(day.day)


def optional_text(value: Optional[bytes]) -> Optional[str]:
    return None if value is None else value.decode("utf-8")
