"""Attacks on the service as a whole, from this computer: a flood of silent
connections or of event listeners that would take every file descriptor,
a program standing in for the service on the other loopback family, and
request bodies smuggled past the framing. Every flood is bounded in count
and time and runs against a service whose limit of open files the test
sets, so that it does not depend on the machine's."""

import json
import resource
import socket
import threading
import time
from pathlib import Path

import pytest

from serve_harness import EMULATOR, Service, wait_until

ALLOWED = "http://localhost:8000"
OTHER = "https://counter.example"


def limited_to(files):
    """A service with a soft and hard limit of `files` open files."""
    return lambda: resource.setrlimit(resource.RLIMIT_NOFILE, (files, files))


@pytest.fixture
def limited_service(tmp_path):
    services = []

    def start(files, *args):
        folder = tmp_path / f"service-{len(services)}"
        folder.mkdir()
        service = Service(folder, ["--allow-origin", ALLOWED, "--allow-origin", OTHER, *args],
                          preexec_fn=limited_to(files))
        services.append(service)
        return service

    yield start
    for service in services:
        assert service.stop() == 0, service.log_text()


def cpu_seconds(pid):
    fields = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / 100  # utime + stime in ticks


def open_silent(service, count, opening=""):
    """`count` connections that send `opening` and then nothing."""
    sockets = []
    for _ in range(count):
        connection = socket.create_connection(("127.0.0.1", service.port), timeout=5)
        if opening:
            connection.sendall(opening.format(host=service.host).encode())
        sockets.append(connection)
    return sockets


# What each connection of a flood sends before it falls silent: nothing,
# half a header, or a whole header whose body never comes.
OPENINGS = {
    "silent": "",
    "half a header": "GET /v1/health HTTP/1.1\r\nHost: {host}\r\n",
    "a body that never comes": "POST /v1/read HTTP/1.1\r\nHost: {host}\r\n"
                               "Content-Type: application/json\r\nContent-Length: 100\r\n\r\n{{",
}


def listen(service, origin):
    """Opens /v1/events; the status line of the answer."""
    connection = socket.create_connection(("127.0.0.1", service.port), timeout=5)
    origin_line = f"Origin: {origin}\r\n" if origin else ""
    connection.sendall(f"GET /v1/events HTTP/1.1\r\nHost: {service.host}\r\n{origin_line}\r\n"
                       .encode())
    status = b""
    while b"\r\n" not in status:
        chunk = connection.recv(256)
        if not chunk:
            break
        status += chunk
    return connection, status.split(b"\r\n", 1)[0].decode()


def timed_read(service):
    start = time.monotonic()
    answer = service.read({"photo": "none"}, headers={"Origin": ALLOWED}, timeout=5)
    return answer, time.monotonic() - start


