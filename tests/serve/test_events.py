"""GET /v1/events: the card placed and removed, the reader unplugged and
back, the state at once on connecting, many listeners on one watch of the
reader, and a reader that is looked at only while someone listens."""

import subprocess
import time

import pytest

from event_stream import (CONNECTED, DISCONNECTED, PLACED, REMOVED, EventStream, sample,
                          velk_sim)
from serve_harness import EMULATOR, VELK_SERVE, wait_until

ALLOWED = "http://localhost:8000"
POLL_MS = 100
# A few looks at the reader.
SETTLE = 4 * POLL_MS / 1000


@pytest.fixture
def watched(start_service):
    return start_service("--allow-origin", ALLOWED, "--poll-ms", POLL_MS)


def finds(service):
    return service.calls().count("MOX_StartFindIDCard")


def assert_quiet(stream, seconds=SETTLE):
    assert stream.next(timeout=seconds) == ("none", None)


def test_the_stream_is_server_sent_events(watched):
    with EventStream(watched, {"Origin": ALLOWED}) as stream:
        assert stream.status == 200
        assert stream.headers["content-type"] == "text/event-stream"
        assert stream.headers["cache-control"] == "no-store"
        assert stream.headers["access-control-allow-origin"] == ALLOWED
        assert stream.take(2) == [CONNECTED, PLACED]


# (what the control file sets before anyone listens, the first events)
FIRST_EVENTS = [
    ("card on the reader", [], [CONNECTED, PLACED]),
    ("no card", ["remove"], [CONNECTED, REMOVED]),
    ("reader unplugged", ["fail", 4099], [DISCONNECTED]),
]


@pytest.mark.parametrize("setup,first", [case[1:] for case in FIRST_EVENTS],
                         ids=[case[0] for case in FIRST_EVENTS])
def test_a_listener_is_told_where_things_stand(watched, setup, first):
    if setup:
        velk_sim(watched, *setup)
    with EventStream(watched) as early:
        assert early.take(len(first)) == first
        assert_quiet(early)
        # A later listener hears the same, though nothing changed since.
        with EventStream(watched) as late:
            assert late.take(len(first)) == first


def test_card_placed_and_removed(watched):
    with EventStream(watched) as stream:
        assert stream.take(2) == [CONNECTED, PLACED]
        velk_sim(watched, "remove")
        assert stream.next() == REMOVED
        velk_sim(watched, "place", sample("residence-permit"))
        assert stream.next() == PLACED
        assert_quiet(stream)
        velk_sim(watched, "remove")
        assert stream.next() == REMOVED


def test_reader_unplugged_and_back(watched):
    with EventStream(watched) as stream:
        assert stream.take(2) == [CONNECTED, PLACED]
        velk_sim(watched, "fail", 4099)
        assert stream.next() == DISCONNECTED
        assert_quiet(stream)  # said once, not at every look
        velk_sim(watched, "fail", "none")
        # Back with the card it holds, announced afresh.
        assert stream.take(2) == [CONNECTED, PLACED]
        assert wait_until(lambda: watched.request("GET", "/v1/reader").json()["port_open"])


def test_a_read_is_no_card_event(watched):
    with EventStream(watched) as stream:
        assert stream.take(2) == [CONNECTED, PLACED]
        assert watched.read({"photo": "none"}).status == 200
        assert_quiet(stream)
        # A card the read selected may not answer a new search while it
        # lies on the reader: still placed.
        velk_sim(watched, "fail", 128, "--only", "MOX_StartFindIDCard")
        assert_quiet(stream)
        velk_sim(watched, "remove")
        assert stream.next() == REMOVED


def test_reads_go_on_while_listening(watched):
    with EventStream(watched) as stream:
        assert stream.take(2) == [CONNECTED, PLACED]
        for _ in range(5):
            assert watched.read({"photo": "none"}).status == 200
        velk_sim(watched, "remove")
        assert watched.read({"photo": "none"}).json()["error"] == "no_card"
        assert stream.next() == REMOVED


