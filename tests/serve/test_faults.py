"""velk-serve when things go wrong at the reader: no card in time, a card
that comes during the wait, the reader failing and coming back, the photo
decoder missing, a client hanging up mid-wait, a card taken away between
finding and reading it, and a reader busy for all of a request's wait."""

import socket
import threading
import time

import pytest

from serve_harness import DECODER_VARIANTS, absent_reason, wait_until

# Every reader function failing, as when the reader is unplugged. 4099 is
# no status the simulated reader has of its own.
UNPLUGGED = {name: 4099 for name in (
    "MOX_OpenPort", "MOX_ClosePort", "MOX_GetSAMStatus", "MOX_GetSAMIDToStr",
    "MOX_StartFindIDCard", "MOX_SelectIDCard", "MOX_ReadBaseMsg", "MOX_ReadBaseFPMsg")}


def error_of(answer):
    body = answer.json()
    return answer.status, body["error"], body["status"], body["step"]


def test_no_card_within_wait_ms(service):
    service.control(card="absent")
    start = time.monotonic()
    answer = service.read({"wait_ms": 300, "photo": "none"})
    assert time.monotonic() - start >= 0.3
    assert error_of(answer) == (504, "no_card", 128, "finding the card")
    assert answer.json()["status_text"] == "no card on the reader"
    assert "MOX_ReadBaseMsg" not in service.calls()


def test_card_placed_during_the_wait_is_read(service):
    service.control(card="absent")
    threading.Timer(0.4, service.control, kwargs={"card": "present"}).start()
    answer = service.read({"wait_ms": 10000, "photo": "none"})
    assert answer.status == 200
    assert service.calls().count("MOX_StartFindIDCard") > 1


def test_reader_fails_and_comes_back(service):
    service.control(**UNPLUGGED)
    assert error_of(service.read({"photo": "none"})) == (
        503, "reader_unavailable", 4099, "finding the card")
    # The port was given up: the next read tries to open it again.
    assert error_of(service.read({"photo": "none"})) == (
        503, "reader_unavailable", 4099, "opening the port")
    reader = service.request("GET", "/v1/reader").json()
    assert reader["port_open"] is False and reader["sam_id"] is None

    opened = service.calls().count("MOX_OpenPort")
    service.control()  # plugged in again
    assert service.read({"photo": "none"}).status == 200
    assert service.calls().count("MOX_OpenPort") > opened  # opened again
    assert service.request("GET", "/v1/reader").json()["port_open"] is True


def test_reader_absent_at_start_is_opened_later(start_service, tmp_path):
    # The control file is in place before the service starts.
    folder = tmp_path / "early"
    folder.mkdir()
    (folder / "control").write_text("MOX_OpenPort = 4099\n")
    service = start_service(env={"MOXSIM_CONTROL": str(folder / "control")})
    assert "opening reader port 1001 failed: status 4099" in service.log_text()
    assert error_of(service.read({"photo": "none"}))[:2] == (503, "reader_unavailable")
    (folder / "control").write_text("")
    assert service.read({"photo": "none"}).status == 200


@pytest.mark.parametrize("variant", ["absent", "no-unpack"])
def test_photo_decoder_missing(start_service, variant):
    if variant == "absent" and (reason := absent_reason("libDLL_File.so")):
        pytest.skip(reason)
    service = start_service(env={"LD_LIBRARY_PATH": str(DECODER_VARIANTS / variant)})
    answer = service.read({"photo": "png"})
    assert error_of(answer) == (500, "decoder_missing", 165, "reading the card")
    assert "card" not in answer.json() and "fields" not in answer.json()


def test_client_hangs_up_mid_wait(service):
    service.control(card="absent")
    client = socket.create_connection(("127.0.0.1", service.port))
    body = b'{"wait_ms": 20000, "photo": "none"}'
    client.sendall(b"POST /v1/read HTTP/1.1\r\nHost: " + service.host.encode() +
                   b"\r\nContent-Type: application/json\r\nContent-Length: " +
                   str(len(body)).encode() + b"\r\n\r\n" + body)
    assert wait_until(lambda: service.calls().count("MOX_StartFindIDCard") >= 2)
    client.close()
    assert wait_until(lambda: "client hung up" in service.log_text())

    # The reader is free at once, not after the 20 s the client asked for,
    # and nothing is read for the client that left.
    service.control(card="present")
    answer = service.read({"wait_ms": 0, "photo": "none"}, timeout=10)
    assert answer.status == 200
    assert service.calls().count("MOX_ReadBaseMsg") == 1


def test_card_removed_between_find_and_read(service):
    # What the reader answers when the card it just selected is gone.
    service.control(MOX_ReadBaseMsg=65)
    answer = service.read({"photo": "none"})
    assert error_of(answer) == (409, "card_removed", 65, "reading the card")
    assert answer.json()["status_text"] == "no card selected"
    opened = service.calls().count("MOX_OpenPort")
    service.control()
    assert service.read({"photo": "none"}).status == 200
    assert service.calls().count("MOX_OpenPort") == opened  # the port stayed open


def test_unreadable_card_data(service):
    service.control(card_file_name="resident-id")
    (service.folder / "bad.card").write_text("kind = resident-id\nname = 王五\ngender = 7\n",
                                             encoding="utf-8")
    service.control_file.write_text(f"card_file = {service.folder / 'bad.card'}\n")
    assert error_of(service.read({"photo": "none"})) == (
        502, "unreadable_card", 162, "reading the card")


def test_reader_busy_for_all_of_wait_ms(service):
    service.control(card="absent")
    waiting = threading.Thread(target=service.read, args=({"wait_ms": 4000, "photo": "none"},))
    waiting.start()
    assert wait_until(lambda: "MOX_StartFindIDCard" in service.calls())
    start = time.monotonic()
    answer = service.read({"wait_ms": 0, "photo": "none"})
    assert answer.status == 503 and answer.json()["error"] == "reader_busy"
    assert time.monotonic() - start < 3.5  # gave up before the first read was done
    waiting.join()
