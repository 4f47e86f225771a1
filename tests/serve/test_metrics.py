"""velk-serve's metrics as an administrator's Prometheus sees them: a real
Prometheus (Debian's prometheus, on loopback with a data folder of the
test's own) scrapes two services, one behind a token, and PromQL over its
HTTP API gives the reads and refusals the test made; promtool finds
nothing wrong with any scrape and no card value is in one. Then who may
read /metrics (programs on this computer, never a page), and the file for
a textfile collector."""

import json
import os
import socket
import subprocess
import time
import urllib.parse
import urllib.request

import pytest

from serve_harness import (EMULATOR, RECEIPTS, VELK_SERVE, card_values, needs_plant_link,
                           plant_link_env, stop_process, wait_until)

ALLOWED = "http://localhost:8000"
TOKEN = "metrics-token-0123"


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def promtool_problems(text):
    done = subprocess.run(["promtool", "check", "metrics"], input=text, capture_output=True,
                          text=True, timeout=30)
    return done.returncode, done.stdout + done.stderr


def scrape(service, token=None):
    headers = {"Authorization": f"Bearer {token}"} if token else {}
    answer = service.request("GET", "/metrics", headers=headers)
    assert answer.status == 200, answer.body
    assert answer.headers["content-type"].startswith("text/plain; version=0.0.4")
    return answer.body.decode()


class Prometheus:
    """Prometheus scraping `targets` (job: [(address, token or None)])
    every second, on a free loopback port."""

    def __init__(self, folder, targets):
        self.url = f"http://127.0.0.1:{free_port()}"
        jobs = []
        for job, (address, token) in targets.items():
            entry = {"job_name": job, "scrape_interval": "1s", "scrape_timeout": "1s",
                     "static_configs": [{"targets": [address]}]}
            if token:
                token_file = folder / f"{job}.token"
                token_file.write_text(token)
                entry["authorization"] = {"type": "Bearer", "credentials_file": str(token_file)}
            jobs.append(entry)
        config = folder / "prometheus.yml"
        # JSON is YAML.
        config.write_text(json.dumps({"global": {"scrape_interval": "1s"},
                                      "scrape_configs": jobs}))
        self.log = open(folder / "prometheus.log", "wb")
        self.process = subprocess.Popen(
            ["prometheus", f"--config.file={config}", f"--storage.tsdb.path={folder / 'data'}",
             f"--web.listen-address={self.url.removeprefix('http://')}", "--log.level=warn"],
            stdout=self.log, stderr=subprocess.STDOUT)
        if not wait_until(self.ready, timeout=30):
            self.stop()
            raise RuntimeError("prometheus did not start: " +
                               (folder / "prometheus.log").read_text(errors="replace"))

    def ready(self):
        try:
            with urllib.request.urlopen(self.url + "/-/ready", timeout=2) as answer:
                return answer.status == 200
        except OSError:
            return False

    def query(self, promql):
        """{(job, label value): value} of an instant query's vector; the
        label is the one other label of the series, if any."""
        address = self.url + "/api/v1/query?" + urllib.parse.urlencode({"query": promql})
        with urllib.request.urlopen(address, timeout=10) as answer:
            result = json.load(answer)
        assert result["status"] == "success", result
        values = {}
        for series in result["data"]["result"]:
            labels = {k: v for k, v in series["metric"].items() if k not in ("__name__", "job", "instance")}
            values[(series["metric"].get("job"), *labels.values())] = float(series["value"][1])
        return values

    def stop(self):
        stop_process(self.process, timeout=20)
        self.log.close()


@pytest.fixture
def prometheus(tmp_path):
    started = []

    def start(targets):
        folder = tmp_path / "prometheus"
        folder.mkdir()
        started.append(Prometheus(folder, targets))
        return started[-1]

    yield start
    for each in started:
        each.stop()


