"""velk-serve over HTTP on the simulated reader: each endpoint, every
refusal of the security boundary (each one leaving the reader untouched),
and a log that never shows card data."""

import base64
import io
import re
import subprocess
import time

import pytest
from PIL import Image

from event_stream import CONNECTED, PLACED, EventStream
from serve_harness import EMULATOR, SAMPLE_CARDS, VELK_SERVE, card_name

ALLOWED = "http://localhost:8000"
PHOTO_SIZE = (102, 126)
BMP_BYTES = 38862


def photo_bytes(data_url, media_type):
    prefix = f"data:{media_type};base64,"
    assert data_url.startswith(prefix)
    return base64.b64decode(data_url[len(prefix):], validate=True)


def assert_no_store(answer):
    assert answer.headers["cache-control"] == "no-store"


class TestEndpoints:
    def test_health_reads_no_card(self, service):
        before = len(service.calls())
        answer = service.request("GET", "/v1/health")
        assert answer.status == 200
        # The simulated reader answers, but reads no real card.
        assert answer.json() == {"service": "velk-serve", "version": answer.json()["version"],
                                 "status": "degraded", "reason": "simulated_reader",
                                 "simulated": True}
        assert_no_store(answer)
        # At most a look at the reader, never a card search or read.
        assert set(service.calls()[before:]) <= {"MOX_OpenPort", "MOX_GetSAMIDToStr",
                                                 "MOX_GetSAMStatus", "MOX_ClosePort"}

    def test_reader_shows_the_open_port_and_sam_id(self, service):
        answer = service.request("GET", "/v1/reader")
        assert answer.status == 200
        body = answer.json()
        assert body["port"] == 1001 and body["port_open"] is True
        assert re.fullmatch(r"[0-9.-]+", body["sam_id"])
        assert service.calls()[0] == "MOX_OpenPort"  # opened at start

    @pytest.mark.parametrize("name", SAMPLE_CARDS)
    def test_read_each_sample_card_with_its_png_photo(self, service, name):
        service.control(card_file_name=name)
        answer = service.read({"wait_ms": 1000, "photo": "png"})
        assert answer.status == 200, answer.body
        assert_no_store(answer)
        card = answer.json()
        assert card["kind_key"] == name and card["status"] == 144
        key, holder = card_name(name)
        assert card["fields"][key] == holder
        assert {"dates", "checks", "validity"} <= card.keys()
        with Image.open(io.BytesIO(photo_bytes(card["photo"], "image/png"))) as photo:
            assert photo.format == "PNG" and photo.size == PHOTO_SIZE

    def test_png_has_the_pixels_of_the_bmp(self, service):
        def pixels(answer, media_type):
            data = photo_bytes(answer.json()["photo"], media_type)
            with Image.open(io.BytesIO(data)) as image:
                return image.convert("RGB").tobytes()

        for name in SAMPLE_CARDS:
            service.control(card_file_name=name)
            png = pixels(service.read({"photo": "png"}), "image/png")
            assert png == pixels(service.read({"photo": "bmp"}), "image/bmp"), name

    def test_photo_as_bmp_none_and_the_fingerprint(self, service):
        bmp = service.read({"photo": "bmp"}).json()["photo"]
        assert len(photo_bytes(bmp, "image/bmp")) == BMP_BYTES
        none = service.read({"photo": "none", "fingerprint": True})
        assert none.status == 200
        assert none.json()["photo"] is None
        assert len(base64.b64decode(none.json()["fingerprint"])) > 0
        assert "MOX_ReadBaseFPMsg" in service.calls()

    def test_defaults_of_an_empty_object(self, service):
        card = service.read({}).json()
        assert card["photo"].startswith("data:image/png;base64,")
        assert "fingerprint" not in card
        assert service.calls().count("MOX_ReadBaseFPMsg") == 0

    def test_one_connection_serves_several_requests(self, service):
        connection = service.connection()
        try:
            for _ in range(3):
                assert service.read({"photo": "none"}, connection=connection).status == 200
            assert service.request("GET", "/v1/health", connection=connection).status == 200
        finally:
            connection.close()


