"""velk-serve's configuration file: the table of good and bad files
(tests/data/serve_configs.json) through --check-config, then the file as
the running service uses it: the default file, --config, and a bad file
that keeps the service from starting before it touches the reader."""

import json
import re
import subprocess
import tomllib

import pytest

from serve_harness import DATA_DIR, EMULATOR, RECEIPTS, VELK_SERVE

ALLOWED = "http://localhost:8000"
TABLE = json.loads((DATA_DIR / "serve_configs.json").read_text(encoding="utf-8"))


def run_serve(folder, *args, default_config=None):
    """velk-serve with a default configuration file of its own folder; its
    output as it is (line ends too)."""
    env = {"VELK_SERVE_DEFAULT_CONFIG": str(default_config or folder / "no-default.toml"),
           "MOXSIM_CALL_LOG": str(folder / "calls.log")}
    done = subprocess.run([*EMULATOR, str(VELK_SERVE), *map(str, args)], env=env,
                          capture_output=True, timeout=30)
    return subprocess.CompletedProcess(done.args, done.returncode, done.stdout.decode(),
                                       done.stderr.decode())


def with_folder(value, folder):
    if isinstance(value, str):
        return value.replace("{dir}", str(folder))
    if isinstance(value, list):
        return [with_folder(item, folder) for item in value]
    if isinstance(value, dict):
        return {key: with_folder(item, folder) for key, item in value.items()}
    return value


@pytest.mark.parametrize("case", TABLE["cases"], ids=[case["name"] for case in TABLE["cases"]])
def test_check_config(tmp_path, case):
    for name, text in case.get("files", {}).items():
        (tmp_path / name).parent.mkdir(parents=True, exist_ok=True)
        (tmp_path / name).write_text(text)
        (tmp_path / name).chmod(0o600)  # a token file: the service's alone
    config = tmp_path / "velk-serve.toml"
    if case["file"] is not None:
        config.write_text(with_folder(case["file"], tmp_path))
    done = run_serve(tmp_path, "--check-config", config,
                     *with_folder(case.get("args", []), tmp_path))

    if "settings" in case:
        assert done.returncode == 0, done.stderr
        assert done.stderr == ""
        expected = {**TABLE["defaults"], **with_folder(case["settings"], tmp_path)}
        assert tomllib.loads(done.stdout) == expected
        assert f"from {config}" in done.stdout.splitlines()[0]
        # Each setting says where its value comes from, at the end of its
        # last line (a long array takes several).
        sources, key = {}, None
        for line in done.stdout.splitlines():
            if re.match(r"^[a-z_]+ = ", line):
                key = line.split(" = ", 1)[0]
            if key and "  # " in line:
                sources[key] = line.rsplit("  # ", 1)[1]
        assert set(sources) == set(expected)
        for key, source in case.get("sources", {}).items():
            assert sources[key] == source, key
        for text in case.get("files", {}).values():  # the token itself is never shown
            assert text.strip() not in done.stdout
        return

    error = case["error"]
    assert done.returncode == 2, done.stdout
    assert done.stdout == ""
    message = done.stderr.strip()
    assert "\n" not in message, "one message"
    if error["key"] is not None and error["key"].startswith("--"):
        assert message.startswith(f"velk-serve: {error['key']} ")
    else:
        place = f"{config}:{error['line']}" if error["line"] is not None else f"{config}"
        key = f" {error['key']}:" if error["key"] is not None else ""
        assert message.startswith(f"velk-serve: {place}:{key} "), message
    assert error["says"] in message
    assert not (tmp_path / "calls.log").exists(), "the reader was touched"


