"""velk-serve's configuration file: the table of good and bad files
(tests/data/serve_configs.json) through --check-config, then the file as
the running service uses it: the default file, --config, and a bad file
that keeps the service from starting before it touches the reader."""

import json
import re
import subprocess
import tomllib

import pytest

from serve_harness import DATA_DIR, EMULATOR, VELK_SERVE

ALLOWED = "http://localhost:8000"
TABLE = json.loads((DATA_DIR / "serve_configs.json").read_text(encoding="utf-8"))


def run_serve(folder, *args, default_config=None):
    """velk-serve with a default configuration file of its own folder."""
    env = {"VELK_SERVE_DEFAULT_CONFIG": str(default_config or folder / "no-default.toml"),
           "MOXSIM_CALL_LOG": str(folder / "calls.log")}
    return subprocess.run([*EMULATOR, str(VELK_SERVE), *map(str, args)], env=env,
                          capture_output=True, timeout=30, text=True)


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
    config = tmp_path / "velk-serve.toml"
    if case["file"] is not None:
        config.write_text(with_folder(case["file"], tmp_path))
    done = run_serve(tmp_path, "--check-config", config, *case.get("args", []))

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
