"""Signed read receipts, verified as a web application's server verifies
them, by the verifiers the integrator's guide shows (examples/receipts/):
with jwcrypto (Debian's python3-jwcrypto), with jose from npm in Node and
with Nimbus JOSE from Maven Central in Java, libraries the project did not
write. A fresh receipt verifies and its
payload is the answer's data; a changed field, another nonce, another key
and an expired iat fail. Also the key file: made at the first start with
mode 0600, --public-key as a JWK, --new-key."""

import base64
import hashlib
import json
import os
import shutil
import stat
import subprocess
import time
from pathlib import Path

import sys

import pytest
from jwcrypto import jwk

from serve_harness import EMULATOR, RECEIPTS, SAMPLE_CARDS, VELK_SERVE

EXAMPLES = Path(__file__).resolve().parents[2] / "examples" / "receipts"
sys.path.insert(0, str(EXAMPLES))
from verify_receipt import verify_receipt  # noqa: E402  the guide's own verifier

pytestmark = pytest.mark.skipif(not RECEIPTS, reason="this build of velk-serve signs no receipts")

JOSE_VERSION = "6.3.1"
NODE_DIR = Path(os.environ.get("VELK_NODE_DIR", "/nonexistent"))
NONCE = "k3Jx_9aQ-server-made"
MAX_AGE = 120  # seconds: the verifier's choice, the examples' default
PAGE = "http://localhost:8000"  # the web application whose server verifies
UNSIGNED = ("photo", "fingerprint", "field_labels", "receipt")
ADDED = ("photo_sha256", "fingerprint_sha256", "nonce", "origin", "iat", "sam_id")


def velk_serve(*args, env=None):
    return subprocess.run([*EMULATOR, str(VELK_SERVE), *map(str, args)], capture_output=True,
                          timeout=60, env={**os.environ, **(env or {})})


def public_key(key_file):
    done = velk_serve("--key-file", key_file, "--public-key")
    assert done.returncode == 0, done.stderr
    return json.loads(done.stdout)


def new_key(key_file):
    """A key made at `key_file` (--public-key makes none), its public JWK."""
    done = velk_serve("--key-file", key_file, "--new-key")
    assert done.returncode == 0, done.stderr
    return json.loads(done.stdout)


def unsigned_data(answer):
    return {k: v for k, v in answer.items() if k not in UNSIGNED}


def tampered(receipt, change):
    """The receipt with its payload changed and the signature kept."""
    header, payload, signature = receipt.split(".")
    claims = json.loads(base64.urlsafe_b64decode(payload + "=" * (-len(payload) % 4)))
    change(claims)
    encoded = base64.urlsafe_b64encode(json.dumps(claims).encode()).rstrip(b"=").decode()
    return ".".join([header, encoded, signature])


@pytest.fixture
def signer(start_service, tmp_path):
    key_file = tmp_path / "keys" / "receipt-key.jwk"
    service = start_service("--key-file", key_file, "--allow-origin", "http://localhost:8000",
                            "--allow-origin", "https://cafe.example=adult")
    service.key_file = key_file
    return service


@pytest.fixture(scope="session")
def jose_dir():
    """jose from npm, installed once into the build tree."""
    if not (NODE_DIR / "node_modules" / "jose" / "package.json").exists():
        NODE_DIR.mkdir(parents=True, exist_ok=True)
        subprocess.run(["npm", "install", "--no-audit", "--no-fund", "--silent",
                        "--prefix", str(NODE_DIR), f"jose@{JOSE_VERSION}"],
                       check=True, timeout=240, capture_output=True)
    return NODE_DIR


@pytest.fixture(scope="session")
def java_verifier():
    """The guide's Java verifier and the cases' runner, built with Maven in
    the build tree once for each version of their sources; the class path to
    run them."""
    project = NODE_DIR.parent / "receipt-java"
    classpath = project / "classpath.txt"
    sources = sorted((EXAMPLES / "java").rglob("*.java")) + sorted((EXAMPLES / "java").glob("pom.xml"))
    version = hashlib.sha256(b"".join(path.read_bytes() for path in
                                      [*sources, Path(__file__).with_name("ReceiptCases.java")]))
    stamp = project / "sources.sha256"
    if not classpath.exists() or not stamp.exists() or stamp.read_text() != version.hexdigest():
        shutil.rmtree(project, ignore_errors=True)
        shutil.copytree(EXAMPLES / "java", project)
        runner = project / "src/main/java/org/velkdecompose/receipts/ReceiptCases.java"
        shutil.copy(Path(__file__).with_name("ReceiptCases.java"), runner)
        built = subprocess.run(["mvn", "-q", "-B", "package", "dependency:build-classpath",
                                f"-Dmdep.outputFile={project / 'dependencies.txt'}"],
                               cwd=project, timeout=300, capture_output=True, text=True)
        assert built.returncode == 0, built.stdout[-3000:] + built.stderr[-3000:]
        classpath.write_text(f"{project / 'target' / 'classes'}:"
                             + (project / "dependencies.txt").read_text().strip())
        stamp.write_text(version.hexdigest())
    return classpath.read_text()


