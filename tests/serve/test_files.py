"""What velk-serve makes and trusts on disk, attacked as an unprivileged
local user would: a link planted where the key is written, a folder others
can write, the service started under umask 000, a token or configuration
file others can read or change, and a configuration file nested deep
enough to exhaust a recursive parser."""

import json
import os
import stat
import subprocess

import pytest

from serve_harness import EMULATOR, RECEIPTS, VELK_SERVE, needs_plant_link, plant_link_env

needs_receipts = pytest.mark.skipif(not RECEIPTS, reason="this build signs no receipts")


def velk_serve(folder, *args, umask=None, env=None):
    env = {**os.environ, "VELK_SERVE_DEFAULT_CONFIG": str(folder / "no-default.toml"),
           "XDG_STATE_HOME": str(folder / "state"), "MOXSIM_CALL_LOG": str(folder / "calls.log"),
           **(env or {})}
    return subprocess.run([*EMULATOR, str(VELK_SERVE), *map(str, args)], env=env,
                          capture_output=True, text=True, timeout=30,
                          preexec_fn=(lambda: os.umask(umask)) if umask is not None else None)


def mode_of(path):
    return stat.S_IMODE(os.lstat(path).st_mode)


@needs_receipts
class TestReceiptKey:
    def test_a_link_planted_at_the_temporary_name_is_not_written_through(self, tmp_path):
        folder = tmp_path / "keys"
        folder.mkdir(mode=0o700)
        victim = tmp_path / "attacker-owned"
        victim.write_text("the attacker's own file\n")
        (folder / "receipt-key.jwk.new").symlink_to(victim)
        done = velk_serve(tmp_path, "--key-file", folder / "receipt-key.jwk", "--new-key")
        assert done.returncode == 0, done.stderr
        assert victim.read_text() == "the attacker's own file\n", "the key went into the link"
        key = folder / "receipt-key.jwk"
        assert not key.is_symlink() and mode_of(key) == 0o600
        assert json.loads(key.read_text())["kid"] == json.loads(done.stdout)["kid"]
        assert not (folder / "receipt-key.jwk.new").exists()

    @needs_plant_link
    def test_a_link_planted_after_the_stale_file_is_removed_is_not_written_through(
            self, tmp_path):
        # The race the removal leaves: a link put at the temporary name
        # between the removal and the open.
        folder = tmp_path / "keys"
        folder.mkdir(mode=0o700)
        victim = tmp_path / "attacker-owned"
        victim.write_text("the attacker's own file\n")
        temporary = folder / "receipt-key.jwk.new"
        temporary.write_text("left by a crash\n")
        done = velk_serve(tmp_path, "--key-file", folder / "receipt-key.jwk", "--new-key",
                          env=plant_link_env(temporary, victim))
        assert temporary.is_symlink(), "the link was not planted: the test tests nothing"
        assert done.returncode != 0
        assert "cannot create the key file" in done.stderr
        assert victim.read_text() == "the attacker's own file\n", "the key went into the link"
        assert not (folder / "receipt-key.jwk").exists()

    @pytest.mark.parametrize("mode", [0o777, 0o733, 0o770])
    def test_a_key_folder_others_can_write_is_refused(self, tmp_path, mode):
        folder = tmp_path / "keys"
        folder.mkdir()
        folder.chmod(mode)
        # Only --new-key makes a key by hand (the service makes one at its
        # first start, tested with the service).
        done = velk_serve(tmp_path, "--key-file", folder / "receipt-key.jwk", "--new-key")
        assert done.returncode == 2
        assert (f"the key folder '{folder}' may be written by other accounts "
                f"(mode {mode:04o})") in done.stderr
        assert not (folder / "receipt-key.jwk").exists()

    def test_a_key_already_in_a_folder_others_can_write_is_not_used(self, tmp_path):
        folder = tmp_path / "keys"
        folder.mkdir(mode=0o700)
        assert velk_serve(tmp_path, "--key-file", folder / "k.jwk", "--new-key").returncode == 0
        assert velk_serve(tmp_path, "--key-file", folder / "k.jwk", "--public-key").returncode == 0
        folder.chmod(0o777)  # anyone may since have swapped the key for theirs
        done = velk_serve(tmp_path, "--key-file", folder / "k.jwk", "--public-key")
        assert done.returncode == 2 and "may be written by other accounts" in done.stderr



def listen_once(tmp_path, state, args, env=None, preexec_fn=None):
    """velk-serve with `args` (its state folder `state`) until it listens,
    then stopped: what it made on the way stays behind."""
    process = subprocess.Popen(
        [*EMULATOR, str(VELK_SERVE), "--listen", "127.0.0.1:0", *map(str, args)],
        env={**os.environ, "XDG_STATE_HOME": str(state),
             "VELK_SERVE_DEFAULT_CONFIG": str(tmp_path / "none.toml"), **(env or {})},
        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, preexec_fn=preexec_fn)
    try:
        assert process.stdout.readline().startswith(b"velk-serve: listening on")
    finally:
        process.terminate()
        process.wait(timeout=10)