class TestTheRunningService:
    def test_without_a_default_file_the_built_in_defaults(self, start_service):
        service = start_service()  # its default file does not exist
        assert service.request("GET", "/v1/reader").json()["port"] == 1001
        refused = service.request("GET", "/v1/health", headers={"Origin": ALLOWED})
        assert refused.status == 403

    def test_the_default_file_is_read(self, start_service, tmp_path):
        default = tmp_path / "default.toml"
        default.write_text(f'listen = "127.0.0.1:0"\nallow_origin = ["{ALLOWED}"]\n'
                           'reader_port = 1002\n')
        service = start_service(env={"VELK_SERVE_DEFAULT_CONFIG": str(default)}, listen=None)
        assert service.request("GET", "/v1/reader").json()["port"] == 1002
        assert service.request("GET", "/v1/health", headers={"Origin": ALLOWED}).status == 200
        assert service.request("GET", "/v1/health",
                               headers={"Origin": "http://evil.example"}).status == 403

    def test_config_names_the_file_and_the_command_line_wins(self, start_service, tmp_path):
        config = tmp_path / "serve.toml"
        config.write_text('listen = "127.0.0.1:0"\nallow_origin = ["http://from.file"]\n')
        service = start_service("--config", config, "--allow-origin", ALLOWED,
                                "--allow-origin", "http://second.example", listen=None)
        for origin, status in ((ALLOWED, 200), ("http://second.example", 200),
                               ("http://from.file", 403)):
            answer = service.request("GET", "/v1/health", headers={"Origin": origin})
            assert answer.status == status, origin

    def test_the_command_line_wins_for_the_token_key_and_audit_log(self, start_service, tmp_path):
        for name in ("file-token", "line-token"):
            (tmp_path / name).write_text(name + "-value\n")
            (tmp_path / name).chmod(0o600)
        config = tmp_path / "serve.toml"
        config.write_text('token_file = "file-token"\nkey_file = "file.jwk"\n'
                          'audit_log = "file-audit.jsonl"\n')
        service = start_service("--config", config, "--token-file", tmp_path / "line-token",
                                "--key-file", tmp_path / "line.jwk",
                                "--audit-log", tmp_path / "line-audit.jsonl")
        for token, status in (("file-token-value", 401), ("line-token-value", 200)):
            answer = service.read({"photo": "none"}, headers={"Authorization": f"Bearer {token}"})
            assert answer.status == status, token
        assert (tmp_path / "line-audit.jsonl").read_text().count("\n") == 2
        assert not (tmp_path / "file-audit.jsonl").exists()
        if RECEIPTS:
            assert (tmp_path / "line.jwk").exists()
        assert not (tmp_path / "file.jwk").exists()

    def test_a_relative_audit_log_is_written_beside_the_file(self, start_service, tmp_path):
        (tmp_path / "conf").mkdir()
        config = tmp_path / "conf" / "serve.toml"
        config.write_text('audit_log = "audit.jsonl"\n')
        service = start_service("--config", config)
        assert service.read({"photo": "none"}).status == 200
        line = json.loads((tmp_path / "conf" / "audit.jsonl").read_text())
        assert (line["http_status"], line["outcome"]) == (200, "read")

    @pytest.mark.parametrize("where", ["--config", "default"])
    def test_a_bad_file_never_starts_the_service(self, tmp_path, where):
        config = tmp_path / "serve.toml"
        config.write_text(f'allow_origin = ["{ALLOWED}"]\nlisten = "0.0.0.0:0"\n')
        args = ["--config", config] if where == "--config" else []
        done = run_serve(tmp_path, "--listen", "127.0.0.1:0", *args, default_config=config)
        assert done.returncode == 2
        assert "listening" not in done.stdout
        assert f"{config}:2: listen:" in done.stderr
        assert not (tmp_path / "calls.log").exists(), "the reader was touched"

    def test_a_missing_config_file_is_an_error_even_with_a_default_file(self, tmp_path):
        default = tmp_path / "default.toml"
        default.write_text(f'allow_origin = ["{ALLOWED}"]\n')
        done = run_serve(tmp_path, "--config", tmp_path / "missing.toml",
                         default_config=default)
        assert done.returncode == 2
        assert "missing.toml: no such configuration file" in done.stderr

    def test_a_log_file_that_cannot_be_opened_never_starts_the_service(self, tmp_path):
        config = tmp_path / "serve.toml"
        config.write_text('log_file = "no-such-folder/serve.log"\n')
        done = run_serve(tmp_path, "--listen", "127.0.0.1:0", "--config", config)
        assert done.returncode == 2
        assert "listening" not in done.stdout
        assert f"cannot open the log file '{tmp_path}/no-such-folder/serve.log'" in done.stderr
        assert not (tmp_path / "calls.log").exists(), "the reader was touched"


SHIPPED = sorted((DATA_DIR.parent.parent / "packaging").rglob("velk-serve.toml*"))


@pytest.mark.parametrize("shipped", SHIPPED, ids=[str(path.name) for path in SHIPPED])
def test_the_shipped_configuration_files_are_good(tmp_path, shipped):
    done = run_serve(tmp_path, "--check-config", shipped)
    assert done.returncode == 0, done.stderr
    assert tomllib.loads(done.stdout)["listen"].startswith("127.0.0.1:")


def test_check_config_shows_the_services_key_file_not_the_callers(tmp_path):
    # An administrator checks the service's file from a console: the key
    # is the one the service signs with, in its state folder.
    config = tmp_path / "velk-serve.toml"
    config.write_text('allow_origin = ["https://counter.example"]\n')
    env = {"VELK_SERVE_DEFAULT_CONFIG": str(tmp_path / "none.toml"), "HOME": str(tmp_path / "admin"),
           "XDG_STATE_HOME": str(tmp_path / "admin" / "state")}
    done = subprocess.run([*EMULATOR, str(VELK_SERVE), "--check-config", str(config)], env=env,
                          capture_output=True, text=True, timeout=30)
    assert done.returncode == 0, done.stderr
    assert tomllib.loads(done.stdout)["key_file"] == "/var/lib/velk-serve/receipt-key.jwk"
    assert str(tmp_path / "admin") not in done.stdout


# Where each browser reads the policy of a .reg file, under HKEY_LOCAL_MACHINE.
POLICY_KEYS = {"chromium": r"SOFTWARE\Policies\Chromium",
               "chrome": r"SOFTWARE\Policies\Google\Chrome",
               "edge": r"SOFTWARE\Policies\Microsoft\Edge"}
