"""A status's meaning is the card core's (velk_card_status_text), worded
as the tools print it, message for message."""

import ctypes
import subprocess
import sys

import pytest

import velkdecompose as velk
from conftest import CORE_FILE, READ_BASE_MSG, READER_SPY, VELK_READ, run_tool

# Values of each part that defines them: VelkDecompose's, the card core's,
# the simulated reader's; and values nobody defines.
LIBRARY = [velk.CARD_FOUND, velk.ERR_ARGUMENT, velk.ERR_GENDER, velk.ERR_NATION,
           velk.ERR_PREVIOUS_NUMBER, velk.ERR_DECODER_MISSING, velk.ERR_DECODER_FAILED]
CARD_CORE = list(range(180, 188))
READER = [1, 2, 3, 4, 5, 6, 65, velk.NO_CARD, 129, 4099]
UNKNOWN = [0, 7, 130, 999, -1]


@pytest.fixture(scope="module")
def core_text():
    """velk_card_status_text of the core, called on its own."""
    function = ctypes.CDLL(str(CORE_FILE)).velk_card_status_text
    function.restype, function.argtypes = ctypes.c_char_p, (ctypes.c_int32,)
    return lambda status: function(status).decode("utf-8")


def velk_read_failure(status):
    """velk-read's message when the reader's read returns `status`."""
    result = run_tool([VELK_READ], {"LD_PRELOAD": str(READER_SPY),
                                    "VELK_SPY_FORCE": f"read={status}"}, check=False)
    assert result.returncode == 5, result.stderr
    return result.stderr.strip()


@pytest.mark.parametrize("status", LIBRARY + CARD_CORE + READER + UNKNOWN)
def test_read_failure_reads_as_velk_read_prints_it(sim, core_text, status):
    sim.force_status(READ_BASE_MSG, status)
    with velk.Reader() as reader:
        assert reader.find_card()
        with pytest.raises(velk.VelkError) as caught:
            reader.read()
    assert caught.value.meaning == core_text(status) == velk.status_text(status)
    assert f"velk-read: {caught.value}" == velk_read_failure(status)


def test_unknown_status_is_a_reader_status():
    assert velk.status_text(999) == "reader status"
    assert velk.status_text(velk.OK) == "success"


def test_before_any_library_an_error_names_only_its_status():
    """An error the application makes before loading a library does not
    load one to word itself; status_text() does."""
    script = """if True:
        import pickle, velkdecompose as velk
        error = velk.VelkError(165, "reading the card")
        print(error); print(error.meaning)
        print(velk.status_text(165))
        print(pickle.loads(pickle.dumps(error)))
    """
    result = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True,
                            check=True)
    assert result.stdout.splitlines() == [
        "reading the card failed: status 165", "status 165",
        "photo decoder library or its unpack not found",
        "reading the card failed: status 165 (photo decoder library or its unpack not found)"]
