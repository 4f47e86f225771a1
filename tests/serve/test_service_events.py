"""The events an administrator collects, as velk-serve tells them outside
systemd (a line of its log each: number, name, level): start and stop,
the reader connected and lost, a configuration refused, and a foreign
origin told at most once a minute per origin, named with every byte an
origin cannot hold escaped, never with the token. Under systemd the same
events reach the journal, each with its own MESSAGE_ID and PRIORITY, read
here from a stand-in of the journal's socket."""

import os
import re
import socket
import struct
import subprocess

import pytest

from serve_harness import EMULATOR, VELK_SERVE, Service, wait_until

ALLOWED = "http://localhost:8000"
EVENT = re.compile(r"^velk-serve: event (\d{4}) ([a-z_]+) \((info|warning|error)\): (.*)$")
# Every reader function failing, as when the reader is unplugged.
UNPLUGGED = {name: 4099 for name in (
    "MOX_OpenPort", "MOX_ClosePort", "MOX_GetSAMStatus", "MOX_GetSAMIDToStr",
    "MOX_StartFindIDCard", "MOX_SelectIDCard", "MOX_ReadBaseMsg", "MOX_ReadBaseFPMsg")}


def events(log):
    """(number, name, level, detail) of each event line of a log."""
    return [match.groups() for match in map(EVENT.match, log.splitlines()) if match]


def numbers(log):
    return [int(event[0]) for event in events(log)]


def test_a_service_s_life_start_reader_lost_and_found_stop(start_service):
    service = start_service("--allow-origin", ALLOWED)
    assert wait_until(lambda: 1004 in numbers(service.log_text()))
    service.control(**UNPLUGGED)
    assert service.read({"photo": "none"}).status == 503
    service.control()
    assert service.read({"photo": "none"}).status == 200
    assert service.stop() == 0
    told = events(service.log_text())
    # The tests' reader is the simulated one, which is told first.
    assert [(int(number), name, level) for number, name, level, _ in told] == [
        (1007, "simulated_reader", "warning"), (1004, "reader_connected", "info"),
        (1000, "service_started", "info"), (1005, "reader_disconnected", "warning"),
        (1004, "reader_connected", "info"), (1001, "service_stopped", "info")]
    assert told[0][3].endswith("libmoxapi.so")
    assert told[1][3] == "port 1001"
    assert told[2][3] == f"listening on {service.url}"


def test_a_foreign_origin_is_told_once_a_minute_and_named_escaped(start_service, tmp_path):
    token_file = tmp_path / "token"
    token_file.write_text("events-token-42\n")
    token_file.chmod(0o600)  # the service refuses a token others may read
    service = start_service("--allow-origin", ALLOWED, "--token-file", token_file)
    attempts = ["http://evil.example", "HTTP://EVIL.example", "http://evil.example",
                "https://other.example:8443", "javascript:alert(1)// forged\"",
                "not an origin at all", "http://[::1]:9000"]
    for origin in attempts:
        answer = service.read({}, headers={"Origin": origin,
                                           "Authorization": "Bearer events-token-42"})
        assert answer.status == 403
    # An allowed page is no refusal; the metrics' refusal of it is no
    # foreign origin either.
    bearer = {"Authorization": "Bearer events-token-42"}
    assert service.request("GET", "/v1/health", headers={"Origin": ALLOWED, **bearer}).status == 200
    assert service.request("GET", "/metrics", headers={"Origin": ALLOWED, **bearer}).status == 403
    log = service.log_text()
    refused = [event for event in events(log) if event[0] == "1006"]
    # One for evil.example however it is spelt, one for other.example, one
    # for all that are no origin, one for the IPv6 page; each named as sent,
    # what an origin cannot hold escaped, so that no header forges a line.
    named = [detail.rsplit(": ", 1)[1] for _, _, _, detail in refused]
    assert named == ["http://evil.example", "https://other.example:8443",
                     r"javascript:alert\x281\x29//\x20forged\x22", "http://[::1]:9000"], named
    assert all(level == "warning" for _, _, level, _ in refused)
    assert "events-token-42" not in log and "not an origin at all" not in log


@pytest.mark.parametrize("args, refused", [
    (("--config", "{config}"), True),
    (("--check-config", "{config}"), False),
], ids=["a service that cannot start", "an administrator checking the file"])
def test_a_refused_configuration_is_an_error_event_of_a_start_only(tmp_path, args, refused):
    config = tmp_path / "velk-serve.toml"
    config.write_text('listen = "0.0.0.0:47701"\n')
    done = subprocess.run(
        [*EMULATOR, str(VELK_SERVE), *[arg.replace("{config}", str(config)) for arg in args]],
        env={"VELK_SERVE_DEFAULT_CONFIG": str(tmp_path / "none.toml"),
             "MOXSIM_CALL_LOG": str(tmp_path / "calls.log")},
        capture_output=True, text=True, timeout=30)
    assert done.returncode == 2
    told = events(done.stderr)
    if refused:
        assert [(number, name, level) for number, name, level, _ in told] == [
            ("1002", "configuration_refused", "error")]
        assert told[0][3].startswith(f"{config}:1: listen: 0.0.0.0:47701 refused")
    else:
        assert told == []