def test_twenty_listeners_share_one_watch(watched):
    streams = [EventStream(watched) for _ in range(20)]
    try:
        for stream in streams:
            assert stream.take(2) == [CONNECTED, PLACED]
        before = finds(watched)
        start = time.monotonic()
        velk_sim(watched, "remove")
        for stream in streams:
            assert stream.next() == REMOVED
        velk_sim(watched, "place", sample("resident-id"))
        for stream in streams:
            assert stream.next() == PLACED
        looks = finds(watched) - before
        elapsed = time.monotonic() - start
        # One look per interval for all of them, not one per listener.
        assert looks <= elapsed / (POLL_MS / 1000) + 3, (looks, elapsed)
    finally:
        for stream in streams:
            stream.close()


def test_no_card_data_in_events(watched):
    seen = []
    with EventStream(watched) as stream:
        for name in ("permanent-residence", "resident-id"):
            velk_sim(watched, "place", sample(name))
            velk_sim(watched, "remove")
            time.sleep(SETTLE)
        while (event := stream.next(timeout=0.2))[0] != "none":
            seen.append(event)
    assert seen and {name for name, _ in seen} <= {"reader", "card"}
    for _, data in seen:
        assert set(data) == {"state"}
        assert data["state"] in {"connected", "disconnected", "placed", "removed"}
    # A card event names its card by a count of the cards placed, never by
    # anything of the card's.
    assert stream.placements and all(isinstance(p, int) and 0 < p < 100
                                      for _, p in stream.placements), stream.placements


def test_no_reader_call_while_nobody_listens(watched):
    # The port is opened at start; after that the reader is left alone.
    at_start = watched.calls()
    time.sleep(3 * SETTLE)
    assert watched.calls() == at_start
    with EventStream(watched) as stream:
        assert stream.take(2) == [CONNECTED, PLACED]
    assert wait_until(lambda: "events: 0 listening" in watched.log_text())
    time.sleep(SETTLE)
    after = len(watched.calls())
    time.sleep(3 * SETTLE)
    assert len(watched.calls()) == after


def test_polling_stops_when_the_last_listener_leaves(watched):
    first = EventStream(watched)
    second = EventStream(watched)
    for stream in (first, second):
        assert stream.take(2) == [CONNECTED, PLACED]
    first.close()
    before = finds(watched)
    time.sleep(3 * SETTLE)
    assert finds(watched) > before, "the watch stopped with a listener left"
    second.close()
    # A look under way may still finish; then no more.
    time.sleep(SETTLE)
    calls = watched.calls()
    time.sleep(3 * SETTLE)
    assert watched.calls() == calls
    assert "MOX_StartFindIDCard" in calls


def test_keep_alive_comment(watched):
    with EventStream(watched) as stream:
        assert stream.take(2) == [CONNECTED, PLACED]
        assert stream.next(timeout=17) == ("comment", "keep-alive")


@pytest.mark.parametrize("value", ["99", "2001", "0", "fast"])
def test_poll_ms_out_of_range_is_refused_at_start(tmp_path, value):
    log = tmp_path / "calls.log"
    done = subprocess.run([*EMULATOR, str(VELK_SERVE), "--listen", "127.0.0.1:0",
                           "--poll-ms", value],
                          env={"MOXSIM_CALL_LOG": str(log)}, capture_output=True, timeout=30)
    assert done.returncode == 2
    assert "--poll-ms" in done.stderr.decode()
    assert not log.exists(), "the reader was touched"


@pytest.mark.parametrize("value", ["100", "2000"])
def test_poll_ms_at_its_limits(start_service, value):
    service = start_service("--poll-ms", value)
    with EventStream(service) as stream:
        assert stream.take(2, timeout=5) == [CONNECTED, PLACED]


def test_a_reader_found_on_another_port_stays_connected(start_service):
    service = start_service("--reader-port", "auto", "--poll-ms", POLL_MS,
                            env={"MOXSIM_PORT": "1001"})
    with EventStream(service) as stream:
        assert stream.take(2) == [CONNECTED, PLACED]
        service.control(port=1003)  # plugged into another socket between two looks
        assert_quiet(stream)
        assert "reader found on port 1003" in service.log_text()
        service.control(port=1003, card="absent")
        assert stream.next() == REMOVED
