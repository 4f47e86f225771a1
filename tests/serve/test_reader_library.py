"""velk-serve on a computer as it is before, and after, the reader vendor's
software is installed: it starts without the reader library (or without
its own library), says what is missing where, finds the reader library
once it is put in place without a restart; and the simulated reader
never passes unnoticed."""

import importlib.util
import os
import shutil
import subprocess
from pathlib import Path

import pytest

from serve_harness import BIN_DIR, DECODER_VARIANTS, EMULATOR, Service, wait_until

ROOT = Path(__file__).resolve().parents[2]
_spec = importlib.util.spec_from_file_location("validate", ROOT / "docs" / "schema" / "validate.py")
schema = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(schema)

LIBRARY = "libVelkDecompose.so.1"
READER = "libmoxapi.so"
# The card core, which the service links: every installation has it.
CARD_CORE = "libVelkCard.so.1"
# Where an installation of this build keeps its libraries, seen from its top:
# lib/, or lib/<triplet>/ in the builds of the Debian packages.
LIBDIR = os.environ.get("VELK_INSTALL_LIBDIR", "lib")


def installation(folder, *libraries):
    """bin/velk-serve with `libraries` of the build in its library folder,
    as an installation lays them out."""
    (folder / "bin").mkdir()
    (folder / LIBDIR).mkdir(parents=True)
    program = folder / "bin" / "velk-serve"
    shutil.copy2(BIN_DIR / "velk-serve", program)
    for name in (CARD_CORE, *libraries):
        shutil.copy2(BIN_DIR / name, folder / LIBDIR / name)
    return program


# (what is installed, the error, what the log names)
MISSING = [
    ("the reader library", (LIBRARY, "libDLL_File.so"), "reader_library_missing",
     f"{READER}, the card reader vendor's library that {LIBRARY} needs, was not found in "),
    ("the library", (), "library_missing", f"{LIBRARY} not found in "),
]


@pytest.mark.parametrize("name,libraries,error,logged", MISSING, ids=[m[0] for m in MISSING])
def test_starts_without_and_says_what_is_missing(start_service, tmp_path, name, libraries,
                                                 error, logged):
    program = installation(tmp_path, *libraries)
    service = start_service("--allow-origin", "http://localhost:8000", program=program)
    health = service.request("GET", "/v1/health")
    assert health.status == 200 and health.json()["simulated"] is False
    for answer, kind in ((service.request("GET", "/v1/reader"), "serve-reader"),
                         (service.read({"photo": "none"}), "serve-read")):
        assert (answer.status, answer.json()["error"]) == (503, error), answer.body
        assert answer.json()["status"] is None
        assert schema.problems(kind, answer.json()) == []
    log = service.log_text()
    assert logged in log
    # Where it looked, so that the administrator knows where to put it.
    assert str((tmp_path / LIBDIR).resolve()) in log
    assert service.calls() == []


def test_the_reader_library_installed_later_needs_no_restart(start_service, tmp_path):
    program = installation(tmp_path, LIBRARY, "libDLL_File.so")
    service = start_service(program=program)
    assert service.request("GET", "/v1/reader").status == 503
    assert service.read({"photo": "none"}).status == 503
    shutil.copy2(BIN_DIR / READER, tmp_path / LIBDIR / READER)
    reader = service.request("GET", "/v1/reader")
    assert reader.status == 200, reader.body
    assert reader.json()["port_open"] is True
    card = service.read({"wait_ms": 1000, "photo": "none"})
    assert card.status == 200 and card.json()["kind_key"] == "resident-id", card.body
    log = service.log_text()
    # Said once, not once a request (in the log's line and the event's), then
    # that it was found.
    assert log.count("cannot read cards:") == 1, log
    assert log.count("event 1003 reader_library_missing") == 1, log
    assert f"library loaded from {(tmp_path / LIBDIR).resolve() / LIBRARY}" in log


def test_check_config_needs_no_library(tmp_path):
    program = installation(tmp_path)
    config = tmp_path / "velk-serve.toml"
    config.write_text('reader_port = "auto"\n')
    done = subprocess.run([*EMULATOR, str(program), "--check-config", str(config)],
                          env={"VELK_SERVE_DEFAULT_CONFIG": str(tmp_path / "none.toml")},
                          capture_output=True, text=True, timeout=30)
    assert done.returncode == 0, done.stderr
    assert 'reader_port = "auto"' in done.stdout


# (the reader library, "simulated", whether the log warns)
READERS = [
    ("the simulated reader", None, True),
    ("a vendor's reader", DECODER_VARIANTS / "vendor-reader", False),
]


@pytest.mark.parametrize("name,library_dir,simulated", READERS, ids=[r[0] for r in READERS])
def test_the_simulated_reader_is_said(start_service, name, library_dir, simulated):
    env = {"LD_LIBRARY_PATH": str(library_dir)} if library_dir else None
    service = start_service(env=env)
    health = service.request("GET", "/v1/health")
    reader = service.request("GET", "/v1/reader")
    assert health.json()["simulated"] is simulated
    assert reader.status == 200 and reader.json()["simulated"] is simulated, reader.body
    assert schema.problems("serve-health", health.json()) == []
    assert schema.problems("serve-reader", reader.json()) == []
    assert ("warning: simulated reader" in service.log_text()) is simulated


# Every reader function failing, as when the reader is unplugged.
UNPLUGGED = {name: 4099 for name in (
    "MOX_OpenPort", "MOX_GetSAMStatus", "MOX_GetSAMIDToStr", "MOX_StartFindIDCard")}

# (what the counter has, the installation's libraries or None for the build
# tree, LD_LIBRARY_PATH, the reader's state, health's reason: None for "ok")
READINESS = [
    ("the simulated reader", None, None, None, "simulated_reader"),
    ("a vendor's reader", None, DECODER_VARIANTS / "vendor-reader", None, None),
    ("no reader library", (LIBRARY, "libDLL_File.so"), None, None, "reader_library_missing"),
    ("no library", (), None, None, "library_missing"),
    ("the reader unplugged", None, DECODER_VARIANTS / "vendor-reader", UNPLUGGED,
     "reader_unavailable"),
]


@pytest.mark.parametrize("name,libraries,library_dir,forced,reason", READINESS,
                         ids=[r[0] for r in READINESS])
def test_health_and_velk_ready_say_whether_a_card_can_be_read(start_service, tmp_path, name,
                                                                libraries, library_dir, forced,
                                                                reason):
    program = installation(tmp_path, *libraries) if libraries is not None else None
    env = {"LD_LIBRARY_PATH": str(library_dir)} if library_dir else None
    service = start_service("--metrics", env=env, program=program)
    if forced:
        assert service.request("GET", "/v1/reader").json()["port_open"] is True
        service.control(**forced)
    expected = ("ok", None) if reason is None else ("degraded", reason)

    def health():
        answer = service.request("GET", "/v1/health")
        assert answer.status == 200, answer.body  # a page shows the reason
        assert schema.problems("serve-health", answer.json()) == []
        return answer.json()["status"], answer.json()["reason"]

    # The reader is looked at again once its last look is a second old.
    assert wait_until(lambda: health() == expected, timeout=10), health()
    ready = [line for line in service.request("GET", "/metrics").body.decode().splitlines()
             if line.startswith("velk_ready")]
    assert ready == [f'velk_ready{{reason="{reason or "none"}"}} {0 if reason else 1}']
