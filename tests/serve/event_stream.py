"""A listener of velk-serve's GET /v1/events for the tests, and velk-sim,
which the tests use to place and take away the card as a person would."""

import json
import os
import queue
import socket
import subprocess
import threading
from pathlib import Path

from serve_harness import BIN_DIR, EMULATOR, SAMPLES_DIR

VELK_SIM = Path(os.environ.get("VELK_SIM", BIN_DIR / "velk-sim"))


def velk_sim(service, *args):
    """Runs velk-sim on the service's control file; its output."""
    done = subprocess.run([*EMULATOR, str(VELK_SIM), *map(str, args)],
                          env={**os.environ, "MOXSIM_CONTROL": str(service.control_file)},
                          capture_output=True, text=True, timeout=30)
    assert done.returncode == 0, done.stderr
    return done.stdout


def sample(name):
    return SAMPLES_DIR / "cards" / f"{name}.card"


class EventStream:
    """One GET /v1/events: the status and headers, then each event as
    (name, data) and each comment as ("comment", text), in order. A card
    event's placement (which card it is about, a count of the cards placed)
    is taken out of its data into `placements`, (state, placement) in
    order, so that the events compare as the states they are."""

    def __init__(self, service, headers=None, timeout=10):
        self.socket = socket.create_connection(("127.0.0.1", service.port), timeout=timeout)
        lines = [f"GET /v1/events HTTP/1.1", f"Host: {service.host}",
                 *(f"{name}: {value}" for name, value in (headers or {}).items()), "", ""]
        self.socket.sendall("\r\n".join(lines).encode())
        self.file = self.socket.makefile("rb")
        status = self.file.readline().decode()
        self.status = int(status.split()[1])
        self.headers = {}
        while (line := self.file.readline().decode().rstrip("\r\n")):
            name, _, value = line.partition(":")
            self.headers[name.strip().lower()] = value.strip()
        self.events = queue.Queue()
        self.placements = []
        self.socket.settimeout(None)
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()

    def _read(self):
        name, data = None, []
        try:
            for raw in self.file:
                line = raw.decode().rstrip("\r\n")
                if line.startswith(":"):
                    self.events.put(("comment", line[1:].strip()))
                elif line.startswith("event:"):
                    name = line[6:].strip()
                elif line.startswith("data:"):
                    data.append(line[5:].strip())
                elif line == "" and name:
                    fields = json.loads("\n".join(data))
                    if name == "card":
                        self.placements.append((fields.get("state"), fields.pop("placement", None)))
                    self.events.put((name, fields))
                    name, data = None, []
        except (OSError, ValueError):
            pass
        self.events.put(("end", None))

    def next(self, timeout=5):
        """The next event; ("none", None) when none came in time."""
        try:
            return self.events.get(timeout=timeout)
        except queue.Empty:
            return ("none", None)

    def take(self, count, timeout=5):
        return [self.next(timeout) for _ in range(count)]

    def close(self):
        try:
            self.socket.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        self.socket.close()
        self._reader.join(timeout=5)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def state(name, value):
    return (name, {"state": value})


CONNECTED = state("reader", "connected")
DISCONNECTED = state("reader", "disconnected")
PLACED = state("card", "placed")
REMOVED = state("card", "removed")
