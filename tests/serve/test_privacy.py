"""What each web page receives: the origins' policies (one table of cases,
tests/data/origin_policies.json), masking (the values of
tests/data/card_masks.json, shared with velk-read), exact origin matching,
the cross-site probe and the audit log. Every refusal leaves the reader
untouched."""

import copy
import functools
import json
import re

import pytest

from serve_harness import SAMPLE_CARDS, TODAY, card_values, data_table, velk_read_json

POLICIES = data_table("origin_policies.json")
MASKS = data_table("card_masks.json")
ALWAYS = {"kind", "kind_key", "kind_name", "status", "status_text", "today", "placement"}
ENDPOINTS = [("GET", "/v1/reader", None), ("POST", "/v1/read", "{}"), ("GET", "/v1/events", None),
             ("GET", "/v1/nowhere", None), ("OPTIONS", "/v1/read", None)]


@functools.lru_cache(maxsize=None)
def _whole_card(card, today):
    return velk_read_json(card, "--today", today)


def whole_card(card, today=TODAY):
    """velk-read --json of sample `card` on `today`, read once per card and day."""
    return copy.deepcopy(_whole_card(card, today))


def hidden_runs(real, masked):
    """The runs of characters of `real` that `masked` shows as '*'."""
    runs, run = [], ""
    for real_char, masked_char in zip(real, masked):
        if masked_char == "*" and real_char != "*":
            run += real_char
        elif run:
            runs, run = runs + [run], ""
    return runs + [run] if run else runs


def without_the_clock(text, body):
    """The answer's text without what depends on the service's clock alone
    (today, the validity's count of days): it says nothing of the card and
    may match a card's digits by chance."""
    text = text.replace(body["today"], "")
    for count in body.get("validity", {}).values():
        if isinstance(count, int):
            text = re.sub(rf"(?<!\d){count}(?!\d)", "", text)
    return text


def assert_nothing_rebuilds(text, body, card):
    """The attack on a masked answer: look for what masking hid anywhere
    else in it (a field, a date, a check's reason or params), dates read
    without their dashes. Four characters in a row already narrow a number
    down to a few candidates its check character picks from."""
    real = whole_card(card)["fields"]
    flat = without_the_clock(text, body).replace("-", "")
    for key, masked in body.get("fields", {}).items():
        for run in hidden_runs(real[key], masked):
            for start in range(len(run) - 3):
                assert run[start:start + 4] not in flat, (key, run)


def assert_checks(body, codes, card, today):
    """The answer's checks have these codes; a withheld one keeps its
    result and shows nothing, any other is the check as velk-read gives it
    on the same day."""
    real = whole_card(card, today)["checks"]
    assert {key: check["code"] for key, check in body["checks"].items()} == codes
    for key, check in body["checks"].items():
        assert check["result"] == real[key]["result"], key
        if check["code"] == "withheld":
            assert check["params"] == {} and check["reason"] != real[key]["reason"], key
        else:
            assert check == real[key], key


def origin_headers(origin):
    return {"Origin": origin} if origin else {}


def expected_fields(card, keys, masked):
    """The fields `keys` of sample `card` as velk-read shows them, masked
    with the values of the shared table."""
    fields = whole_card(card)["fields"]
    if masked:
        fields.update(MASKS["cards"][card])
    chosen = fields.keys() if keys == "all" else keys
    return {key: fields[key] for key in fields if key in chosen}


@pytest.fixture(scope="module")
def policy_service(tmp_path_factory):
    """One service with every policy of the table, from a configuration
    file: its allow_origin list and, for forced masking, its tables."""
    from serve_harness import Service
    folder = tmp_path_factory.mktemp("policies")
    lines = ["allow_origin = " + json.dumps(POLICIES["allow"])]
    for origin, table in POLICIES["tables"].items():
        lines += [f"[origins.{json.dumps(origin)}]", "masked = " + json.dumps(table["masked"])]
        if "items" in table:
            lines.append("items = " + json.dumps(table["items"]))
    (folder / "serve.toml").write_text("\n".join(lines) + "\n")
    service = Service(folder, ["--today", POLICIES["today"], "--config", folder / "serve.toml"])
    service.control(card_file_name=POLICIES["card"])
    yield service
    assert service.stop() == 0, service.log_text()