class TestFloods:
    # 200 open files: caps below the flood. 20: fewer than the service
    # itself and its cap need, so that accept runs out of descriptors (not
    # under an emulator, which needs descriptors of its own).
    @pytest.mark.parametrize("opening", OPENINGS.values(), ids=OPENINGS.keys())
    @pytest.mark.parametrize("files", [200, pytest.param(20, marks=pytest.mark.skipif(
        bool(EMULATOR), reason="the emulator needs more than 20 open files of its own"))])
    def test_a_read_gets_through_a_flood_of_silent_connections(self, limited_service, files,
                                                               opening):
        service = limited_service(files)
        flood = []
        try:
            before = cpu_seconds(service.process.pid)
            flood = open_silent(service, 300, opening)
            time.sleep(1)
            # Not a loop retrying accept: under a fifth of a core (a core
            # under an emulator, where each accept costs more).
            assert cpu_seconds(service.process.pid) - before < (1.0 if EMULATOR else 0.3)
            answer, took = timed_read(service)
            assert answer.status == 200 and took < 5, (answer.status, took)
        finally:
            for connection in flood:
                connection.close()
        assert "at the cap of" in service.log_text()
        # Once the flood is gone, everything works as before.
        assert service.request("GET", "/v1/health").status == 200

    def test_listeners_are_capped_per_origin_and_reads_go_on(self, limited_service):
        service = limited_service(200)
        streams = []
        try:
            statuses = []
            for _ in range(40):
                connection, status = listen(service, ALLOWED)
                streams.append(connection)
                statuses.append(status)
            admitted = [s for s in statuses if s.startswith("HTTP/1.1 200")]
            refused = [s for s in statuses if s.startswith("HTTP/1.1 503")]
            assert (len(admitted), len(refused)) == (32, 8), statuses
            # Another page, and a program on this computer, still listen.
            for origin in (OTHER, None):
                connection, status = listen(service, origin)
                streams.append(connection)
                assert status.startswith("HTTP/1.1 200"), (origin, status)
            answer, took = timed_read(service)
            assert answer.status == 200 and took < 5
        finally:
            for connection in streams:
                connection.close()
        # The listeners that left make room again.
        time.sleep(0.5)
        connection, status = listen(service, ALLOWED)
        connection.close()
        assert status.startswith("HTTP/1.1 200"), status

    def test_listeners_of_some_origins_leave_the_others_their_share(self, limited_service):
        # 200 open files: 68 listeners, 32 an origin; each of the two
        # configured origins has 22 of them to itself. A program floods
        # with no origin and with a forged ALLOWED: OTHER's pages still
        # find their 22 places, and reads still find theirs.
        service = limited_service(200)
        streams = []
        try:
            flood = {}
            for origin in (None, ALLOWED):
                statuses = []
                for _ in range(40):
                    connection, status = listen(service, origin)
                    streams.append(connection)
                    statuses.append(status.startswith("HTTP/1.1 200"))
                flood[origin] = sum(statuses)
            assert flood == {None: 24, ALLOWED: 22}, flood
            for _ in range(22):
                connection, status = listen(service, OTHER)
                streams.append(connection)
                assert status.startswith("HTTP/1.1 200"), status
            # The service is at its 68: nobody takes another.
            for origin in (OTHER, ALLOWED, None):
                connection, status = listen(service, origin)
                streams.append(connection)
                assert status.startswith("HTTP/1.1 503"), (origin, status)
            answer, took = timed_read(service)
            assert answer.status == 200 and took < 5
        finally:
            for connection in streams:
                connection.close()

    def test_reads_in_line_are_capped_per_origin_and_behind_a_card_wait(self, limited_service):
        service = limited_service(200)
        service.control(card="absent")
        waiting = [None] * 16

        def park(index):
            waiting[index] = service.read({"wait_ms": 20000, "photo": "none"},
                                          headers={"Origin": ALLOWED}, timeout=30)

        threads = [threading.Thread(target=park, args=(i,)) for i in range(len(waiting))]
        for thread in threads:
            thread.start()
        assert wait_until(lambda: "MOX_StartFindIDCard" in service.calls())
        time.sleep(0.3)
        # Another read of the origin finds its 16 places taken: told at
        # once, not after its 20 s.
        start = time.monotonic()
        answer = service.read({"wait_ms": 20000, "photo": "none"}, headers={"Origin": ALLOWED})
        assert answer.status == 503 and answer.json()["error"] == "reader_busy"
        assert time.monotonic() - start < 1.5
        # Another origin's read behind one waiting for a card: its own short
        # limit, not the minute the card may take.
        start = time.monotonic()
        answer = service.read({"wait_ms": 20000, "photo": "none"}, headers={"Origin": OTHER})
        assert answer.status == 503 and answer.json()["error"] == "reader_busy"
        assert time.monotonic() - start < 6
        service.control(card_file_name="resident-id")
        for thread in threads:
            thread.join()
        # The one waiting for the card got it; those behind it gave up.
        assert sorted(answer.status for answer in waiting) == [200] + [503] * 15

    def test_parked_reads_never_fill_the_connections(self, limited_service):
        # 200 open files: 136 connections, 34 reads in line. 150 reads of
        # programs that wait for a card: the rest are answered at once,
        # and a new connection is still served.
        service = limited_service(200)
        service.control(card="absent")
        body = json.dumps({"wait_ms": 20000, "photo": "none"})
        request = (f"POST /v1/read HTTP/1.1\r\nHost: {service.host}\r\n"
                   f"Content-Type: application/json\r\nContent-Length: {len(body)}\r\n\r\n{body}")
        parked = open_silent(service, 150, request.replace("{", "{{").replace("}", "}}"))
        try:
            start = time.monotonic()
            assert service.request("GET", "/v1/health", timeout=5).status == 200
            assert time.monotonic() - start < 5
        finally:
            for connection in parked:
                connection.close()
        assert "as many reads in line as it may" in service.log_text()

    def test_a_refused_listener_is_told_why(self, limited_service):
        service = limited_service(200)
        streams = [listen(service, ALLOWED)[0] for _ in range(32)]
        try:
            answer = service.request("GET", "/v1/events", headers={"Origin": ALLOWED})
            assert answer.status == 503
            assert answer.json()["error"] == "too_many_listeners"
        finally:
            for connection in streams:
                connection.close()

    def test_the_soft_limit_is_raised_at_start(self, tmp_path):
        hard = resource.getrlimit(resource.RLIMIT_NOFILE)[1]
        if hard != resource.RLIM_INFINITY and hard <= 256:
            pytest.skip(f"a hard limit of {hard} open files leaves nothing to raise")
        service = Service(tmp_path, preexec_fn=lambda: resource.setrlimit(
            resource.RLIMIT_NOFILE, (256, hard)))
        try:
            limits = Path(f"/proc/{service.process.pid}/limits").read_text()
            line = next(line for line in limits.splitlines() if line.startswith("Max open files"))
            wanted = 4096 if hard == resource.RLIM_INFINITY else min(hard, 4096)
            assert line.split()[3] == str(wanted), line
        finally:
            service.stop()