# (name, request, HTTP status, error). Each goes to a service allowing
# ALLOWED and holding the token "s3cret-token-for-tests" where it says so.
OVERSIZED = '{"wait_ms": 0, "photo": "png"' + " " * 5000 + "}"
REFUSALS = [
    ("foreign host name", dict(method="GET", path="/v1/health", host="evil.example"), 421,
     "host_refused"),
    ("rebinding name with the port", dict(method="POST", path="/v1/read", body="{}",
                                          headers={"Content-Type": "application/json"},
                                          host="attacker.example:{port}"), 421, "host_refused"),
    ("loopback host with another port", dict(method="GET", path="/v1/reader",
                                             host="127.0.0.1:1"), 421, "host_refused"),
    # The service's own Host first, a rebinding name after it: a proxy or a
    # parser that takes the last one would send the read elsewhere.
    ("two Host headers, the own one first", dict(method="POST", path="/v1/read", body="{}",
                                                 headers={"Content-Type": "application/json",
                                                          "Host": "attacker.example:{port}"}),
     421, "host_refused"),
    ("foreign origin", dict(method="POST", path="/v1/read", body="{}",
                            headers={"Content-Type": "application/json",
                                     "Origin": "http://evil.example"}), 403, "origin_refused"),
    ("origin null", dict(method="GET", path="/v1/reader", headers={"Origin": "null"}), 403,
     "origin_refused"),
    ("allowed origin on another port", dict(method="GET", path="/v1/reader",
                                            headers={"Origin": "http://localhost:8001"}), 403,
     "origin_refused"),
    ("form content type", dict(method="POST", path="/v1/read", body="wait_ms=0",
                               headers={"Content-Type": "application/x-www-form-urlencoded"}),
     415, "unsupported_media_type"),
    ("plain text content type", dict(method="POST", path="/v1/read", body="{}",
                                     headers={"Content-Type": "text/plain"}), 415,
     "unsupported_media_type"),
    ("multipart content type", dict(method="POST", path="/v1/read", body="{}",
                                    headers={"Content-Type": "multipart/form-data; boundary=x"}),
     415, "unsupported_media_type"),
    ("no content type", dict(method="POST", path="/v1/read", body="{}"), 415,
     "unsupported_media_type"),
    ("body over 4 KiB", dict(method="POST", path="/v1/read", body=OVERSIZED,
                             headers={"Content-Type": "application/json"}), 413,
     "body_too_large"),
    ("not JSON", dict(method="POST", path="/v1/read", body="{wait_ms: 0",
                      headers={"Content-Type": "application/json"}), 400, "bad_request"),
    ("empty body", dict(method="POST", path="/v1/read", body="",
                        headers={"Content-Type": "application/json"}), 400, "bad_request"),
    ("array instead of object", dict(method="POST", path="/v1/read", body="[]",
                                     headers={"Content-Type": "application/json"}), 400,
     "bad_request"),
    ("unknown field", dict(method="POST", path="/v1/read", body='{"wait": 10}',
                           headers={"Content-Type": "application/json"}), 400, "bad_request"),
    ("wait_ms as text", dict(method="POST", path="/v1/read", body='{"wait_ms": "10"}',
                             headers={"Content-Type": "application/json"}), 400, "bad_request"),
    ("wait_ms fractional", dict(method="POST", path="/v1/read", body='{"wait_ms": 1.5}',
                                headers={"Content-Type": "application/json"}), 400,
     "bad_request"),
    ("wait_ms negative", dict(method="POST", path="/v1/read", body='{"wait_ms": -1}',
                              headers={"Content-Type": "application/json"}), 400, "bad_request"),
    ("wait_ms over a minute", dict(method="POST", path="/v1/read", body='{"wait_ms": 60001}',
                                   headers={"Content-Type": "application/json"}), 400,
     "bad_request"),
    ("fingerprint as number", dict(method="POST", path="/v1/read", body='{"fingerprint": 1}',
                                   headers={"Content-Type": "application/json"}), 400,
     "bad_request"),
    ("unknown photo format", dict(method="POST", path="/v1/read", body='{"photo": "jpeg"}',
                                  headers={"Content-Type": "application/json"}), 400,
     "bad_request"),
    ("headers over 8 KiB", dict(method="GET", path="/v1/reader",
                                headers={"X-Filler": "x" * 9000}), 431, "headers_too_large"),
    ("read by GET", dict(method="GET", path="/v1/read"), 405, "method_not_allowed"),
    ("events for a foreign origin", dict(method="GET", path="/v1/events",
                                         headers={"Origin": "http://evil.example"}), 403,
     "origin_refused"),
    ("events for origin null", dict(method="GET", path="/v1/events", headers={"Origin": "null"}),
     403, "origin_refused"),
    ("events on a rebinding name", dict(method="GET", path="/v1/events",
                                        host="attacker.example:{port}"), 421, "host_refused"),
    ("events by POST", dict(method="POST", path="/v1/events", body="{}",
                            headers={"Content-Type": "application/json"}), 405,
     "method_not_allowed"),
    ("unknown endpoint", dict(method="GET", path="/v1/photo"), 404, "not_found"),
]


