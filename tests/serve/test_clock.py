"""The programs' own clock, where no --today is given: the day velk-read and
velk-serve judge the checks on is this computer's date in its time zone,
and velk-serve's receipts and log carry the time as it is, 2038 and later
included. Each program runs alone under libfaketime (Debian's faketime):
never the test runner, whose waits for its children break under it. The
clock is set to 20:00 UTC on TODAY (serve_harness: VELK_TEST_TODAY, which
the date leg sets together with TZ, else today), the hour at which the local
date is already the next day east of UTC+4 and still the same one west.
"""

import base64
import datetime
import json
import os
import subprocess
import sys
from pathlib import Path

import pytest

from serve_harness import BIN_DIR, EMULATOR, RECEIPTS, TODAY, VELK_SERVE, card_file

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "examples" / "receipts"))
from verify_receipt import verify_receipt  # noqa: E402  the guide's own verifier

LIBFAKETIME = Path("/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1")
NONCE = "clock-test-nonce-0001"

pytestmark = pytest.mark.skipif(
    bool(EMULATOR), reason="the host's libfaketime cannot be preloaded into the target's programs")

MOMENT = datetime.datetime.combine(datetime.date.fromisoformat(TODAY), datetime.time(20),
                                   tzinfo=datetime.timezone.utc)
EPOCH = int(MOMENT.timestamp())


def local_date():
    """The date at MOMENT in this run's time zone (TZ, else the computer's)."""
    return datetime.datetime.fromtimestamp(EPOCH).date().isoformat()


def fake_clock():
    assert LIBFAKETIME.exists(), f"{LIBFAKETIME} is missing: scripts/setup.sh installs faketime"
    # The monotonic clock stays real: the service's timers and waits use it.
    return {"LD_PRELOAD": str(LIBFAKETIME), "FAKETIME_FMT": "%s", "FAKETIME": f"@{EPOCH}",
            "FAKETIME_DONT_FAKE_MONOTONIC": "1"}


def test_velk_read_judges_on_the_local_date():
    environment = {k: v for k, v in os.environ.items() if k != "LD_LIBRARY_PATH"}
    environment.update(fake_clock(), MOXSIM_CARD=str(card_file("resident-id")))
    done = subprocess.run([str(BIN_DIR / "velk-read"), "--json"], env=environment,
                          capture_output=True, timeout=60)
    assert done.returncode == 0, done.stderr
    assert json.loads(done.stdout)["today"] == local_date()


def test_velk_serve_on_its_own_clock(start_service, tmp_path):
    log, key_file = tmp_path / "serve.log", tmp_path / "receipts.key"
    service = start_service("--allow-origin", "http://localhost:8000", "--log-file", log,
                            "--key-file", key_file, env=fake_clock(), clock=True)
    service.control(card_file_name="resident-id")
    request = {"photo": "none", **({"nonce": NONCE} if RECEIPTS else {})}
    answer = service.read(request, headers={"Origin": "http://localhost:8000"})
    assert answer.status == 200, answer.body
    body = answer.json()
    assert body["today"] == local_date()
    if RECEIPTS:
        payload = body["receipt"].split(".")[1]
        claims = json.loads(base64.urlsafe_b64decode(payload + "=" * (-len(payload) % 4)))
        assert EPOCH <= claims["iat"] < EPOCH + 120, claims["iat"]
        # The guide's verifier takes it on that day, and not two minutes on.
        done = subprocess.run([str(VELK_SERVE), "--key-file", str(key_file), "--public-key"],
                              capture_output=True, timeout=60, check=True)
        key = json.loads(done.stdout)
        verified = verify_receipt(body["receipt"], key, NONCE, "http://localhost:8000",
                                  now=claims["iat"] + 1)
        assert verified["iat"] == claims["iat"]
        with pytest.raises(ValueError):
            verify_receipt(body["receipt"], key, NONCE, "http://localhost:8000",
                           now=claims["iat"] + 121)
    # The log file's times are UTC whatever the zone.
    assert log.read_text(encoding="utf-8").startswith(f"{MOMENT:%Y-%m-%dT%H:}")