class TestOriginPolicies:
    @pytest.mark.parametrize("case", POLICIES["cases"], ids=[c["name"] for c in POLICIES["cases"]])
    def test_policy_case(self, policy_service, case):
        expect = case["expect"]
        before = policy_service.calls()
        answer = policy_service.read(case["request"], headers=origin_headers(case["origin"]))
        assert answer.status == expect["http_status"], answer.body
        body = answer.json()
        if answer.status != 200:
            assert body["error"] == expect["error"]
            if "item" in expect:
                assert f'"{expect["item"]}"' in body["message"]
            assert policy_service.calls() == before, "the reader was touched"
            return
        assert set(body) == ALWAYS | set(expect["keys"])
        if "fields" in expect:
            wanted = expected_fields(POLICIES["card"], expect["fields"], expect["masked"])
            assert list(body["fields"].items()) == list(wanted.items())
            assert list(body["field_labels"]) == list(wanted)
        if "adult" in expect:
            assert body["adult"] is expect["adult"]
        if "age" in expect:
            assert isinstance(body["age"], int) and body["age"] >= 18
        if "photo" in expect:
            assert body["photo"] == expect["photo"]
        elif "photo" in body:
            assert body["photo"].startswith("data:image/png;base64,")
        if "dates" in expect:
            assert body["dates"] == expect["dates"]
        if "checks" in expect:
            assert_checks(body, expect["checks"], POLICIES["card"], POLICIES["today"])
        for text in expect.get("absent", []):
            assert text not in without_the_clock(answer.body.decode(), body), text
        if expect.get("masked"):
            assert_nothing_rebuilds(answer.body.decode(), body, POLICIES["card"])

    def test_age_only_answer_holds_no_value_of_the_card(self, start_service):
        # On the run's day, not the table's: the date in the answer is the
        # one thing that may match a card's digits by chance.
        service = start_service("--allow-origin", "https://cafe.example=adult")
        service.control(card_file_name=POLICIES["card"])
        answer = service.read({}, headers={"Origin": "https://cafe.example"})
        text = without_the_clock(answer.body.decode(), answer.json())
        for value in card_values(POLICIES["card"]).values():
            if len(value) >= 2 and value not in ("resident-id",):
                assert value not in text, value

    @pytest.mark.parametrize("origin", [
        "http://localhost:8080.evil.example",  # the allowed origin as a prefix
        "http://localhost:80800",              # a longer port
        "https://localhost:8080",              # another scheme
        "http://localhost",                    # no port: port 80
        "http://localhost:8080/",              # a path is no origin
        "http://127.0.0.1:8080",               # the same computer by another name
        "http://evil.localhost:8080",
    ])
    def test_look_alike_origins_are_refused(self, start_service, origin):
        service = start_service("--allow-origin", "http://localhost:8080")
        before = service.calls()
        for method, path, body in ENDPOINTS:
            headers = {"Origin": origin}
            if body is not None:
                headers["Content-Type"] = "application/json"
            answer = service.request(method, path, body, headers)
            assert answer.status == 403, (path, answer.body)
            assert answer.json()["error"] == "origin_refused"
        assert service.calls() == before, "the reader was touched"
        # The allowed one itself, in the case browsers never send but the
        # comparison must take.
        assert service.read({"photo": "none"},
                            headers={"Origin": "HTTP://LOCALHOST:8080"}).status == 200

    def test_several_origins_each_with_its_own_policy(self, start_service):
        service = start_service("--allow-origin", "http://localhost:8000",
                                "--allow-origin", "http://localhost:9000=adult")
        full = service.read({"photo": "none"}, headers={"Origin": "http://localhost:8000"})
        assert full.status == 200 and "id_number" in full.json()["fields"]
        adult = service.read({}, headers={"Origin": "http://localhost:9000"})
        assert adult.status == 200 and set(adult.json()) == ALWAYS | {"adult"}

    @pytest.mark.parametrize("args,message", [
        (["--allow-origin", "http://a.example", "--allow-origin", "HTTP://A.EXAMPLE=adult"],
         "allowed twice"),
        (["--allow-origin", "http://a.example=adult,salary"], "unknown item \"salary\""),
        (["--allow-origin", "http://a.example="], "empty item"),
        (["--allow-origin", "http://a.example=adult,,age"], "empty item"),
    ])
    def test_bad_policies_are_refused_at_start(self, tmp_path, args, message):
        from serve_harness import EMULATOR, VELK_SERVE
        import subprocess
        log = tmp_path / "calls.log"
        done = subprocess.run([*EMULATOR, str(VELK_SERVE), "--listen", "127.0.0.1:0", *args],
                              env={"MOXSIM_CALL_LOG": str(log), "XDG_STATE_HOME": str(tmp_path)},
                              capture_output=True, timeout=30)
        assert done.returncode == 2, done.stderr
        assert message in done.stderr.decode()
        assert not log.exists(), "the reader was touched"