# The administrator's guide's table: Event ID, the journal's priority.
JOURNAL_EVENTS = {1000: 6, 1001: 6, 1002: 3, 1003: 3, 1004: 6, 1005: 4, 1006: 4, 1007: 4}
MESSAGE_ID_PREFIX = "b9d1992a25154138aa7171c66126"
INTERPOSER = os.environ.get("VELK_JOURNAL_SOCKET_INTERPOSER", "")
needs_journal = pytest.mark.skipif(not INTERPOSER,
                                   reason="this build sends no events to the journal")


def journal_fields(datagram):
    """The fields of an entry in the journal's native protocol."""
    fields, rest = {}, datagram
    while rest:
        line, _, after = rest.partition(b"\n")
        if b"=" in line:
            name, _, value = line.partition(b"=")
            rest = after
        else:  # NAME, a 64-bit length, the value, a line break
            name, (length,) = line, struct.unpack("<Q", after[:8])
            value, rest = after[8:8 + length], after[9 + length:]
        fields[name.decode()] = value.decode()
    return fields


class StandInJournal:
    """A socket where the service's journal entries arrive, and the
    environment that makes its standard error the journal's stream."""

    def __init__(self, folder):
        self.path = folder / "journal.socket"
        self.socket = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
        self.socket.bind(str(self.path))
        self.socket.setblocking(False)

    def environment(self, stderr_path):
        stderr_path.touch()
        status = os.stat(stderr_path)
        return {"LD_PRELOAD": INTERPOSER, "VELK_JOURNAL_SOCKET": str(self.path),
                "JOURNAL_STREAM": f"{status.st_dev}:{status.st_ino}",
                "ASAN_OPTIONS": (os.environ.get("ASAN_OPTIONS", "") +
                                 ":verify_asan_link_order=0").lstrip(":")}

    def entries(self):
        found = []
        while True:
            try:
                found.append(journal_fields(self.socket.recv(65536)))
            except BlockingIOError:
                return found

    def close(self):
        self.socket.close()


def assert_journal_entry(entry):
    number = int(entry["VELK_EVENT_ID"])
    assert entry["MESSAGE_ID"] == f"{MESSAGE_ID_PREFIX}{number}", entry
    assert int(entry["PRIORITY"]) == JOURNAL_EVENTS[number], entry
    assert entry["SYSLOG_IDENTIFIER"] == "velk-serve"
    assert entry["MESSAGE"].startswith(f"velk-serve: event {number} "), entry
    return number


@needs_journal
def test_each_journal_event_carries_its_own_message_id_and_priority(tmp_path):
    journal = StandInJournal(tmp_path)
    folder = tmp_path / "service"
    folder.mkdir()
    try:
        service = Service(folder, ["--allow-origin", ALLOWED],
                          env=journal.environment(folder / "stderr.log"))
        told = []

        def started():
            told.extend(journal.entries())
            return any(entry.get("VELK_EVENT_ID") == "1000" for entry in told)

        assert wait_until(started)
        service.control(**UNPLUGGED)
        assert service.read({"photo": "none"}).status == 503
        service.control()
        assert service.read({"photo": "none"}).status == 200
        assert service.read({}, headers={"Origin": "http://evil.example"}).status == 403
        assert service.stop() == 0
        told += journal.entries()
        assert [assert_journal_entry(entry) for entry in told] == [
            1007, 1004, 1000, 1005, 1004, 1006, 1001]
        # The journal has them: the log (the journal's stream) has no line
        # of its own for each.
        assert events(service.log_text()) == []

        # A configuration refused, the service's last word.
        bad = tmp_path / "bad.toml"
        bad.write_text("colour = 'blue'\n")
        stderr_path = tmp_path / "bad-stderr.log"
        environment = {**os.environ, **journal.environment(stderr_path),
                       "VELK_SERVE_DEFAULT_CONFIG": str(tmp_path / "none.toml")}
        with open(stderr_path, "wb") as stderr:
            done = subprocess.run([str(VELK_SERVE), "--config", bad, "--listen", "127.0.0.1:0"],
                                  env=environment, stdout=subprocess.DEVNULL, stderr=stderr,
                                  timeout=30)
        assert done.returncode == 2
        assert [assert_journal_entry(entry) for entry in journal.entries()] == [1002]
    finally:
        journal.close()
