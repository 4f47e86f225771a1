"""Running velk-serve on the simulated reader for the service tests.

The build passes its folders in the environment (tests/serve/CMakeLists.txt):
VELK_BIN_DIR, VELK_SAMPLES_DIR and VELK_DECODER_VARIANTS, and for a cross
build VELK_EMULATOR, the command line that runs its programs. A service
looks for its default configuration file in its test's folder
(VELK_SERVE_DEFAULT_CONFIG), never in the computer's /etc. The simulated
reader logs every call to MOXSIM_CALL_LOG and takes its state from
MOXSIM_CONTROL (stubs/moxapi/moxsim.h), so a test sees exactly what the
service asked of the reader and can take the card away or make the reader
fail while the service runs.

Every service and velk-read of a run judges the cards on one day, TODAY
(--today): VELK_TEST_TODAY when set (the date leg, scripts/legs/
16-dates.sh, runs the tests that depend on it on other days), else the
computer's date when the run starts, so that no test sees the day change
under it.
"""

import datetime
import http.client
import json
import os
import shlex
import subprocess
import time
from dataclasses import dataclass
import sys
from pathlib import Path

import pytest

sys.path.insert(0, str(Path(__file__).resolve().parents[1]))
from system_libraries import absent_reason  # noqa: E402  (tests/, shared with the tool tests)

BIN_DIR = Path(os.environ["VELK_BIN_DIR"])
SAMPLES_DIR = Path(os.environ["VELK_SAMPLES_DIR"])
DATA_DIR = Path(__file__).resolve().parent.parent / "data"
DECODER_VARIANTS = Path(os.environ.get("VELK_DECODER_VARIANTS", "/nonexistent"))
VELK_SERVE = Path(os.environ.get("VELK_SERVE", BIN_DIR / "velk-serve"))
EMULATOR = shlex.split(os.environ.get("VELK_EMULATOR", ""))

DATA_DIR = Path(__file__).resolve().parents[1] / "data"
TODAY = os.environ.get("VELK_TEST_TODAY") or datetime.date.today().isoformat()
RECEIPTS = os.environ.get("VELK_SERVE_RECEIPTS", "ON") == "ON"
# tests/serve/plant_link.c, where the service runs natively.
PLANT_LINK = os.environ.get("VELK_PLANT_LINK", "")
needs_plant_link = pytest.mark.skipif(not PLANT_LINK,
                                      reason="no link planter for a service under an emulator")


def plant_link_env(at, target):
    """The environment that has the service meet a link to `target` at
    `at` right after it removes `at`."""
    asan = os.environ.get("ASAN_OPTIONS", "")
    return {"LD_PRELOAD": PLANT_LINK, "VELK_PLANT_AT": str(at), "VELK_PLANT_TARGET": str(target),
            # The planter is loaded before a sanitizer's runtime.
            "ASAN_OPTIONS": f"{asan}:verify_asan_link_order=0".lstrip(":")}

SAMPLE_CARDS = ["resident-id", "residence-permit", "permanent-residence",
                "permanent-residence-v2"]
READ_CALLS = ("MOX_StartFindIDCard", "MOX_SelectIDCard", "MOX_ReadBaseMsg",
              "MOX_ReadBaseFPMsg")


def card_file(name):
    return SAMPLES_DIR / "cards" / f"{name}.card"


def card_values(name):
    """The `key = value` pairs of a sample card file."""
    values = {}
    for line in card_file(name).read_text(encoding="utf-8").splitlines():
        line = line.strip()
        if line and not line.startswith("#"):
            key, _, value = line.partition("=")
            values[key.strip()] = value.strip().strip('"')
    return values


def card_name(name):
    """(field key, text) of the holder's name on a sample card: the first
    permanent-residence layout has a Chinese and a Latin one."""
    key = "chinese_name" if name == "permanent-residence" else "name"
    return key, card_values(name)[key]


def data_table(name):
    """A table of cases shared by every interface (tests/data/)."""
    return json.loads((DATA_DIR / name).read_text(encoding="utf-8"))


def velk_read_json(card, *args):
    """velk-read --json on the simulated reader serving sample `card`."""
    environment = {k: v for k, v in os.environ.items()
                   if k not in ("LD_LIBRARY_PATH", "LD_PRELOAD")}
    environment["MOXSIM_CARD"] = str(card_file(card))
    today = [] if "--today" in args else ["--today", TODAY]
    done = subprocess.run([*EMULATOR, str(BIN_DIR / "velk-read"), "--json", *today, *args],
                          env=environment, capture_output=True, timeout=60, check=True)
    return json.loads(done.stdout)


@dataclass
class Answer:
    status: int
    headers: dict  # lower-case names
    body: bytes

    def json(self):
        return json.loads(self.body)