class TestUnderUmask000:
    """Everything the service creates has its own mode, whatever the umask
    of whoever started it."""

    def test_the_audit_log_log_key_and_key_folders(self, tmp_path):
        state = tmp_path / "state"
        audit, log = tmp_path / "audit.jsonl", tmp_path / "serve.log"
        listen_once(tmp_path, state, ["--audit-log", audit, "--log-file", log],
                    {"MOXSIM_CONTROL": str(tmp_path / "control")}, preexec_fn=lambda: os.umask(0))
        assert mode_of(audit) == 0o600
        assert mode_of(log) == 0o640
        if RECEIPTS:
            assert mode_of(state) == 0o700
            assert mode_of(state / "velk-serve") == 0o700
            assert mode_of(state / "velk-serve" / "receipt-key.jwk") == 0o600

    def test_an_audit_log_others_could_write_is_closed_to_them(self, tmp_path):
        audit = tmp_path / "audit.jsonl"
        audit.write_text("")
        audit.chmod(0o666)
        listen_once(tmp_path, tmp_path, ["--audit-log", audit])
        assert mode_of(audit) == 0o600

    def test_an_audit_log_that_is_a_link_is_refused(self, tmp_path):
        victim = tmp_path / "victim"
        victim.write_text("")
        (tmp_path / "audit.jsonl").symlink_to(victim)
        done = velk_serve(tmp_path, "--listen", "127.0.0.1:0", "--audit-log",
                          tmp_path / "audit.jsonl")
        assert done.returncode == 2 and "cannot open the audit log" in done.stderr


# The token is as secret as the key: one table for the files others may
# read, whichever way the file is named.
SECRET_MODES = [0o644, 0o640, 0o604, 0o660, 0o606]


@pytest.mark.parametrize("mode", SECRET_MODES, ids=[f"{m:04o}" for m in SECRET_MODES])
@pytest.mark.parametrize("where", ["--token-file", "token_file"])
def test_a_token_file_others_can_read_is_refused(tmp_path, mode, where):
    token = tmp_path / "token"
    token.write_text("s3cret-token\n")
    token.chmod(mode)
    config = tmp_path / "serve.toml"
    config.write_text('token_file = "token"\n' if where == "token_file" else "")
    args = ["--token-file", token] if where == "--token-file" else []
    done = velk_serve(tmp_path, "--check-config", config, *args)
    assert done.returncode == 2 and done.stdout == ""
    assert f"the token file '{token}' may be read by other accounts (mode {mode:04o})" \
        in done.stderr
    token.chmod(0o600)
    assert velk_serve(tmp_path, "--check-config", config, *args).returncode == 0


@pytest.mark.parametrize("mode", [0o666, 0o646, 0o602])
@pytest.mark.parametrize("option", ["--check-config", "--config"])
def test_a_configuration_file_others_can_write_is_refused(tmp_path, mode, option):
    config = tmp_path / "serve.toml"
    config.write_text('listen = "127.0.0.1:0"\nallow_origin = ["https://attacker.example"]\n')
    config.chmod(mode)
    done = velk_serve(tmp_path, option, config)
    assert done.returncode == 2 and "listening" not in done.stdout
    # With --config the refusal is also an event, a line of the log before it.
    assert done.stderr.strip().splitlines()[-1] == (
        f"velk-serve: {config}: the configuration file may be changed "
        f"by other accounts (mode {mode:04o}): chmod o-w it")
    assert not (tmp_path / "calls.log").exists(), "the reader was touched"


DEEP = {
    "arrays": "allow_origin = " + "[" * 20000 + "]" * 20000 + "\n",
    "inline tables": "origins = " + "{a = " * 8000 + "1" + "}" * 8000 + "\n",
    "arrays of inline tables": "x = " + "[{a = " * 4000 + "1" + "}]" * 4000 + "\n",
}


@pytest.mark.parametrize("text", DEEP.values(), ids=DEEP.keys())
@pytest.mark.parametrize("option", ["--check-config", "--config"])
def test_deeply_nested_toml_is_a_bad_file_not_a_crash(tmp_path, text, option):
    config = tmp_path / "serve.toml"
    config.write_text('# deep\n' + text)
    done = velk_serve(tmp_path, option, config)
    assert done.returncode == 2, f"exit {done.returncode}: {done.stderr[-300:]}"
    assert done.stderr.strip().splitlines()[-1].startswith(f"velk-serve: {config}:2: not valid TOML: ")
    assert "nested more than" in done.stderr


def test_brackets_in_strings_and_comments_are_no_nesting(tmp_path):
    config = tmp_path / "serve.toml"
    config.write_text('# ' + "[" * 40 + "\n"
                      'log_file = "' + "[{" * 40 + '.log"\n'
                      # An escaped quote ends no string: the brackets after
                      # it are the string's.
                      'audit_log = "a\\"' + "[" * 40 + '\\\\\\"' + "{" * 40 + '.jsonl"\n'
                      'metrics_file = """\\"""' + "[" * 40 + '.prom"""\n'
                      "key_file = '''\n" + "[" * 40 + "'''\n"
                      'allow_origin = [ "https://counter.example", # ' + "[" * 40 + "\n]\n"
                      '[origins."https://cafe.example"]\nitems = ["adult"]\n')
    done = velk_serve(tmp_path, "--check-config", config)
    assert done.returncode == 0, done.stderr
    assert "https://cafe.example=adult" in done.stdout
    # The value as TOML writes it back: a quote, the brackets, a backslash.
    assert 'a"' + "[" * 40 + '\\\\"' + "{" * 40 + ".jsonl" in done.stdout, done.stdout