def send(service, request):
    request = dict(request)
    if request.get("host"):
        request["host"] = request["host"].format(port=service.port)
    if "Host" in request.get("headers", {}):
        request["headers"] = {**request["headers"],
                              "Host": request["headers"]["Host"].format(port=service.port)}
    return service.request(**request)


class TestRefusals:
    @pytest.mark.parametrize("name,request_,status,error", REFUSALS,
                             ids=[r[0] for r in REFUSALS])
    def test_refused_before_the_reader_is_touched(self, service, name, request_, status, error):
        before = service.calls()
        answer = send(service, request_)
        assert answer.status == status, answer.body
        body = answer.json()
        assert body["error"] == error and body["message"]
        assert_no_store(answer)
        assert "access-control-allow-origin" not in answer.headers
        if request_["path"] == "/v1/events":
            time.sleep(0.6)  # a watch of the reader would have looked by now
        assert service.calls() == before, "the reader was touched"

    def test_wait_ms_at_its_limits_is_accepted(self, service):
        for wait in (0, 60000):
            assert service.read({"wait_ms": wait, "photo": "none"}).status == 200

    TOKEN = "s3cret-token-for-tests"

    @pytest.fixture
    def guarded(self, start_service, tmp_path):
        token_file = tmp_path / "token"
        token_file.write_text(self.TOKEN + "\n")
        token_file.chmod(0o600)
        return start_service("--token-file", token_file, "--allow-origin", ALLOWED)

    @pytest.mark.parametrize("authorization,error", [
        (None, "token_missing"),
        ("Bearer wrong-token-for-tests", "token_wrong"),
        ("Bearer s3cret-token-for-test", "token_wrong"),   # one character short
        ("Bearer s3cret-token-for-testss", "token_wrong"),  # one character more
        ("Basic czNjcmV0LXRva2VuLWZvci10ZXN0cw==", "token_wrong"),
    ])
    def test_token_missing_or_wrong(self, guarded, authorization, error):
        before = guarded.calls()
        headers = {"Authorization": authorization} if authorization else {}
        for answer in (guarded.read({"photo": "none"}, headers=headers),
                       guarded.request("GET", "/v1/reader", headers=headers),
                       guarded.request("GET", "/v1/health", headers=headers),
                       guarded.request("GET", "/v1/events", headers=headers)):
            assert answer.status == 401
            assert answer.json()["error"] == error
            assert answer.headers["www-authenticate"] == "Bearer"
        time.sleep(0.6)  # as long as a watch of the reader takes to look
        assert guarded.calls() == before

    def test_right_token_reads(self, guarded):
        answer = guarded.read({"photo": "none"},
                              headers={"Authorization": f"Bearer {self.TOKEN}"})
        assert answer.status == 200

    def test_right_token_listens(self, guarded):
        with EventStream(guarded, {"Authorization": f"Bearer {self.TOKEN}"}) as stream:
            assert stream.status == 200
            assert stream.take(2) == [CONNECTED, PLACED]

    def test_preflight_needs_no_token(self, guarded):
        answer = guarded.request("OPTIONS", "/v1/read", headers={
            "Origin": ALLOWED, "Access-Control-Request-Method": "POST",
            "Access-Control-Request-Headers": "authorization,content-type"})
        assert answer.status == 204
        assert "authorization" in answer.headers["access-control-allow-headers"].lower()

    @pytest.mark.parametrize("listen", ["0.0.0.0:47701", "192.168.1.10:47701", "[::]:47701",
                                        "example.com:47701", "127.0.0.2:47701", "127.0.0.1",
                                        "127.0.0.1:70000"])
    def test_non_loopback_listen_is_refused_at_start(self, tmp_path, listen):
        log = tmp_path / "calls.log"
        done = subprocess.run([*EMULATOR, str(VELK_SERVE), "--listen", listen],
                              env={"MOXSIM_CALL_LOG": str(log),
                                   "VELK_SERVE_DEFAULT_CONFIG": str(tmp_path / "none.toml")},
                              capture_output=True, timeout=30)
        assert done.returncode == 2
        assert f"--listen {listen} refused" in done.stderr.decode()
        assert not log.exists(), "the reader was touched"

    @pytest.mark.parametrize("origin", ["localhost:8000", "http://localhost:8000/",
                                        "ftp://localhost", "null", "http://"])
    def test_malformed_allow_origin_is_refused_at_start(self, tmp_path, origin):
        done = subprocess.run([*EMULATOR, str(VELK_SERVE), "--allow-origin", origin],
                              env={"VELK_SERVE_DEFAULT_CONFIG": str(tmp_path / "none.toml")},
                              capture_output=True, timeout=30)
        assert done.returncode == 2
        assert "--allow-origin" in done.stderr.decode()