def test_prometheus_scrapes_two_counters(start_service, prometheus, tmp_path):
    token_file = tmp_path / "token"
    token_file.write_text(TOKEN + "\n")
    token_file.chmod(0o600)  # the service refuses a token others may read
    front = start_service("--metrics", "--allow-origin", ALLOWED, name="front")
    back = start_service("--metrics", "--allow-origin", ALLOWED, "--token-file", token_file,
                         name="back")
    for service in (front, back):
        service.control(card_file_name="resident-id")
    bearer = {"Authorization": f"Bearer {TOKEN}"}

    # The front counter: two cards read, a foreign page and a cross-site
    # probe of the metrics refused.
    assert front.read({"photo": "none"}).status == 200
    assert front.read({"photo": "png"}, headers={"Origin": ALLOWED}).status == 200
    assert front.read({}, headers={"Origin": "http://evil.example"}).status == 403
    assert front.request("GET", "/metrics", headers={"Sec-Fetch-Site": "cross-site"}).status == 403
    # The back counter: one card (with a receipt where the build signs
    # them), one read with no card in time, a request without the token
    # and an allowed page asking for the metrics.
    receipt = {"nonce": "metrics-nonce-01"} if RECEIPTS else {}
    assert back.read({"photo": "none", **receipt}, headers=bearer).status == 200
    back.control(card="absent")
    assert back.read({"wait_ms": 0}, headers=bearer).status == 504
    assert back.request("GET", "/v1/reader").status == 401
    assert back.request("GET", "/metrics", headers={"Origin": ALLOWED, **bearer}).status == 403

    server = prometheus({"front": (front.host, None), "back": (back.host, TOKEN)})
    expected_reads = {("front", "ok"): 2, ("back", "ok"): 1, ("back", "no_card"): 1}
    expected_refusals = {("front", "origin_refused"): 1, ("front", "cross_site_refused"): 1,
                         ("back", "token_missing"): 1, ("back", "metrics_refuse_pages"): 1}
    reads = refusals = None

    def scraped():
        nonlocal reads, refusals
        reads = server.query("velk_reads_total > 0")
        refusals = server.query("velk_refused_total > 0")
        return reads == expected_reads and refusals == expected_refusals

    assert wait_until(scraped, timeout=30), (reads, refusals)
    assert server.query("up") == {("front",): 1.0, ("back",): 1.0}
    assert server.query("velk_reader_connected") == {("front",): 1.0, ("back",): 1.0}
    # The administrator's guide's alert, counters that cannot read: the
    # simulated reader reads no real card, and the back counter's reader
    # is unplugged now.
    back.control(MOX_OpenPort=4099, MOX_GetSAMStatus=4099, MOX_GetSAMIDToStr=4099,
                 MOX_StartFindIDCard=4099)
    cannot_read = {("front", "simulated_reader"): 0.0, ("back", "reader_unavailable"): 0.0}
    assert wait_until(lambda: server.query("velk_ready == 0") == cannot_read, timeout=30), \
        server.query("velk_ready")
    assert server.query("sum(velk_read_duration_seconds_count)") == {(None,): 4.0}
    assert server.query("velk_receipts_total") == {("front",): 0.0,
                                                   ("back",): 1.0 if RECEIPTS else 0.0}

    card = [value for value in card_values("resident-id").values() if len(value) >= 4]
    for service, token in ((front, None), (back, TOKEN)):
        text = scrape(service, token)
        assert promtool_problems(text) == (0, "")
        leaked = [value for value in card if value in text]
        assert not leaked, f"card values in a scrape: {leaked}"


@pytest.mark.parametrize("headers, status, error", [
    ({}, 200, None),
    # Told apart, so that nobody adds the origin to allow_origin for it.
    ({"Origin": ALLOWED}, 403, "metrics_refuse_pages"),
    ({"Origin": "http://evil.example"}, 403, "origin_refused"),
    ({"Origin": "null"}, 403, "origin_refused"),
    # A browser says where a request comes from even without an Origin: a
    # link, an <img>, the address typed in.
    ({"Sec-Fetch-Site": "cross-site"}, 403, "cross_site_refused"),
    ({"Sec-Fetch-Site": "same-site"}, 403, "cross_site_refused"),
    ({"Sec-Fetch-Site": "none"}, 403, "cross_site_refused"),
    ({"Host": "evil.example"}, 421, "host_refused"),
], ids=["a program", "an allowed page", "a foreign page", "an opaque origin", "a cross-site link",
        "a same-site page", "typed into a browser", "DNS rebinding"])
def test_only_a_program_on_this_computer_reads_the_metrics(start_service, headers, status, error):
    service = start_service("--metrics", "--allow-origin", ALLOWED)
    host = headers.pop("Host", None)
    answer = service.request("GET", "/metrics", headers=headers, host=host)
    assert answer.status == status
    if error:
        assert answer.json()["error"] == error
        assert "access-control-allow-origin" not in answer.headers
    # An OPTIONS preflight from a page is refused the same way.
    if "Origin" in headers:
        preflight = service.request("OPTIONS", "/metrics", headers={
            **headers, "Access-Control-Request-Method": "GET"})
        assert preflight.status == 403