LOCAL_NETWORK_POLICIES = ["LocalNetworkAccessAllowedForUrls", "LoopbackNetworkAllowedForUrls"]


def registry_file(text):
    """{key: {value name: data}} of a .reg file of string values."""
    lines = text.split("\r\n")
    assert lines[0] == "Windows Registry Editor Version 5.00"
    assert "\n" not in text.replace("\r\n", ""), "every line ends in CR LF"
    keys, key = {}, None
    for line in lines[1:]:
        if line.startswith("["):
            assert line.endswith("]"), line
            key = keys.setdefault(line[1:-1], {})
        elif line and not line.startswith(";"):
            name, data = line.split("=", 1)
            assert name[0] == name[-1] == data[0] == data[-1] == '"', line
            key[name[1:-1]] = data[1:-1]
    return keys


class TestBrowserPolicy:
    """--browser-policy: the allowed origins as each browser's policy, from
    the configuration file or the command line, never touching the reader."""

    FILE = 'allow_origin = ["https://Hotel.example", "http://10.1.2.3:8080=adult"]\n'
    ORIGINS = ["https://hotel.example", "http://10.1.2.3:8080"]

    def policy(self, tmp_path, *args):
        config = tmp_path / "serve.toml"
        config.write_text(self.FILE)
        done = run_serve(tmp_path, "--config", config, "--browser-policy", *args)
        assert done.returncode == 0, done.stderr
        assert not (tmp_path / "calls.log").exists(), "the reader was touched"
        return done.stdout

    @pytest.mark.parametrize("browser", ["chromium", "chrome", "edge"])
    def test_chromium_family_managed_policy_file(self, tmp_path, browser):
        for args in ([browser], [browser, "--policy-format", "json"]):
            assert json.loads(self.policy(tmp_path, *args)) == {
                name: self.ORIGINS for name in LOCAL_NETWORK_POLICIES}

    @pytest.mark.parametrize("browser", ["chromium", "chrome", "edge"])
    def test_chromium_family_registry_file(self, tmp_path, browser):
        keys = registry_file(self.policy(tmp_path, browser, "--policy-format", "reg"))
        assert keys == {f"HKEY_LOCAL_MACHINE\\{POLICY_KEYS[browser]}\\{name}":
                        {"1": self.ORIGINS[0], "2": self.ORIGINS[1]}
                        for name in LOCAL_NETWORK_POLICIES}

    def test_firefox_skips_the_hosts(self, tmp_path):
        config = tmp_path / "serve.toml"
        config.write_text('allow_origin = ["https://hotel.example", "http://hotel.example:8080",'
                          ' "http://[::1]:8000"]\n')
        done = run_serve(tmp_path, "--config", config, "--browser-policy", "firefox")
        assert done.returncode == 0, done.stderr
        assert json.loads(done.stdout) == {"policies": {"LocalNetworkAccess": {
            "SkipDomains": ["hotel.example", "[::1]"]}}}

    def test_the_command_line_replaces_the_file(self, tmp_path):
        out = self.policy(tmp_path, "chrome", "--allow-origin", "https://other.example:8443")
        assert json.loads(out)["LocalNetworkAccessAllowedForUrls"] == ["https://other.example:8443"]

    @pytest.mark.parametrize("file,args,says", [
        ("", ["chromium"], "no origin is allowed"),
        ('allow_origin = ["http://a.example"]\n', ["firefox", "--policy-format", "reg"],
         "Firefox takes its policy as policies.json"),
        ('allow_origin = ["http://a.example"]\n', ["opera"], "opera not in"),
        ('allow_origin = ["http://a.example"]\n', ["chrome", "--policy-format", "admx"],
         "admx not in"),
        # An origin that would add a registry key of its own to the .reg.
        ('allow_origin = ["http://a.example\\"\\r\\n[HKEY_LOCAL_MACHINE\\\\SOFTWARE\\\\X]"]\n',
         ["edge", "--policy-format", "reg"], "expected an origin"),
        # Between brackets, only an IPv6 address: anything else there
        # reached the .reg as it was, a line taking a key away among them.
        ('allow_origin = ["http://[x\\"\\r\\n[-HKEY_LOCAL_MACHINE\\\\SOFTWARE\\\\Policies]"]\n',
         ["chrome", "--policy-format", "reg"], "expected an origin"),
        ('allow_origin = ["http://[x\\"y]"]\n', ["edge", "--policy-format", "reg"], "expected an origin"),
        ('allow_origin = ["http://[a\\\\b]:8080"]\n', ["edge", "--policy-format", "reg"],
         "expected an origin"),
        ('allow_origin = ["http://[evil.example]"]\n', ["chrome"], "expected an origin"),
    ], ids=["no origins", "firefox as reg", "unknown browser", "unknown format", "injection",
            "bracketed injection", "bracketed quote", "bracketed backslash", "bracketed name"])
    def test_refused(self, tmp_path, file, args, says):
        config = tmp_path / "serve.toml"
        config.write_text(file)
        done = run_serve(tmp_path, "--config", config, "--browser-policy", *args)
        assert done.returncode == 2
        assert done.stdout == ""
        assert says in done.stderr