class Service:
    """One velk-serve process listening on a free loopback port (listen=None:
    where its configuration file says); `program`: another velk-serve than
    the build's (a copy in a layout of a test's own); `clock`: the checks on
    the computer's date, not TODAY."""

    def __init__(self, folder, args=(), env=None, listen="127.0.0.1:0", preexec_fn=None,
                 program=None, clock=False):
        self.folder = Path(folder)
        self.call_log = self.folder / "calls.log"
        self.control_file = self.folder / "control"
        self.stderr_path = self.folder / "stderr.log"
        environment = {k: v for k, v in os.environ.items()
                       if k not in ("MOXSIM_CARD", "LD_LIBRARY_PATH", "LD_PRELOAD")}
        # The receipts' key is made in the test's folder, never the
        # account's own state folder.
        environment.update({"MOXSIM_CALL_LOG": str(self.call_log),
                            "MOXSIM_CONTROL": str(self.control_file),
                            "XDG_STATE_HOME": str(self.folder),
                            "VELK_SERVE_DEFAULT_CONFIG": str(self.folder / "default.toml")})
        environment.update(env or {})
        self._stderr = open(self.stderr_path, "wb")
        listen_args = ["--listen", listen] if listen is not None else []
        args = [str(arg) for arg in args]
        if not clock and "--today" not in args:
            args = ["--today", TODAY, *args]
        self.process = subprocess.Popen([*EMULATOR, str(program or VELK_SERVE), *listen_args,
                                         *args],
                                        env=environment, stdout=subprocess.PIPE,
                                        stderr=self._stderr, preexec_fn=preexec_fn)
        line = self.process.stdout.readline().decode()
        if not line.startswith("velk-serve: listening on http://"):
            self.stop()
            raise RuntimeError(f"velk-serve did not start: {line!r} {self.log_text()}")
        self.url = line.split()[-1]
        self.host = self.url.removeprefix("http://")
        self.port = int(self.host.rsplit(":", 1)[1])
        self.address = "::1" if self.host.startswith("[") else "127.0.0.1"

    def stop(self):
        stop_process(self.process)
        self._stderr.close()
        return self.process.returncode

    def log_text(self):
        if not self._stderr.closed:
            self._stderr.flush()
        return self.stderr_path.read_text(encoding="utf-8", errors="replace")

    def calls(self, *functions):
        """The reader functions called so far, in order; only `functions`
        when named."""
        if not self.call_log.exists():
            return []
        called = [line.split()[0] for line in self.call_log.read_text().splitlines()]
        return [name for name in called if not functions or name in functions]

    def calls_on_ports(self, function):
        """The ports `function` was called on so far, in order."""
        if not self.call_log.exists():
            return []
        return [int(line.split()[1].removeprefix("port="))
                for line in self.call_log.read_text().splitlines()
                if line.split()[0] == function]

    def control(self, card=None, card_file_name=None, port=None, **forced):
        """Sets the simulated reader's state: card "present" or "absent",
        the sample card to serve, the one port the reader is plugged into,
        reader functions forced to a status."""
        lines = []
        if card is not None:
            lines.append(f"card = {card}")
        if port is not None:
            lines.append(f"port = {port}")
        if card_file_name is not None:
            lines.append(f"card_file = {card_file(card_file_name)}")
        lines += [f"{function} = {status}" for function, status in forced.items()]
        temporary = self.control_file.with_suffix(".new")
        temporary.write_text("\n".join(lines) + "\n")
        temporary.replace(self.control_file)

    def connection(self, timeout=30):
        return http.client.HTTPConnection(self.address, self.port, timeout=timeout)

    def request(self, method, path, body=None, headers=None, host=None, connection=None,
                timeout=30):
        """One request; `host` replaces the Host header (None: the
        service's own address)."""
        own = connection is None
        connection = connection or self.connection(timeout)
        try:
            connection.putrequest(method, path, skip_host=True, skip_accept_encoding=True)
            connection.putheader("Host", self.host if host is None else host)
            payload = body.encode() if isinstance(body, str) else body
            all_headers = dict(headers or {})
            if payload is not None and "Content-Length" not in all_headers:
                all_headers["Content-Length"] = str(len(payload))
            for name, value in all_headers.items():
                connection.putheader(name, value)
            connection.endheaders(payload)
            response = connection.getresponse()
            headers = {k.lower(): v for k, v in response.getheaders()}
            # An event stream never ends: its headers are the whole answer
            # here, and the connection is closed on them.
            streaming = headers.get("content-type", "").startswith("text/event-stream")
            return Answer(response.status, headers, b"" if streaming else response.read())
        finally:
            if own:
                connection.close()

    def read(self, body=None, headers=None, **kwargs):
        """POST /v1/read with a JSON body (a dict, or text as it is)."""
        text = json.dumps(body if body is not None else {}) if not isinstance(body, str) else body
        all_headers = {"Content-Type": "application/json", **(headers or {})}
        return self.request("POST", "/v1/read", text, all_headers, **kwargs)

    def rss_kib(self):
        for line in Path(f"/proc/{self.process.pid}/status").read_text().splitlines():
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
        raise RuntimeError("no VmRSS")


def stop_process(process, timeout=10):
    """Asks `process` to end, and ends it when it has not within `timeout`."""
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def wait_until(predicate, timeout=10.0):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if predicate():
            return True
        time.sleep(0.05)
    return predicate()