class TestReceipts:
    @pytest.mark.parametrize("card", SAMPLE_CARDS)
    def test_fresh_receipt_verifies_and_holds_the_answer(self, signer, card):
        signer.control(card_file_name=card)
        key = public_key(signer.key_file)
        answer = signer.read({"nonce": NONCE, "photo": "png", "fingerprint": True},
                             headers={"Origin": "http://localhost:8000"})
        assert answer.status == 200, answer.body
        body = answer.json()
        claims = verify_receipt(body["receipt"], key, NONCE, PAGE)
        assert {k: v for k, v in claims.items() if k not in ADDED} == unsigned_data(body)
        photo = base64.b64decode(body["photo"].split(",", 1)[1])
        assert claims["photo_sha256"] == hashlib.sha256(photo).hexdigest()
        fingerprint = base64.b64decode(body["fingerprint"])
        assert claims["fingerprint_sha256"] == hashlib.sha256(fingerprint).hexdigest()
        assert claims["origin"] == "http://localhost:8000"
        assert claims["sam_id"] == signer.request("GET", "/v1/reader").json()["sam_id"]
        assert abs(claims["iat"] - time.time()) < 30
        header = json.loads(base64.urlsafe_b64decode(body["receipt"].split(".")[0] + "=="))
        assert header == {"alg": "EdDSA", "kid": key["kid"]}

    def test_receipt_of_a_masked_age_only_answer(self, signer):
        key = public_key(signer.key_file)
        body = signer.read({"nonce": NONCE}, headers={"Origin": "https://cafe.example"}).json()
        claims = verify_receipt(body["receipt"], key, NONCE, "https://cafe.example")
        assert claims["adult"] is True and "fields" not in claims
        assert "photo_sha256" not in claims and claims["origin"] == "https://cafe.example"
        masked = signer.read({"nonce": NONCE, "fields": ["name", "id_number"], "mask": True,
                              "photo": "bmp"}).json()
        claims = verify_receipt(masked["receipt"], key, NONCE, None)
        assert claims["fields"] == masked["fields"] and "*" in claims["fields"]["id_number"]
        assert claims["origin"] is None  # a program on this computer
        # "photo" asked for by its own key: handed out as well, and signed
        # by its digest.
        bmp = base64.b64decode(masked["photo"].removeprefix("data:image/bmp;base64,"))
        assert claims["photo_sha256"] == hashlib.sha256(bmp).hexdigest()

    def test_forged_and_stale_receipts_fail_in_python(self, signer, tmp_path):
        key = public_key(signer.key_file)
        receipt = signer.read({"nonce": NONCE, "photo": "none"},
                              headers={"Origin": PAGE}).json()["receipt"]
        other = new_key(tmp_path / "other.jwk")
        claims = verify_receipt(receipt, key, NONCE, PAGE)
        failing = [
            ("changed field", lambda: verify_receipt(
                tampered(receipt, lambda c: c["fields"].update(name="李四")), key, NONCE, PAGE)),
            ("changed adult", lambda: verify_receipt(
                tampered(receipt, lambda c: c.update(adult=True)), key, NONCE, PAGE)),
            ("other nonce", lambda: verify_receipt(receipt, key, "another-nonce-123", PAGE)),
            ("other key", lambda: verify_receipt(receipt, other, NONCE, PAGE)),
            # Read by another site's page on the same counter, replayed here.
            ("other origin", lambda: verify_receipt(receipt, key, NONCE, "https://cafe.example")),
            ("origin dropped", lambda: verify_receipt(receipt, key, NONCE, None)),
            ("expired iat", lambda: verify_receipt(receipt, key, NONCE, PAGE,
                                                   now=claims["iat"] + MAX_AGE + 1)),
        ]
        for name, attempt in failing:
            with pytest.raises(Exception):
                attempt()
                pytest.fail(name)

    def receipt_cases(self, signer, tmp_path):
        """One table of receipt cases for the verifiers in other languages:
        (the table's file, (name, valid) per case, the receipt, the key)."""
        key = public_key(signer.key_file)
        body = signer.read({"nonce": NONCE, "photo": "none"}, headers={"Origin": PAGE}).json()
        receipt = body["receipt"]
        iat = json.loads(base64.urlsafe_b64decode(receipt.split(".")[1] + "=="))["iat"]
        now = time.time()
        cases = [
            ("fresh", receipt, NONCE, PAGE, now, "own", True),
            ("changed field",
             tampered(receipt, lambda c: c["fields"].update(id_number="110105199001011234")),
             NONCE, PAGE, now, "own", False),
            ("other nonce", receipt, "another-nonce-123", PAGE, now, "own", False),
            ("other key", receipt, NONCE, PAGE, now, "other", False),
            ("other origin", receipt, NONCE, "https://cafe.example", now, "own", False),
            ("origin dropped", receipt, NONCE, None, now, "own", False),
            ("expired iat", receipt, NONCE, PAGE, iat + MAX_AGE + 1, "own", False),
        ]
        table = {"public_jwk": key, "other_jwk": new_key(tmp_path / "other.jwk"),
                 "cases": [{"name": n, "receipt": r, "nonce": x, "origin": o, "now": t,
                            "max_age": MAX_AGE, "key": k} for n, r, x, o, t, k, _ in cases]}
        path = tmp_path / "cases.json"
        path.write_text(json.dumps(table))
        return path, [(name, valid) for name, *_, valid in cases], receipt, key

    def check_results(self, results, expected, receipt, key):
        for name, valid in expected:
            assert results[name]["valid"] is valid, (name, results[name])
        assert results["fresh"]["payload"] == verify_receipt(receipt, key, NONCE, PAGE)

    def test_same_receipts_in_node_with_jose(self, signer, tmp_path, jose_dir):
        table, expected, receipt, key = self.receipt_cases(signer, tmp_path)
        # jose is found beside the scripts.
        for script in (Path(__file__).with_name("receipt_verify.mjs"),
                       EXAMPLES / "verify-receipt.mjs"):
            shutil.copy(script, jose_dir / script.name)
        done = subprocess.run(["node", str(jose_dir / "receipt_verify.mjs"), str(table)],
                              capture_output=True, timeout=60, text=True)
        assert done.returncode == 0, done.stderr
        results = json.loads(done.stdout)
        self.check_results(results, expected, receipt, key)
        assert results["thumbprint"] == key["kid"]

    def test_same_receipts_in_java_with_nimbus(self, signer, tmp_path, java_verifier):
        table, expected, receipt, key = self.receipt_cases(signer, tmp_path)
        done = subprocess.run(["java", "-cp", java_verifier,
                               "org.velkdecompose.receipts.ReceiptCases", str(table)],
                              capture_output=True, timeout=60, text=True)
        assert done.returncode == 0, done.stderr
        self.check_results(json.loads(done.stdout), expected, receipt, key)

    @pytest.mark.parametrize("nonce", ["short7c", "x" * 129, "has+plus/slash=", "with space",
                                       12345678, None, "点点点点点点点点"])
    def test_malformed_nonce_is_refused_before_the_reader(self, signer, nonce):
        before = signer.calls()
        answer = signer.read({"nonce": nonce})
        assert answer.status == 400 and answer.json()["error"] == "bad_request"
        assert "nonce" in answer.json()["message"]
        assert signer.calls() == before

    def test_nonce_limits_are_accepted(self, signer):
        for nonce in ("a" * 8, "Z-_9" * 32):
            assert signer.read({"nonce": nonce, "photo": "none"}).status == 200

    def test_no_receipt_without_a_nonce(self, signer):
        assert "receipt" not in signer.read({"photo": "none"}).json()