class TestCors:
    def test_allowed_origin_gets_exact_cors_headers(self, service):
        answer = service.read({"photo": "none"}, headers={"Origin": ALLOWED})
        assert answer.status == 200
        assert answer.headers["access-control-allow-origin"] == ALLOWED
        assert "Origin" in answer.headers["vary"]

    def test_each_of_several_allowed_origins(self, start_service):
        other = "https://counter.example.com"
        service = start_service("--allow-origin", ALLOWED, "--allow-origin", other)
        for origin in (ALLOWED, other):
            answer = service.request("GET", "/v1/health", headers={"Origin": origin})
            assert answer.status == 200
            assert answer.headers["access-control-allow-origin"] == origin

    def test_preflight_with_private_network_access(self, service):
        answer = service.request("OPTIONS", "/v1/read", headers={
            "Origin": ALLOWED, "Access-Control-Request-Method": "POST",
            "Access-Control-Request-Headers": "content-type",
            "Access-Control-Request-Private-Network": "true"})
        assert answer.status == 204
        assert answer.headers["access-control-allow-origin"] == ALLOWED
        assert "POST" in answer.headers["access-control-allow-methods"]
        assert "content-type" in answer.headers["access-control-allow-headers"].lower()
        assert answer.headers["access-control-allow-private-network"] == "true"
        assert "Origin" in answer.headers["vary"]

    def test_preflight_without_the_private_network_question(self, service):
        answer = service.request("OPTIONS", "/v1/read", headers={
            "Origin": ALLOWED, "Access-Control-Request-Method": "POST"})
        assert answer.status == 204
        assert "access-control-allow-private-network" not in answer.headers

    def test_preflight_from_a_foreign_origin_is_refused(self, service):
        before = service.calls()
        answer = service.request("OPTIONS", "/v1/read", headers={
            "Origin": "http://evil.example", "Access-Control-Request-Method": "POST",
            "Access-Control-Request-Private-Network": "true"})
        assert answer.status == 403
        assert "access-control-allow-origin" not in answer.headers
        assert "access-control-allow-private-network" not in answer.headers
        assert service.calls() == before


class TestLog:
    TOKEN = "s3cret-token-for-the-log"

    @pytest.mark.parametrize("sink", ["stderr", "log_file"])
    def test_no_card_data_header_value_or_token_in_the_log(self, start_service, tmp_path, sink):
        token_file = tmp_path / "token"
        token_file.write_text(self.TOKEN + "\n")
        token_file.chmod(0o600)
        log_file = tmp_path / "serve.log"
        args = ["--allow-origin", ALLOWED, "--token-file", token_file]
        if sink == "log_file":
            args += ["--log-file", log_file]
        service = start_service(*args)
        auth = {"Authorization": f"Bearer {self.TOKEN}"}
        # The refused origin is named on purpose, for the administrator to
        # allow it (test_service_events.py); other header values never are.
        secrets = [self.TOKEN, "wrong-token-in-a-header", "header-value-secret"]
        for name in SAMPLE_CARDS:
            service.control(card_file_name=name)
            card = service.read({"photo": "png", "fingerprint": True}, headers=auth).json()
            # Short numbers ("01") would be found in any status or time.
            secrets += [text for text in card["fields"].values()
                        if len(text) >= 2 and not (text.isdigit() and len(text) < 6)]
            secrets += [card["photo"][22:60], card["fingerprint"][:40]]
        service.read({}, headers={"Origin": "http://evil.example", **auth})
        service.read({}, headers={"Authorization": "Bearer wrong-token-in-a-header"})
        service.read({}, headers={**auth, "X-Note": "header-value-secret"},
                     host="header-value-secret")
        assert service.stop() == 0

        stderr = service.log_text()
        log = log_file.read_text(encoding="utf-8") if sink == "log_file" else stderr
        for secret in secrets:
            assert secret not in log
        prefix = r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ " if sink == "log_file" else ""
        reads = [line for line in log.splitlines() if "read:" in line]
        assert len(reads) == len(SAMPLE_CARDS)
        for line in reads:
            assert re.fullmatch(prefix + r"velk-serve: read: status 144 \(success\) in \d+ ms",
                                line)
        assert len([line for line in log.splitlines() if "refused:" in line]) == 3
        if sink == "log_file":
            assert "read:" not in stderr and "refused:" not in stderr
            # Before it, a build without receipts says so, the library says
            # where it was loaded from (with the simulated reader's warning),
            # and the reader's connection is told as it opens.
            assert any(re.match(prefix + r"velk-serve: listening on http://127\.0\.0\.1:\d+$", line)
                       for line in log.splitlines()[:6])
            assert log.splitlines()[-1].endswith("velk-serve: stopped")
