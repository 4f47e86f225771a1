"""The binding against the release build: the library, the simulated reader
loaded through ctypes to stage cards and failures, and the tools whose
output the binding must match.

The environment names the build (bindings/python/run-tests.sh sets it):
VELK_BUILD_DIR (library, simulated reader, decoder and tools in bin/),
VELK_CARD_FIELDS (the record layout written from the C++ field table) and
VELK_SAMPLES (the sample card files).
"""

from __future__ import annotations

import ctypes
import json
import os
import struct
import subprocess
from pathlib import Path
from typing import Dict, Iterator, List, Optional

import pytest

try:
    BUILD_DIR = Path(os.environ["VELK_BUILD_DIR"])
    CARD_FIELDS_FILE = Path(os.environ["VELK_CARD_FIELDS"])
    SAMPLES_DIR = Path(os.environ["VELK_SAMPLES"])
except KeyError as missing:
    raise pytest.UsageError(f"set {missing} (bindings/python/run-tests.sh does)") from None

BIN_DIR = BUILD_DIR / "bin"
LIBRARY_FILE = BIN_DIR / "libVelkDecompose.so.1"
CORE_FILE = BIN_DIR / "libVelkCard.so.1"
MOXSIM_FILE = BIN_DIR / "libmoxapi.so"
VELK_READ = BIN_DIR / "velk-read"
VELK_DECODE = BIN_DIR / "velk-decode"
READER_SPY = BUILD_DIR / "tests" / "tools" / "libreader_spy.so"
SAMPLE_CARDS = sorted(SAMPLES_DIR.glob("*.card"))

os.environ.setdefault("VELK_LIBRARY", str(LIBRARY_FILE))
# The simulated reader serves its built-in sample card unless a test loads
# another; tools run by a test get the card file they need explicitly.
os.environ.pop("MOXSIM_CARD", None)

# moxsim.h: the reader functions, for forcing results and counting calls.
(OPEN_PORT, CLOSE_PORT, GET_COM_BAUD, SET_COM_BAUD, RESET_SAM, GET_SAM_STATUS,
 GET_SAM_ID_TO_STR, START_FIND_ID_CARD, SELECT_ID_CARD, READ_BASE_MSG,
 READ_BASE_FP_MSG) = range(11)


class MoxsimCall(ctypes.Structure):
    _fields_ = [("port", ctypes.c_int32), ("flag", ctypes.c_int32),
                ("values", ctypes.c_uint32 * 2), ("pointers", ctypes.c_void_p * 6)]


class SimulatedReader:
    """The control interface of the simulated reader (moxsim.h), in the
    library's own process: the same instance the library calls."""

    def __init__(self, path: Path) -> None:
        self._dll = ctypes.CDLL(str(path))
        self._dll.moxsim_load_card_file.argtypes = [ctypes.c_char_p]
        self._dll.moxsim_set_card.argtypes = [ctypes.c_char_p, ctypes.c_char_p,
                                              ctypes.c_char_p, ctypes.c_uint32]
        self._dll.moxsim_call_count.restype = ctypes.c_uint32
        self._dll.moxsim_last_call.argtypes = [ctypes.c_int, ctypes.POINTER(MoxsimCall)]

    def reset(self) -> None:
        self._dll.moxsim_reset()

    def load_card_file(self, path: Path) -> None:
        assert self._dll.moxsim_load_card_file(os.fsencode(path)) == 144, path

    def set_card(self, text: bytes, photo: Optional[bytes] = None) -> None:
        self._dll.moxsim_set_card(text, photo, None, 0)

    def set_card_present(self, present: bool) -> None:
        self._dll.moxsim_set_card_present(int(present))

    def force_status(self, function: int, status: int) -> None:
        self._dll.moxsim_force_status(function, status)

    def call_count(self, function: int) -> int:
        return int(self._dll.moxsim_call_count(function))

    def last_port(self, function: int) -> Optional[int]:
        call = MoxsimCall()
        if not self._dll.moxsim_last_call(function, ctypes.byref(call)):
            return None
        return int(call.port)

    def raw_text_block(self, port: int = 1001) -> bytes:
        """The text block the reader serves, read straight from the reader."""
        info = ctypes.create_string_buffer(8)
        text = ctypes.create_string_buffer(256)
        photo = ctypes.create_string_buffer(1024)
        length = ctypes.c_uint32()
        assert self._dll.MOX_OpenPort(port, 0) == 144
        try:
            assert self._dll.MOX_StartFindIDCard(port, info, 0) == 159
            assert self._dll.MOX_SelectIDCard(port, info, 0) == 144
            assert self._dll.MOX_ReadBaseMsg(port, text, ctypes.byref(length), photo,
                                             ctypes.byref(length), 0) == 144
        finally:
            self._dll.MOX_ClosePort(port, 0)
        return text.raw


@pytest.fixture(scope="session")
def moxsim() -> SimulatedReader:
    import velkdecompose  # loads the library first, so both share one reader
    velkdecompose.default_library()
    return SimulatedReader(MOXSIM_FILE)


@pytest.fixture
def sim(moxsim: SimulatedReader) -> Iterator[SimulatedReader]:
    """The simulated reader as freshly loaded, and again afterwards."""
    moxsim.reset()
    yield moxsim
    moxsim.reset()


@pytest.fixture(scope="session")
def card_fields() -> Dict[str, object]:
    return json.loads(CARD_FIELDS_FILE.read_text(encoding="utf-8"))


def build_text_block(card_fields: Dict[str, object], kind_key: str, **values: str) -> bytes:
    """A text block of a kind, every character a space but the kind's type
    letter and the given fields (keys of card_fields.json, any UCS-2 text)."""
    kinds = {kind["key"]: kind for kind in card_fields["kinds"]}  # type: ignore[index]
    block = bytearray(" ".encode("utf-16-le") * 128)
    letters = {"residence-permit": "J", "permanent-residence": "I",
               "permanent-residence-v2": "Y"}
    if kind_key in letters:
        block[248:250] = letters[kind_key].encode("utf-16-le")
    for key, text in values.items():
        field = next(f for f in kinds[kind_key]["fields"] if f["key"] == key)
        raw = b"".join(struct.pack("<H", ord(ch)) for ch in text)
        assert len(raw) <= field["text_size"], key
        block[field["text_offset"]:field["text_offset"] + len(raw)] = raw
    return bytes(block)


def run_tool(args: List[object], env: Optional[Dict[str, str]] = None,
             check: bool = True) -> subprocess.CompletedProcess[str]:
    merged = dict(os.environ)
    merged.update(env or {})
    result = subprocess.run([str(a) for a in args], env=merged, capture_output=True,
                            encoding="utf-8", check=False)
    if check and result.returncode != 0:
        raise AssertionError(f"{args} exited {result.returncode}: {result.stderr}")
    return result


def save_json(name: str, document: object) -> None:
    """Keeps a card's JSON in the folder VELK_JSON_OUT names, if it names
    one, for run-tests.sh to hold against the card schema."""
    folder = os.environ.get("VELK_JSON_OUT")
    if folder:
        Path(folder).mkdir(parents=True, exist_ok=True)
        (Path(folder) / f"python-{name}.json").write_text(
            json.dumps(document, ensure_ascii=False, indent=2), encoding="utf-8")