class TestKeyFile:
    def test_made_at_first_start_for_this_account_only(self, signer):
        mode = stat.S_IMODE(signer.key_file.stat().st_mode)
        assert mode == 0o600, oct(mode)
        stored = json.loads(signer.key_file.read_text())
        assert set(stored) >= {"kty", "crv", "x", "d"}

    def test_public_key_is_a_jwk_with_its_thumbprint(self, tmp_path):
        key_file = tmp_path / "key.jwk"
        made = velk_serve("--key-file", key_file, "--new-key")
        assert made.returncode == 0, made.stderr
        printed = public_key(key_file)
        assert printed == json.loads(made.stdout)
        assert set(printed) == {"kty", "crv", "x", "kid", "alg", "use"}
        assert (printed["kty"], printed["crv"], printed["alg"]) == ("OKP", "Ed25519", "EdDSA")
        parsed = jwk.JWK(**printed)
        assert not parsed.has_private
        assert parsed.thumbprint() == printed["kid"]
        assert public_key(key_file) == printed  # the same key on the next start

    def test_new_key_replaces_the_old(self, tmp_path):
        key_file = tmp_path / "key.jwk"
        old = new_key(key_file)
        done = velk_serve("--key-file", key_file, "--new-key")
        assert done.returncode == 0, done.stderr
        new = json.loads(done.stdout)
        assert new["kid"] != old["kid"] and public_key(key_file) == new
        assert stat.S_IMODE(key_file.stat().st_mode) == 0o600

    def test_default_key_file_is_in_the_state_folder(self, tmp_path):
        env = {"XDG_STATE_HOME": str(tmp_path),
               "VELK_SERVE_DEFAULT_CONFIG": str(tmp_path / "none.toml")}
        printed = json.loads(velk_serve("--new-key", env=env).stdout)
        stored = json.loads((tmp_path / "velk-serve" / "receipt-key.jwk").read_text())
        assert stored["kid"] == printed["kid"]
        assert json.loads(velk_serve("--public-key", env=env).stdout) == printed

    def test_public_key_never_makes_a_key(self, tmp_path):
        key_file = tmp_path / "key.jwk"
        done = velk_serve("--key-file", key_file, "--public-key")
        assert done.returncode == 2 and b"there is no receipt key at" in done.stderr
        assert not key_file.exists()

    def test_public_key_is_the_services_own(self, tmp_path):
        """An administrator's --public-key, on a computer whose service's
        configuration names no key file, reads the service's state folder,
        never the administrator's own (which would make a key no receipt
        was signed with)."""
        service_key = Path("/var/lib/velk-serve/receipt-key.jwk")
        if service_key.exists():
            pytest.skip("a velk-serve service of this computer has its key there")
        config = tmp_path / "velk-serve.toml"
        config.write_text('reader_port = "auto"\n')
        env = {"XDG_STATE_HOME": str(tmp_path), "VELK_SERVE_DEFAULT_CONFIG": str(config)}
        env_without_state = {k: v for k, v in {**os.environ, **env}.items()
                             if k != "STATE_DIRECTORY"}
        for args in ([], ["--config", config]):
            done = subprocess.run([*EMULATOR, str(VELK_SERVE), *map(str, args), "--public-key"],
                                  capture_output=True, timeout=60, env=env_without_state)
            assert done.returncode == 2, done.stdout
            assert str(service_key).encode() in done.stderr
        assert not (tmp_path / "velk-serve").exists()
        # The key file the configuration names is the one it prints.
        key_file = tmp_path / "named.jwk"
        made = json.loads(velk_serve("--key-file", key_file, "--new-key").stdout)
        config.write_text(f'key_file = "{key_file}"\n')
        assert json.loads(velk_serve("--public-key", env=env).stdout) == made

    @pytest.mark.parametrize("mode", [0o644, 0o640, 0o604])
    def test_key_others_may_read_signs_nothing(self, start_service, tmp_path, mode):
        key_file = tmp_path / "key.jwk"
        new_key(key_file)
        key_file.chmod(mode)
        service = start_service("--key-file", key_file)
        assert f"may be read by other accounts (mode {mode:04o})" in service.log_text()
        before = service.calls()
        answer = service.read({"nonce": NONCE})
        assert answer.status == 503 and answer.json()["error"] == "receipt_unavailable"
        assert service.calls() == before
        assert service.read({"photo": "none"}).status == 200  # reads without a receipt
        refused = velk_serve("--key-file", key_file, "--public-key")
        assert refused.returncode == 2 and b"chmod 600" in refused.stderr

    @pytest.mark.parametrize("content", ["", "{}", '{"kty": "OKP", "crv": "Ed25519", "x": "AA"}',
                                         "not json"])
    def test_damaged_key_file_is_refused(self, tmp_path, content):
        key_file = tmp_path / "key.jwk"
        key_file.write_text(content)
        key_file.chmod(0o600)
        done = velk_serve("--key-file", key_file, "--public-key")
        assert done.returncode == 2 and b"no Ed25519 private key" in done.stderr
