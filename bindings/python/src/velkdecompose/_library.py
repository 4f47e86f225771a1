"""Finding, loading and declaring the VelkDecompose library."""

from __future__ import annotations

import ctypes
import ctypes.util
import os
import struct
import sys
import threading
from typing import Any, List, Optional, Tuple, Union

from ._core import Core
from ._errors import LibraryLoadError

StrPath = Union[str, "os.PathLike[str]"]

LIBRARY_ENV = "VELK_LIBRARY"
"""Environment variable naming the library file to load."""

if sys.platform == "win32":
    _PLATFORM_NAME = "VelkDecompose.dll"
    _READER_NAME = "moxapi.dll"
    _STAND_IN_NAMES = ("moxapi.dll", "DLL_File.dll")
    # The 32-bit DLL exports standard-call functions; elsewhere there is
    # one convention and WinDLL is the same as CDLL.
    _Loader: Any = ctypes.WinDLL if struct.calcsize("P") == 4 else ctypes.CDLL
else:
    _PLATFORM_NAME = "libVelkDecompose.so.1"
    _READER_NAME = "libmoxapi.so"
    _STAND_IN_NAMES = ("libmoxapi.so", "libDLL_File.so")
    _Loader = ctypes.CDLL

# A platform wheel carries the library in the package; the source package
# and the pure wheel do not.
_CARRIED_FILE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "_native", _PLATFORM_NAME)
# The simulated reader and the stand-in photo decoder come in a package of
# their own, for development and tests, never as a dependency of this one.
_STAND_INS_MODULE = "velkdecompose_stand_ins"

_c_int32_p = ctypes.POINTER(ctypes.c_int32)
_c_uint32_p = ctypes.POINTER(ctypes.c_uint32)

# name: (argument types); every function returns a 32-bit status.
_PROTOTYPES: Tuple[Tuple[str, Tuple[Any, ...]], ...] = (
    ("cardInfoDecode", (ctypes.c_char_p, ctypes.c_char_p)),
    ("VELK_OpenPort", (ctypes.c_int32, ctypes.c_int32)),
    ("VELK_ClosePort", (ctypes.c_int32, ctypes.c_int32)),
    ("VELK_GetCOMBaud", (ctypes.c_int32, _c_uint32_p, ctypes.c_int32)),
    ("VELK_SetCOMBaud", (ctypes.c_int32, ctypes.c_uint32, ctypes.c_uint32, ctypes.c_int32)),
    ("VELK_ResetSAM", (ctypes.c_int32, ctypes.c_int32)),
    ("VELK_GetSAMStatus", (ctypes.c_int32, ctypes.c_int32)),
    ("VELK_GetSAMIDToStr", (ctypes.c_int32, ctypes.c_char_p, ctypes.c_int32)),
    ("VELK_StartFindIDCard", (ctypes.c_int32, ctypes.c_char_p, ctypes.c_int32)),
    ("VELK_SelectIDCard", (ctypes.c_int32, ctypes.c_char_p, ctypes.c_int32)),
    ("VELK_FindIDCard", (ctypes.c_int32,)),
    ("VELK_ReadIDCard", (ctypes.c_int32, ctypes.c_char_p, ctypes.c_char_p, _c_int32_p,
                         ctypes.c_char_p, _c_uint32_p, ctypes.c_int32)),
)


class Library:
    """The loaded VelkDecompose library and its twelve functions.

    ``Library()`` loads the file named by the environment variable
    ``VELK_LIBRARY`` if it is set, otherwise the library a platform wheel
    carries, otherwise the library by its platform name
    (``libVelkDecompose.so.1``, ``VelkDecompose.dll``) through the system's
    normal search. ``Library(path)`` loads exactly ``path``.
    The card core, VelkCard, is loaded from the same folder (or by its
    platform name when the library was). Loading fails with
    :class:`LibraryLoadError`.

    Most applications never create one: :func:`decode` and :class:`Reader`
    use :func:`default_library`, loaded once per process.
    """

    path: str
    """The name or path the library was loaded from."""
    card: Core
    """The card core (VelkCard) loaded from beside the library."""

    def __init__(self, path: Optional[StrPath] = None) -> None:
        self.path, self._dll = _load(path)
        try:
            for name, argtypes in _PROTOTYPES:
                function = getattr(self._dll, name)
                function.argtypes = argtypes
                function.restype = ctypes.c_int32
                setattr(self, name, function)
        except AttributeError as missing:
            raise LibraryLoadError(
                f"{self.path} is not the VelkDecompose library: {missing}", [self.path]
            ) from None
        self.card = Core(self.path, _Loader)

    def __repr__(self) -> str:
        return f"Library({self.path!r})"

    # The library's functions, declared for type checkers; set in __init__.
    cardInfoDecode: Any
    VELK_OpenPort: Any
    VELK_ClosePort: Any
    VELK_GetCOMBaud: Any
    VELK_SetCOMBaud: Any
    VELK_ResetSAM: Any
    VELK_GetSAMStatus: Any
    VELK_GetSAMIDToStr: Any
    VELK_StartFindIDCard: Any
    VELK_SelectIDCard: Any
    VELK_FindIDCard: Any
    VELK_ReadIDCard: Any


