"""velk-serve finding the reader by itself (--reader-port auto): the USB
ports 1001-1016 first, then the serial ports 1-16; found again when the
reader moves while the service runs; none found answered as a closed port
is. The simulated reader sits on one port (MOXSIM_PORT, or `port` of its
control file)."""

import pytest

SEARCH_ORDER = [*range(1001, 1017), *range(1, 17)]


def reader_of(service):
    answer = service.request("GET", "/v1/reader")
    assert answer.status == 200
    return answer.json()


def read_error(service):
    body = service.read({"photo": "none"}).json()
    return body["error"], body["status"], body["step"]


@pytest.mark.parametrize("port", [1003, 2, 1016, 16])
def test_found_on_its_port(start_service, port):
    service = start_service("--reader-port", "auto", env={"MOXSIM_PORT": str(port)})
    reader = reader_of(service)
    assert (reader["port"], reader["port_open"], reader["port_search"]) == (port, True, True)
    assert reader["sam_id"]
    assert service.read({"photo": "none"}).status == 200
    # Tried in order up to the reader's port, and only the found one kept.
    assert service.calls_on_ports("MOX_OpenPort") == SEARCH_ORDER[:SEARCH_ORDER.index(port) + 1]
    assert set(service.calls_on_ports("MOX_StartFindIDCard")) == {port}
    assert f"reader found on port {port}" in service.log_text()


def test_found_again_after_it_moved(start_service):
    service = start_service("--reader-port", "auto", env={"MOXSIM_PORT": "1003"})
    assert reader_of(service)["port"] == 1003

    service.control(port=1005)  # unplugged, plugged in again elsewhere
    reader = reader_of(service)
    assert (reader["port"], reader["port_open"], reader["status"]) == (1005, True, 144)
    assert reader["sam_id"]

    service.control(port=7)  # a read notices it too, and still succeeds
    assert service.read({"photo": "none"}).status == 200
    assert reader_of(service)["port"] == 7
    log = service.log_text()
    assert "the reader on port 1005 stopped answering" in log
    assert "reader found on port 7" in log


def test_none_found_answers_as_a_closed_port_and_is_searched_again(start_service):
    # MOXSIM_PORT=0: the reader is on no port at all.
    fixed = start_service("--reader-port", "1001", env={"MOXSIM_PORT": "0"}, name="fixed")
    searching = start_service("--reader-port", "auto", env={"MOXSIM_PORT": "0"})
    assert read_error(searching) == read_error(fixed) == (
        "reader_unavailable", 1, "opening the port")
    reader, closed = reader_of(searching), reader_of(fixed)
    assert reader["port"] is None and closed["port"] == 1001
    for key in ("port_open", "status", "status_text", "sam_id"):
        assert reader[key] == closed[key], key
    assert reader["port_open"] is False
    assert searching.log_text().count("no reader answered on the USB ports 1001-1016 "
                                      "or the serial ports 1-16") == 1  # said once

    searching.control(port=12)  # plugged in at last
    assert searching.read({"photo": "none"}).status == 200
    assert reader_of(searching)["port"] == 12


def test_a_fixed_port_is_never_searched(start_service):
    service = start_service("--reader-port", "1001", env={"MOXSIM_PORT": "1003"})
    reader = reader_of(service)
    assert (reader["port"], reader["port_open"], reader["port_search"]) == (1001, False, False)
    assert set(service.calls_on_ports("MOX_OpenPort")) == {1001}