@pytest.mark.parametrize("args, headers, status", [
    ((), {}, 404),
    (("--metrics", "--token-file", "{token}"), {}, 401),
    (("--metrics", "--token-file", "{token}"), {"Authorization": "Bearer wrong-token"}, 401),
    (("--metrics", "--token-file", "{token}"), {"Authorization": f"Bearer {TOKEN}"}, 200),
], ids=["off unless asked for", "the token is wanted", "a wrong token", "the token"])
def test_metrics_are_off_unless_asked_for_and_behind_the_token(start_service, tmp_path, args,
                                                               headers, status):
    token_file = tmp_path / "token"
    token_file.write_text(TOKEN)
    token_file.chmod(0o600)
    service = start_service(*[arg.replace("{token}", str(token_file)) for arg in args])
    assert service.request("GET", "/metrics", headers=headers).status == status


def test_the_metrics_file_is_written_whole_at_start_and_at_stop(start_service, tmp_path):
    path = tmp_path / "textfile" / "velk.prom"
    path.parent.mkdir()
    service = start_service("--metrics-file", path)
    assert wait_until(path.exists)
    assert "velk_reads_total" in path.read_text()
    service.control(card_file_name="resident-id")
    assert service.read({"photo": "none"}).status == 200
    assert service.read({}, headers={"Origin": "http://evil.example"}).status == 403
    # Not served without --metrics: the file is for PCs that allow no scraping.
    assert service.request("GET", "/metrics").status == 404
    assert service.stop() == 0
    text = path.read_text()
    assert promtool_problems(text) == (0, "")
    assert 'velk_reads_total{outcome="ok"} 1' in text
    assert 'velk_refused_total{reason="origin_refused"} 1' in text
    # Only the file itself is left: what it was written through is gone.
    assert [entry.name for entry in path.parent.iterdir()] == ["velk.prom"]


def test_a_metrics_file_that_cannot_be_written_is_logged_once(start_service, tmp_path):
    path = tmp_path / "no-such-folder" / "velk.prom"
    service = start_service("--metrics-file", path)
    assert service.request("GET", "/v1/health").status == 200
    assert service.stop() == 0
    log = service.log_text()
    assert log.count(f"cannot write the metrics file {path}") == 1


def test_a_link_planted_at_the_temporary_name_is_not_written_through(start_service, tmp_path):
    # In the collector's folder, FILE.new is a link to the service's own
    # audit log: the metrics never go into it.
    folder = tmp_path / "textfile"
    folder.mkdir(mode=0o755)
    audit = tmp_path / "audit.jsonl"
    audit.write_text("")
    (folder / "velk.prom.new").symlink_to(audit)
    service = start_service("--metrics-file", folder / "velk.prom", "--audit-log", audit)
    assert wait_until((folder / "velk.prom").exists)
    assert service.stop() == 0
    assert audit.read_text() == "", "the metrics went into the link"
    assert not (folder / "velk.prom").is_symlink()
    assert "velk_reads_total" in (folder / "velk.prom").read_text()
    assert os.stat(folder / "velk.prom").st_mode & 0o777 == 0o644


@needs_plant_link
def test_a_link_planted_after_the_stale_file_is_removed_is_not_written_through(start_service,
                                                                               tmp_path):
    folder = tmp_path / "textfile"
    folder.mkdir(mode=0o755)
    victim = tmp_path / "victim"
    victim.write_text("kept\n")
    temporary = folder / "velk.prom.new"
    service = start_service("--metrics-file", folder / "velk.prom",
                            env=plant_link_env(temporary, victim))
    assert service.request("GET", "/v1/health").status == 200
    assert service.stop() == 0
    if not temporary.is_symlink():
        pytest.fail("the link was not planted: the test tests nothing")
    assert victim.read_text() == "kept\n", "the metrics went into the link"
    assert f"cannot write the metrics file {folder / 'velk.prom'}" in service.log_text()


@pytest.mark.parametrize("mode", [0o777, 0o770, 0o1777])
@pytest.mark.parametrize("where", ["file", "command line"])
def test_a_folder_others_may_write_is_refused(tmp_path, mode, where):
    folder = tmp_path / "textfile"
    folder.mkdir()
    folder.chmod(mode)
    config = tmp_path / "serve.toml"
    config.write_text(f'metrics_file = "{folder}/velk.prom"\n' if where == "file" else "")
    args = ["--metrics-file", folder / "velk.prom"] if where == "command line" else []
    for action in (["--check-config", config], ["--config", config, "--listen", "127.0.0.1:0"]):
        done = subprocess.run([*EMULATOR, str(VELK_SERVE), *map(str, action + args)],
                              env={**os.environ, "VELK_SERVE_DEFAULT_CONFIG": str(config)},
                              capture_output=True, text=True, timeout=30)
        assert done.returncode == 2, (action, done.stdout, done.stderr)
        assert (f"the folder '{folder}' of metrics_file may be written by other accounts "
                f"(mode {mode & 0o777:04o})") in done.stderr
    assert list(folder.iterdir()) == []