def free_port_on_both():
    for _ in range(50):
        with socket.socket(socket.AF_INET) as probe:
            probe.bind(("127.0.0.1", 0))
            port = probe.getsockname()[1]
        try:
            with socket.socket(socket.AF_INET6) as probe6:
                probe6.bind(("::1", port))
            return port
        except OSError:
            continue
    pytest.skip("no port free on both loopback addresses")


class TestImpostor:
    @pytest.mark.parametrize("family,address", [(socket.AF_INET6, "::1"),
                                                (socket.AF_INET, "127.0.0.1")])
    def test_localhost_does_not_start_beside_an_impostor(self, tmp_path, family, address):
        port = free_port_on_both()
        impostor = socket.socket(family)
        if family == socket.AF_INET6:
            impostor.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_V6ONLY, 1)
        impostor.bind((address, port))
        impostor.listen()
        try:
            with pytest.raises(RuntimeError, match="cannot listen on"):
                Service(tmp_path, listen=f"localhost:{port}")
        finally:
            impostor.close()

    def test_localhost_listens_on_both_and_takes_each_name(self, start_service):
        service = start_service("--allow-origin", ALLOWED, listen="localhost:0")
        assert service.url.startswith("http://localhost:")
        for name in ("127.0.0.1", "[::1]", "localhost", "LocalHost"):
            assert service.request("GET", "/v1/health", host=f"{name}:{service.port}").status \
                == 200, name
        with socket.create_connection(("::1", service.port), timeout=5) as connection:
            connection.sendall(f"GET /v1/health HTTP/1.1\r\nHost: [::1]:{service.port}\r\n"
                               "Connection: close\r\n\r\n".encode())
            assert connection.recv(64).startswith(b"HTTP/1.1 200")

    @pytest.mark.parametrize("listen,refused", [
        ("127.0.0.1:0", ["[::1]", "localhost"]),
        ("[::1]:0", ["127.0.0.1", "localhost"]),
    ])
    def test_a_host_it_does_not_listen_on_is_refused(self, start_service, listen, refused):
        service = start_service("--allow-origin", ALLOWED, listen=listen)
        for name in refused:
            answer = service.request("GET", "/v1/reader", host=f"{name}:{service.port}",
                                     headers={"Authorization": "Bearer x"})
            assert answer.status == 421, name
        assert "MOX_GetSAMID" not in service.calls()


# What a smuggler sends as Transfer-Encoding: each is refused with 400, the
# connection ends, and the body hidden behind it is never served.
SMUGGLED = [
    ("xchunked", ["Transfer-Encoding: xchunked"]),
    ("identity", ["Transfer-Encoding: identity"]),
    ("gzip", ["Transfer-Encoding: gzip"]),
    ("chunked then identity", ["Transfer-Encoding: chunked, identity"]),
    ("chunked twice in one", ["Transfer-Encoding: chunked, chunked"]),
    ("chunked in two headers", ["Transfer-Encoding: chunked", "Transfer-Encoding: chunked"]),
    ("gzip then chunked", ["Transfer-Encoding: gzip, chunked"]),
    ("chunked with a length", ["Transfer-Encoding: chunked", "Content-Length: 5"]),
    ("a space before the colon", ["Transfer-Encoding : chunked"]),
]


@pytest.mark.parametrize("headers", [case[1] for case in SMUGGLED],
                         ids=[case[0] for case in SMUGGLED])
def test_smuggled_bodies_are_refused(service, headers):
    hidden = f"GET /v1/reader HTTP/1.1\r\nHost: {service.host}\r\n\r\n"
    request = (f"POST /v1/read HTTP/1.1\r\nHost: {service.host}\r\n"
               "Content-Type: application/json\r\n" + "".join(h + "\r\n" for h in headers) +
               "\r\n" + "0\r\n\r\n" + hidden)
    before = service.calls()
    with socket.create_connection(("127.0.0.1", service.port), timeout=5) as connection:
        connection.sendall(request.encode())
        received = b""
        while chunk := connection.recv(4096):  # the service ends the connection
            received += chunk
    assert received.startswith(b"HTTP/1.1 400"), received[:80]
    assert received.count(b"HTTP/1.1 ") == 1, "the hidden request was served"
    assert service.calls() == before, "the reader was touched"


# HTTP's names and codings are of any letter case.
@pytest.mark.parametrize("coding", ["chunked", "Chunked", "CHUNKED", "cHuNkEd"])
def test_chunked_alone_is_read(service, coding):
    body = json.dumps({"photo": "none"}).encode()
    request = (f"POST /v1/read HTTP/1.1\r\nHost: {service.host}\r\n"
               f"Content-Type: application/json\r\nTransfer-Encoding: {coding}\r\n"
               "Connection: close\r\n\r\n").encode() + b"%x\r\n%s\r\n0\r\n\r\n" % (len(body), body)
    with socket.create_connection(("127.0.0.1", service.port), timeout=10) as connection:
        connection.sendall(request)
        received = b""
        while chunk := connection.recv(65536):
            received += chunk
    assert received.startswith(b"HTTP/1.1 200"), received[:200]