class TestMasking:
    @pytest.mark.parametrize("card", SAMPLE_CARDS)
    def test_masked_values_of_each_sample_card(self, service, card):
        service.control(card_file_name=card)
        answer = service.read({"fields": MASKS["items"], "mask": True})
        assert answer.status == 200, answer.body
        body = answer.json()
        assert body["fields"] == MASKS["cards"][card]
        # The checks still see the real number, the dates the real birth date.
        assert body["kind_key"] == card

    @pytest.mark.parametrize("case", MASKS["answers"], ids=[c["name"] for c in MASKS["answers"]])
    def test_answers_that_would_give_away_what_they_leave_out(self, start_service, case):
        service = start_service("--today", MASKS["today"], "--allow-origin", "http://localhost:8000")
        service.control(card_file_name=case["card"])
        answer = service.read({"fields": case["items"], "mask": case["mask"]})
        assert answer.status == 200, answer.body
        body = answer.json()
        if "fields" in case:
            assert body["fields"] == case["fields"]
        if "dates" in case:
            assert body["dates"] == case["dates"]
        assert_checks(body, case["checks"], case["card"], MASKS["today"])
        if case["mask"]:
            assert_nothing_rebuilds(answer.body.decode(), body, case["card"])

    @pytest.mark.parametrize("card", SAMPLE_CARDS)
    def test_everything_masked_cannot_be_unmasked(self, service, card):
        service.control(card_file_name=card)
        answer = service.read({"photo": "none", "mask": True})
        assert answer.status == 200, answer.body
        assert answer.json()["dates"]["birth_date"] == "****-**-**"
        assert_nothing_rebuilds(answer.body.decode(), answer.json(), card)


class TestCrossSiteProbe:
    PROBE = {"Sec-Fetch-Site": "cross-site", "Sec-Fetch-Mode": "no-cors",
             "Sec-Fetch-Dest": "image"}

    @pytest.mark.parametrize("site", ["cross-site", "same-site", "CROSS-SITE"])
    @pytest.mark.parametrize("method,path,body", ENDPOINTS)
    def test_probe_without_origin_is_refused_everywhere(self, service, site, method, path, body):
        before = service.calls()
        headers = {**self.PROBE, "Sec-Fetch-Site": site}
        if body is not None:
            headers["Content-Type"] = "text/plain"
        # An endpoint that let the probe in would stream: seconds, not the
        # suite's timeout, tell.
        answer = service.request(method, path, body, headers, timeout=5)
        assert answer.status == 403, answer.body
        assert answer.json()["error"] == "cross_site_refused"
        assert service.calls() == before, "the reader was touched"

    def test_probe_with_a_foreign_origin_is_refused(self, service):
        before = service.calls()
        answer = service.read({}, headers={**self.PROBE, "Sec-Fetch-Mode": "cors",
                                           "Origin": "http://evil.example"})
        assert answer.status == 403
        assert service.calls() == before

    def test_health_stays_open(self, service):
        assert service.request("GET", "/v1/health", headers=self.PROBE).status == 200

    def test_allowed_page_from_another_site_reads(self, service):
        answer = service.read({"photo": "none"}, headers={
            "Sec-Fetch-Site": "cross-site", "Sec-Fetch-Mode": "cors",
            "Origin": "http://localhost:8000"})
        assert answer.status == 200

    @pytest.mark.parametrize("headers", [{}, {"Sec-Fetch-Site": "none"},
                                         {"Sec-Fetch-Site": "same-origin"}])
    def test_local_programs_and_typed_addresses_still_read(self, service, headers):
        assert service.request("GET", "/v1/reader", headers=headers).status == 200
        assert service.read({"photo": "none"}, headers=headers).status == 200