def _candidates(path: Optional[StrPath]) -> List[str]:
    if path is not None:
        return [os.fspath(path)]
    from_env = os.environ.get(LIBRARY_ENV)
    if from_env:
        return [from_env]
    names = [_CARRIED_FILE, _PLATFORM_NAME]
    # Also what the system's own lookup finds (on Windows, a DLL on PATH,
    # which the loader itself no longer searches).
    found = ctypes.util.find_library("VelkDecompose")
    if found and found != _PLATFORM_NAME:
        names.append(found)
    return names


_preloaded: List[Any] = []


def _preload_stand_ins() -> None:
    """Loads the stand-ins before the carried library, when their package is
    installed: the library imports the reader library by name and looks for
    the photo decoder by name, and the system's loader matches a library
    already loaded by that name. They stay loaded with the library."""
    if _preloaded:
        return
    import importlib.util
    stand_ins = importlib.util.find_spec(_STAND_INS_MODULE)
    if stand_ins is None or not stand_ins.submodule_search_locations:
        return
    folder = list(stand_ins.submodule_search_locations)[0]
    _preloaded.extend(_Loader(os.path.join(folder, name)) for name in _STAND_IN_NAMES)


def _load_one(candidate: str) -> Any:
    if candidate == _CARRIED_FILE:
        if not os.path.exists(candidate):
            raise OSError("this package carries no library for this platform")
        _preload_stand_ins()
    return _Loader(candidate)


# Windows' "The specified module could not be found", for the file itself
# or for a library it imports.
_WINDOWS_MODULE_NOT_FOUND = 126


def _lacks_reader_library(candidate: str, error: OSError) -> bool:
    """Whether `candidate` was found and it is the reader vendor's library
    it imports that is missing. Linux's loader names the missing library;
    Windows says only that a module was not found, which for a file that is
    there is a library it imports: the reader's, the only one it has
    beyond the system's."""
    if _READER_NAME in str(error):
        return True
    return (sys.platform == "win32" and os.path.isfile(candidate)
            and getattr(error, "winerror", None) == _WINDOWS_MODULE_NOT_FOUND)


def _load(path: Optional[StrPath]) -> Tuple[str, Any]:
    failures = []
    lacking_reader = None
    tried = _candidates(path)
    for candidate in tried:
        try:
            return candidate, _load_one(candidate)
        except OSError as error:
            failures.append(f"{candidate}: {error}")
            if lacking_reader is None and _lacks_reader_library(candidate, error):
                lacking_reader = candidate
    if lacking_reader is not None:
        raise LibraryLoadError(
            f"cannot load the VelkDecompose library: {lacking_reader} was found, but the reader "
            f"vendor's library {_READER_NAME} that it needs is missing: install the reader "
            f"vendor's {_READER_NAME}, which comes with the reader (where the system finds "
            "libraries, or beside the application on Windows); for development and tests, the "
            "stand-ins package velkdecompose-stand-ins. Tried " + "; ".join(failures), tried)
    source = "the path given" if path is not None else (
        LIBRARY_ENV if os.environ.get(LIBRARY_ENV)
        else "the package's own library and the system's library search")
    raise LibraryLoadError(
        f"cannot load the VelkDecompose library (from {source}); tried "
        + "; ".join(failures) + f". Point at the library with {LIBRARY_ENV}=/path/to/"
        f"{_PLATFORM_NAME} (a source build has it in build/release/bin/) or "
        f"velkdecompose.Library('/path/to/{_PLATFORM_NAME}')", tried)


_default: Optional[Library] = None
_default_lock = threading.Lock()


def default_library() -> Library:
    """The library that :func:`decode` and :class:`Reader` use unless given one.

    Loaded on first use as ``Library()`` does and kept for the life of the
    process; a failed load is tried again on the next call.
    """
    global _default
    with _default_lock:
        if _default is None:
            _default = Library()
        return _default
