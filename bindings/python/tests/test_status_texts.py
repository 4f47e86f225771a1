"""The binding's status texts are the tools' texts, message for message."""

import pytest

import velkdecompose as velk
from conftest import READ_BASE_MSG, READER_SPY, VELK_READ, run_tool

KNOWN = sorted(s for s in velk._errors._STATUS_TEXTS if s != velk.OK)
UNKNOWN = [0, 7, 130, 999, -1]


def velk_read_failure(status):
    """velk-read's message when the reader's read returns `status`."""
    result = run_tool([VELK_READ], {"LD_PRELOAD": str(READER_SPY),
                                    "VELK_SPY_FORCE": f"read={status}"}, check=False)
    assert result.returncode == 5, result.stderr
    return result.stderr.strip()


@pytest.mark.parametrize("status", KNOWN + UNKNOWN)
def test_read_failure_reads_as_velk_read_prints_it(sim, status):
    sim.force_status(READ_BASE_MSG, status)
    with velk.Reader() as reader:
        assert reader.find_card()
        with pytest.raises(velk.VelkError) as caught:
            reader.read()
    assert f"velk-read: {caught.value}" == velk_read_failure(status)


def test_unknown_status_is_a_reader_status():
    assert velk.status_text(999) == "reader status"
    assert velk.status_text(velk.OK) == "success"