class TestAuditLog:
    def test_every_read_attempt_without_a_value_of_the_cards(self, start_service, tmp_path):
        log = tmp_path / "audit.jsonl"
        log.write_text('{"kept": "what was there"}\n')
        token = tmp_path / "token"
        token.write_text("audit-token-value\n")
        token.chmod(0o600)
        service = start_service("--audit-log", log, "--token-file", token,
                                "--allow-origin", "http://localhost:8000",
                                "--allow-origin", "https://cafe.example=adult")
        auth = {"Authorization": "Bearer audit-token-value"}
        # Every value of four characters or more: names, numbers, addresses,
        # dates (shorter ones are codes such as "01" that any number holds).
        secrets = {"audit-token-value"}
        for card in SAMPLE_CARDS:
            service.control(card_file_name=card)
            answer = service.read({"photo": "png", "fingerprint": True}, headers=auth)
            assert answer.status == 200
            secrets.update(v for v in answer.json()["fields"].values() if len(v) >= 4)
            secrets.update(v for v in card_values(card).values() if len(v) >= 4)
        service.read({"fields": ["name"], "mask": True},
                     headers={**auth, "Origin": "http://localhost:8000"})
        service.read({}, headers={**auth, "Origin": "https://cafe.example"})
        service.read({"fields": ["name"]}, headers={**auth, "Origin": "https://cafe.example"})
        service.read({}, headers={**auth, "Origin": "http://evil.example"})
        service.read({})  # no token
        lines = log.read_text(encoding="utf-8").splitlines()
        assert lines[0] == '{"kept": "what was there"}'
        entries = [json.loads(line) for line in lines[1:]]
        assert len(entries) == len(SAMPLE_CARDS) + 5
        for entry, card in zip(entries, SAMPLE_CARDS):
            fields = velk_read_json(card)["fields"]
            assert entry["items"] == [*fields, "dates", "validity", "checks", "photo",
                                      "fingerprint"]
            assert entry["origin"] is None and entry["masked"] is False
            assert (entry["http_status"], entry["outcome"]) == (200, "read")
        masked, cafe, refused, foreign, untokened = entries[len(SAMPLE_CARDS):]
        assert masked["items"] == ["name"] and masked["masked"] is True
        assert masked["origin"] == "http://localhost:8000"
        assert cafe["items"] == ["adult"] and cafe["origin"] == "https://cafe.example"
        assert (refused["http_status"], refused["outcome"]) == (403, "field_not_allowed")
        assert refused["items"] == []
        assert foreign["origin"] is None and foreign["outcome"] == "origin_refused"
        assert untokened["outcome"] == "token_missing"
        for entry in entries:
            assert set(entry) == {"time", "origin", "items", "masked", "receipt_kid",
                                  "http_status", "outcome", "card_serial"}
            # The card's serial is there for the reads that reached a card.
            assert (entry["card_serial"] is not None) == (entry["outcome"] == "read"), entry
        text = log.read_text(encoding="utf-8")
        for secret in secrets - {"resident-id", "residence-permit", "permanent-residence",
                                 "permanent-residence-v2"}:
            assert secret not in text, secret
        assert "evil.example" not in text

    def test_unwritable_audit_log_is_refused_at_start(self, tmp_path):
        from serve_harness import EMULATOR, VELK_SERVE
        import subprocess
        done = subprocess.run([*EMULATOR, str(VELK_SERVE), "--listen", "127.0.0.1:0",
                               "--audit-log", str(tmp_path / "missing" / "audit.jsonl")],
                              env={"XDG_STATE_HOME": str(tmp_path)}, capture_output=True,
                              timeout=30)
        assert done.returncode == 2
        assert "audit log" in done.stderr.decode()

    # A read the reader fails is recorded like any other attempt: the
    # service answered, and the record says how.
    @pytest.mark.parametrize("reader,body,status,outcome", [
        ({"card": "absent"}, {"wait_ms": 200}, 504, "no_card"),
        ({name: 4099 for name in ("MOX_OpenPort", "MOX_ClosePort", "MOX_GetSAMStatus",
                                  "MOX_GetSAMIDToStr", "MOX_StartFindIDCard", "MOX_SelectIDCard",
                                  "MOX_ReadBaseMsg", "MOX_ReadBaseFPMsg")},
         {}, 503, "reader_unavailable"),
    ], ids=["no card in time", "reader unplugged"])
    def test_a_read_the_reader_fails_is_recorded(self, start_service, tmp_path, reader, body,
                                                 status, outcome):
        log = tmp_path / "audit.jsonl"
        service = start_service("--audit-log", log, "--allow-origin", "https://cafe.example")
        service.control(**reader)
        answer = service.read({**body, "photo": "none"},
                              headers={"Origin": "https://cafe.example"})
        assert (answer.status, answer.json()["error"]) == (status, outcome)
        entry = json.loads(log.read_text(encoding="utf-8"))
        assert (entry["http_status"], entry["outcome"]) == (status, outcome)
        assert entry["origin"] == "https://cafe.example" and entry["items"] == []
