"""The reader object against the simulated reader: every failing step as
VelkError, no card as False, and the port closed on every way out."""

import gc
import threading

import pytest

import velkdecompose as velk
from conftest import (CLOSE_PORT, GET_COM_BAUD, GET_SAM_ID_TO_STR, GET_SAM_STATUS, OPEN_PORT,
                      READ_BASE_FP_MSG, READ_BASE_MSG, RESET_SAM, SELECT_ID_CARD, SET_COM_BAUD,
                      START_FIND_ID_CARD, build_text_block)


def find_and_read(mode):
    def action(reader):
        assert reader.find_card()
        reader.read(mode)
    return action


def set_baud(reader):
    reader.baud_rate = 9600


# (function made to fail, its status, what the binding does, the step named)
FAILURES = [
    (START_FIND_ID_CARD, 2, lambda r: r.find_card(), "finding the card"),
    (START_FIND_ID_CARD, 999, lambda r: r.find_card(), "finding the card"),
    (SELECT_ID_CARD, 2, lambda r: r.find_card(), "finding the card"),
    (READ_BASE_MSG, 65, find_and_read(0), "reading the card"),
    (READ_BASE_FP_MSG, 5, find_and_read(1), "reading the card"),
    (READ_BASE_MSG, velk.ERR_DECODER_FAILED, find_and_read(0), "reading the card"),
    (GET_COM_BAUD, 2, lambda r: r.baud_rate, "getting the baud rate"),
    (SET_COM_BAUD, 4, set_baud, "setting the baud rate to 9600"),
    (GET_SAM_ID_TO_STR, 5, lambda r: r.sam_id(), "getting the security module's identity"),
    (GET_SAM_STATUS, 2, lambda r: r.sam_status(), "querying the security module"),
    (RESET_SAM, 2, lambda r: r.reset_sam(), "resetting the security module"),
]


@pytest.mark.parametrize("function, status, action, step", FAILURES,
                         ids=[f"{step}-{status}" for _, status, _, step in FAILURES])
def test_failing_step_is_velk_error_and_the_port_is_closed(sim, function, status, action,
                                                           step):
    sim.force_status(function, status)
    with pytest.raises(velk.VelkError) as caught:
        with velk.Reader(1001) as reader:
            action(reader)
    error = caught.value
    assert (error.status, error.step, error.meaning) == (status, step, velk.status_text(status))
    assert str(error) == f"{step} failed: status {status} ({velk.status_text(status)})"
    assert reader.closed
    assert sim.call_count(CLOSE_PORT) == 1 and sim.last_port(CLOSE_PORT) == 1001


@pytest.mark.parametrize("port, forced, status", [
    (99, None, 1),       # not served by the reader
    (1001, 3, 3),        # already open
])
def test_failing_open_is_velk_error_and_nothing_to_close(sim, port, forced, status):
    if forced is not None:
        sim.force_status(OPEN_PORT, forced)
    with pytest.raises(velk.VelkError) as caught:
        velk.Reader(port)
    assert (caught.value.status, caught.value.step) == (status, f"opening port {port}")
    assert sim.call_count(CLOSE_PORT) == 0


def test_opening_an_open_port_fails_until_it_is_closed(sim):
    first = velk.Reader(1002)
    with pytest.raises(velk.VelkError) as caught:
        velk.Reader(1002)
    assert caught.value.status == 3
    first.close()
    velk.Reader(1002).close()


@pytest.mark.parametrize("gender, nation, status", [
    ("7", "01", velk.ERR_GENDER), ("1", "98", velk.ERR_NATION)])
def test_card_the_decoder_refuses_is_velk_error_of_the_read(sim, card_fields, gender, nation,
                                                            status):
    sim.set_card(build_text_block(card_fields, "resident-id", name="张伟", gender=gender,
                                  nation=nation))
    with velk.Reader() as reader:
        assert reader.find_card()
        with pytest.raises(velk.VelkError) as caught:
            reader.read()
    assert (caught.value.status, caught.value.step) == (status, "reading the card")


def test_photo_the_decoder_cannot_unpack_is_166(sim, card_fields):
    sim.set_card(build_text_block(card_fields, "resident-id", name="张伟", gender="1",
                                  nation="01"), photo=bytes(1024))
    with velk.Reader() as reader:
        assert reader.find_card()
        with pytest.raises(velk.VelkError) as caught:
            reader.read()
    assert (caught.value.status, caught.value.step) == (velk.ERR_DECODER_FAILED,
                                                        "reading the card")


