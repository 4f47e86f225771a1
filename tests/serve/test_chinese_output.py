"""What an administrator reads, in Chinese on a Chinese system: velk-doctor's
report, --check-config's notes, a refused start and a refused receipt key,
under LANG=zh_CN.UTF-8 (or --lang zh-CN) with no English sentence left; the
same in English otherwise. Names, paths, addresses, codes and the fixed fields that
programs read (event numbers and names, the settings' keys) stay as they
are."""

import re
import subprocess

import pytest

from serve_harness import BIN_DIR, EMULATOR, VELK_SERVE

# Three English words in a row, once every token holding a path, an
# address, a key, a number or a code is set aside: a sentence left
# untranslated.
WORD = re.compile(r"^[A-Za-z]{2,}[,.;:)]?$")


def english_sentences(text):
    found = []
    for line in text.splitlines():
        run = []
        for token in line.split():
            if WORD.match(token) and not re.search(r"[\\/_=\"'`\[\]{}0-9-]", token):
                run.append(token)
                if len(run) == 3:
                    found.append(line)
                    break
            else:
                run = []
    return found


def chinese(text):
    return re.search(r"[\u4e00-\u9fff]", text) is not None


def run(args, tmp_path, **env):
    environment = {"VELK_SERVE_DEFAULT_CONFIG": str(tmp_path / "none.toml"),
                   "MOXSIM_CALL_LOG": str(tmp_path / "calls.log"), **env}
    done = subprocess.run([*EMULATOR, *map(str, args)], env=environment, capture_output=True,
                          timeout=60)
    return done.returncode, done.stdout.decode() + done.stderr.decode()


@pytest.fixture
def files(tmp_path):
    good = tmp_path / "good.toml"
    good.write_text('allow_origin = ["https://counter.example"]\nreader_port = "auto"\n')
    bad = tmp_path / "bad.toml"
    bad.write_text('allow_origin = ["https://counter.example/desk"]\n')
    # Nothing listens here: check 7 fails and says what to do.
    free = tmp_path / "free.toml"
    free.write_text('listen = "127.0.0.1:9"\n')
    # Arrays nested deeper than the service reads.
    deep = tmp_path / "deep.toml"
    deep.write_text("poll_ms = " + "[" * 20 + "]" * 20 + "\n")
    # A receipt key file holding no key, and one others may read (which
    # Windows, deciding by the folder's access list, reads as the first).
    key = tmp_path / "keys" / "receipt-key.jwk"
    key.parent.mkdir(mode=0o700)
    key.write_text('{"kty": "OKP"}\n')
    key.chmod(0o600)
    shared_key = tmp_path / "keys" / "shared.jwk"
    shared_key.write_text('{"kty": "OKP"}\n')
    shared_key.chmod(0o644)
    return {"good": good, "bad": bad, "free": free, "deep": deep, "key": key,
            "shared_key": shared_key}


# (what, command line, its exit status)
OUTPUTS = [
    ("velk-doctor", lambda f: [BIN_DIR / "velk-doctor", "--config", f["free"]], 1),
    ("velk-doctor --scan", lambda f: [BIN_DIR / "velk-doctor", "--scan"], 0),
    ("--check-config of a good file", lambda f: [VELK_SERVE, "--check-config", f["good"]], 0),
    ("--check-config of a bad file", lambda f: [VELK_SERVE, "--check-config", f["bad"]], 2),
    ("a refused start", lambda f: [VELK_SERVE, "--config", f["bad"]], 2),
    ("a refused command line", lambda f: [VELK_SERVE, "--listen", "10.0.0.1:80"], 2),
    ("--check-config of a file nested too deep",
     lambda f: [VELK_SERVE, "--check-config", f["deep"]], 2),
    ("a key file holding no key",
     lambda f: [VELK_SERVE, "--key-file", f["key"], "--public-key"], 2),
    ("a key file others may read",
     lambda f: [VELK_SERVE, "--key-file", f["shared_key"], "--public-key"], 2),
]

# How the language is chosen: the system's, or --lang over it.
LANGUAGES = [
    ("LANG=zh_CN.UTF-8", {"LANG": "zh_CN.UTF-8"}, [], True),
    ("LC_ALL over LANG", {"LANG": "en_US.UTF-8", "LC_ALL": "zh_CN.UTF-8"}, [], True),
    ("--lang zh-CN", {"LANG": "C"}, ["--lang", "zh-CN"], True),
    ("LANG=C", {"LANG": "C"}, [], False),
    ("--lang en on Chinese", {"LANG": "zh_CN.UTF-8"}, ["--lang", "en"], False),
]


@pytest.mark.parametrize("what,command,status", OUTPUTS, ids=[o[0] for o in OUTPUTS])
@pytest.mark.parametrize("how,env,lang,zh", LANGUAGES, ids=[l[0] for l in LANGUAGES])
def test_the_administrators_language(tmp_path, files, what, command, status, how, env, lang, zh):
    code, text = run([*command(files), *lang], tmp_path, **env)
    assert code == status, text
    if zh:
        assert chinese(text), text
        assert english_sentences(text) == [], text
    else:
        assert not chinese(text), text
    # What programs read stays: the keys of --check-config, the event's
    # number and name.
    if what == "--check-config of a good file":
        assert 'allow_origin = ["https://counter.example"]  # file' in text
    if what == "a refused start":
        assert "event 1002 configuration_refused (error): " in text
    # The key file is named as it is, in either language.
    if what == "a key file holding no key":
        assert "receipt-key.jwk" in text, text
    if what == "a key file others may read":
        assert "shared.jwk" in text, text


def test_the_detector_finds_an_english_sentence():
    assert english_sentences("1  库  失败  nothing answers on port 9") != []
    assert english_sentences("velk-serve: /etc/x.toml:1: allow_origin: 应为来源") == []


def test_a_service_s_log_in_chinese(start_service):
    # The start-up and the stop as the log tells them: the reader library,
    # the simulated reader's warning, the reader found, the address.
    service = start_service("--reader-port", "auto", env={"LANG": "zh_CN.UTF-8"})
    assert service.stop() == 0
    log = service.log_text()
    assert "模拟读卡器" in log and "在端口 1001 上找到读卡器" in log, log
    assert english_sentences(log) == [], log
    # The event lines keep their number, name and level.
    assert re.search(r"event 1007 simulated_reader \(warning\): ", log), log