def test_closing_failure_is_velk_error_and_the_reader_stays_closed(sim):
    reader = velk.Reader()
    sim.force_status(CLOSE_PORT, 2)
    with pytest.raises(velk.VelkError) as caught:
        reader.close()
    assert (caught.value.status, caught.value.step) == (2, "closing the port")
    assert reader.closed
    reader.close()  # nothing more to do
    assert sim.call_count(CLOSE_PORT) == 1


def test_failing_close_does_not_hide_the_exception_that_left_the_block(sim):
    with pytest.raises(KeyError):
        with velk.Reader():
            sim.force_status(CLOSE_PORT, 2)
            raise KeyError("the application's own failure")
    assert sim.call_count(CLOSE_PORT) == 1


def test_port_is_closed_after_any_exception_inside_with(sim):
    with pytest.raises(ZeroDivisionError):
        with velk.Reader(1003) as reader:
            assert reader.find_card()
            raise ZeroDivisionError("the application's own failure")
    assert reader.closed
    assert sim.call_count(CLOSE_PORT) == 1 and sim.last_port(CLOSE_PORT) == 1003
    velk.Reader(1003).close()  # the port is free again


def test_a_closed_reader_refuses_calls_without_touching_the_reader(sim):
    with velk.Reader() as reader:
        pass
    for action in (lambda: reader.find_card(), lambda: reader.read(), lambda: reader.sam_id(),
                   lambda: reader.baud_rate):
        with pytest.raises(ValueError):
            action()
    assert sim.call_count(START_FIND_ID_CARD) == 0 and sim.call_count(GET_COM_BAUD) == 0


def test_no_card_is_false_not_an_exception(sim):
    sim.set_card_present(False)
    with velk.Reader() as reader:
        assert reader.find_card() is False
        assert reader.wait_for_card(timeout=0.2, interval=0.05) is False
    assert sim.call_count(SELECT_ID_CARD) == 0


def test_card_gone_before_selection_is_false(sim):
    sim.force_status(SELECT_ID_CARD, 129)
    with velk.Reader() as reader:
        assert reader.find_card() is False


def test_waiting_finds_a_card_put_on_the_reader(sim):
    sim.set_card_present(False)
    later = threading.Timer(0.2, sim.set_card_present, args=(True,))
    later.start()
    try:
        with velk.Reader() as reader:
            assert reader.wait_for_card(timeout=30, interval=0.02)
            assert reader.read().kind is velk.CardKind.RESIDENT_ID
    finally:
        later.cancel()


@pytest.mark.parametrize("mode", [2, -1, "0", None])
def test_read_mode_other_than_0_or_1_is_refused_before_the_reader(sim, mode):
    with velk.Reader() as reader:
        assert reader.find_card()
        with pytest.raises(ValueError):
            reader.read(mode)
    assert sim.call_count(READ_BASE_MSG) == 0 and sim.call_count(READ_BASE_FP_MSG) == 0


def test_mode_0_reads_no_fingerprint_mode_1_does(sim):
    with velk.Reader() as reader:
        assert reader.find_card()
        assert reader.read(0).fingerprint is None
        assert reader.read(1).fingerprint
    assert sim.call_count(READ_BASE_MSG) == 1 and sim.call_count(READ_BASE_FP_MSG) == 1


def test_baud_rate_and_security_module(sim):
    with velk.Reader() as reader:
        assert reader.baud_rate == 115200
        reader.baud_rate = 9600
        assert reader.baud_rate == 9600
        with pytest.raises(velk.VelkError) as caught:
            reader.baud_rate = 1234
        assert caught.value.status == 4
        assert reader.sam_id() != ""
        reader.sam_status()
        reader.reset_sam()


def test_a_reader_dropped_while_open_gives_its_port_back(sim):
    reader = velk.Reader(1004)
    with pytest.warns(ResourceWarning):
        del reader
        gc.collect()
    assert sim.last_port(CLOSE_PORT) == 1004
    velk.Reader(1004).close()


@pytest.mark.parametrize("port, error", [
    (2**32 + 1001, ValueError), (-2**31 - 1, ValueError),  # would reach the reader cut short
    ("1001", TypeError), (1001.0, TypeError), (None, TypeError), (True, TypeError),
])
def test_port_that_is_no_32_bit_int_is_refused_before_the_reader(sim, port, error):
    with pytest.raises(error):
        velk.Reader(port)
    assert sim.call_count(OPEN_PORT) == 0


@pytest.mark.parametrize("baud, error", [(2**32 + 9600, ValueError), (-1, ValueError),
                                         (9600.0, TypeError)])
def test_baud_rate_that_is_no_32_bit_unsigned_int_is_refused(sim, baud, error):
    with velk.Reader() as reader:
        with pytest.raises(error):
            reader.baud_rate = baud
        assert reader.baud_rate == 115200
    assert sim.call_count(SET_COM_BAUD) == 0
