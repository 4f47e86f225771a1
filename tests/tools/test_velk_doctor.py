"""velk-doctor against the simulated reader and a velk-serve of the test's
own: every check passing, each broken installation named by its check with
the later checks that need it skipped, --scan and the command line."""

import os
import socket
import tempfile
import unittest
from dataclasses import dataclass, field
from pathlib import Path

from serve_harness import Service
from tool_harness import (BIN_DIR, DECODER_VARIANTS, Run, ScratchTestCase, _base_environment,
                          layout_unusable, program_command)

import subprocess

VELK_DOCTOR = BIN_DIR / "velk-doctor"

CHECKS = ["library", "reader_library", "photo_decoder", "port", "security_module",
          "card_search", "service"]
TITLES = ["library", "reader library", "photo decoder", "port 1001", "security module",
          "card search", "velk-serve"]
# What the first six checks say on the build's own installation: the
# reader library is the simulated one, which passes with a warning.
PASSING = ["ok", "warning", "ok", "ok", "ok", "ok"]


PASSWD = ("root:x:0:0:root:/root:/bin/bash\n"
          "velk-serve:x:998:998::/nonexistent:/usr/sbin/nologin\n"
          "clerk:x:1000:1000:Clerk:/home/clerk:/bin/bash\n")
_accounts = tempfile.TemporaryDirectory()
ONE_ACCOUNT = Path(_accounts.name) / "passwd-one"
ONE_ACCOUNT.write_text(PASSWD, encoding="utf-8")
SEVERAL_ACCOUNTS = Path(_accounts.name) / "passwd-several"
SEVERAL_ACCOUNTS.write_text(PASSWD + "night-clerk:x:1001:1001::/home/night:/bin/sh\n"
                            "backup:x:1002:1002::/home/backup:/usr/sbin/nologin\n",
                            encoding="utf-8")


def run_doctor(*args, library_dir=None, env=None):
    """velk-doctor's run; velk-serve's default configuration file is one
    that does not exist unless `env` names one (VELK_SERVE_DEFAULT_CONFIG),
    never the computer's own."""
    environment = _base_environment()
    environment["VELK_SERVE_DEFAULT_CONFIG"] = "/nonexistent/velk-serve.toml"
    # One person's account, whoever has accounts on the machine.
    environment["VELK_DOCTOR_PASSWD"] = str(ONE_ACCOUNT)
    if library_dir is not None:
        environment["LD_LIBRARY_PATH"] = str(library_dir)
    environment.update(env or {})
    command, environment = program_command(VELK_DOCTOR, *args, env=environment)
    done = subprocess.run(command, env=environment, capture_output=True, timeout=60)
    return Run(done.returncode, done.stdout.decode("utf-8"), done.stderr.decode("utf-8"))


def free_port():
    """A loopback port nothing listens on (the OS's choice, released)."""
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def write_config(folder, port, extra=""):
    path = Path(folder) / "velk-serve.toml"
    path.write_text(f'listen = "127.0.0.1:{port}"\n{extra}', encoding="utf-8")
    return path


class ServiceTestCase(ScratchTestCase):
    """One velk-serve for the class, and a configuration file naming it."""

    @classmethod
    def setUpClass(cls):
        cls._folder = tempfile.TemporaryDirectory()
        cls.service = Service(cls._folder.name)
        cls.config = write_config(cls._folder.name, cls.service.port)

    @classmethod
    def tearDownClass(cls):
        cls.service.stop()
        cls._folder.cleanup()

    def doctor_json(self, *args, **kwargs):
        run = run_doctor("--json", "--config", self.config, *args, **kwargs)
        self.assertEqual(run.stderr, "")
        return run, run.json()

    def control(self, text):
        """A control file for the simulated reader of velk-doctor's own
        process (moxsim.h)."""
        path = self.scratch / "control"
        path.write_text(text, encoding="utf-8")
        return {"MOXSIM_CONTROL": str(path)}


class AllPassingTest(ServiceTestCase):
    """The build's library, the stand-ins and a running velk-serve."""

    def test_json_reports_every_check_ok_with_what_it_found(self):
        run, report = self.doctor_json()
        self.assertEqual(run.returncode, 0, run.stdout)
        self.assertTrue(report["passed"])
        self.assertEqual(report["version"], "1.0.0")
        checks = report["checks"]
        self.assertEqual([c["check"] for c in checks], CHECKS)
        self.assertEqual([c["number"] for c in checks], list(range(1, 8)))
        for check, result in zip(checks, PASSING + ["ok"]):
            with self.subTest(check["check"]):
                self.assertEqual(check["result"], result, check)
                self.assertEqual(check["advice"] is None, result == "ok", check)
                # A warning names its entry of the troubleshooting guide.
                self.assertEqual(check["troubleshooting"],
                                 None if result == "ok" else f"doctor-{check['check']}", check)
        library, reader, decoder, port, sam, search, service = checks
        bin_dir = BIN_DIR.resolve()
        self.assertEqual(Path(library["path"]).parent, bin_dir)
        self.assertEqual(Path(reader["path"]), bin_dir / "libmoxapi.so")
        self.assertEqual((reader["functions"], reader["missing"]), (11, []))
        self.assertTrue(reader["simulated"])
        self.assertTrue(reader["detail"].startswith("simulated reader: "), reader)
        self.assertEqual(Path(decoder["path"]), bin_dir / "libDLL_File.so")
        self.assertTrue(decoder["unpack"])
        self.assertEqual((port["port"], port["open_status"], port["close_status"]),
                         (1001, 144, 144))
        self.assertEqual(sam["status"], 144)
        self.assertTrue(sam["sam_id"])
        self.assertEqual((search["status"], search["card_present"]), (159, True))
        self.assertRegex(search["card_serial"], "^[0-9a-f]{16}$")
        self.assertEqual(service["url"], f"http://127.0.0.1:{self.service.port}")
        self.assertEqual(service["version"], "1.0.0")
        self.assertEqual(service["config_file"], str(self.config))

    def test_text_is_one_line_per_check_in_order(self):
        run = run_doctor("--config", self.config)
        self.assertEqual(run.returncode, 0, run.stdout)
        lines = run.stdout.splitlines()
        self.assertEqual(lines[0], "velk-doctor 1.0.0")
        self.assertEqual(lines[-1], "All 7 checks passed, 1 with a warning.")
        rows = lines[1:-1]
        self.assertEqual(len(rows), len(TITLES))
        for number, (row, title, result) in enumerate(zip(rows, TITLES, PASSING + ["ok"]),
                                                      start=1):
            with self.subTest(title):
                self.assertTrue(row.startswith(f"{number}  {title} "), row)
                self.assertEqual(row.split()[len(title.split()) + 1], result, row)
        self.assertIn("warning  simulated reader: ", rows[1])
        self.assertIn(f"velk-serve 1.0.0 answers on http://127.0.0.1:{self.service.port}",
                      rows[6])

    def test_a_warning_fails_only_when_strict(self):
        # (reader library, --strict or not, exit status, "passed")
        vendor = DECODER_VARIANTS / "vendor-reader"
        cases = [(None, False, 0, True), (None, True, 1, False),
                 (vendor, False, 0, True), (vendor, True, 0, True)]
        for library_dir, strict, status, passed in cases:
            with self.subTest(library=library_dir, strict=strict):
                args = ("--strict",) if strict else ()
                run, report = self.doctor_json(*args, library_dir=library_dir)
                self.assertEqual((run.returncode, report["passed"]), (status, passed),
                                 run.stdout)
                reader = report["checks"][1]
                self.assertEqual(reader["simulated"], library_dir is None)
                self.assertEqual(reader["result"], "ok" if library_dir else "warning")
        text = run_doctor("--strict", "--config", self.config)
        self.assertEqual(text.stdout.splitlines()[-1],
                         "All 7 checks passed, 1 with a warning, which --strict fails.")

    def test_an_empty_reader_is_fine(self):
        run, report = self.doctor_json(env=self.control("card = absent\n"))
        self.assertEqual(run.returncode, 0, run.stdout)
        search = report["checks"][5]
        self.assertEqual((search["result"], search["card_present"], search["status"]),
                         ("ok", False, 128))
        self.assertIn("no card on the reader", search["detail"])


@dataclass
class Fault:
    """A broken installation and what velk-doctor must make of it."""

    name: str
    failed: dict  # check -> a text its detail must hold
    skipped: tuple = ()
    args: tuple = ()
    library_dir: Path = None
    control: str = None
    facts: dict = field(default_factory=dict)  # check -> {fact: value}


FAULTS = [
    Fault("the decoder absent", {"photo_decoder": "libDLL_File.so not found in"},
          library_dir=DECODER_VARIANTS / "absent",
          facts={"photo_decoder": {"path": None, "unpack": False}}),
    Fault("a decoder without unpack", {"photo_decoder": "has no function unpack"},
          library_dir=DECODER_VARIANTS / "no-unpack",
          facts={"photo_decoder": {"unpack": False}}),
    # The library cannot load without the reader library, so nothing that
    # talks to the reader can run.
    Fault("the reader library absent",
          {"library": "libmoxapi.so", "reader_library": "libmoxapi.so not found in"},
          skipped=("port", "security_module", "card_search"),
          library_dir=DECODER_VARIANTS / "no-reader",
          facts={"reader_library": {"path": None}}),
    # A reader library of another make or age: it loads, but the library
    # cannot bind to it, and the reader check names what it lacks.
    Fault("a reader library that lacks one function",
          {"library": "MOX_GetSAMIDToStr", "reader_library": "lacks MOX_GetSAMIDToStr"},
          skipped=("port", "security_module", "card_search"),
          library_dir=DECODER_VARIANTS / "reader-lacking",
          facts={"reader_library": {"functions": 10, "missing": ["MOX_GetSAMIDToStr"]}}),
    Fault("a port no reader serves", {"port": "status 1 (port number not served"},
          skipped=("security_module", "card_search"), args=("--port", "2000"),
          facts={"port": {"port": 2000, "open_status": 1}}),
    Fault("the port does not close", {"port": "closing failed: status 2"},
          skipped=("security_module", "card_search"), control="MOX_ClosePort = 2\n"),
    Fault("the security module silent", {"security_module": "its status: status 65"},
          control="MOX_GetSAMStatus = 65\n", facts={"security_module": {"status": 65}}),
    Fault("the security module without identifier",
          {"security_module": "identifier could not be read: status 65"},
          control="MOX_GetSAMIDToStr = 65\n", facts={"security_module": {"sam_id": None}}),
    Fault("a card search that fails", {"card_search": "the search failed: status 129"},
          control="MOX_StartFindIDCard = 129\n",
          facts={"card_search": {"card_present": False}}),
]


class FaultTest(ServiceTestCase):
    """Each fault fails its own check, skips the checks that need it and
    leaves every other check passing; exit status 1."""

    def test_each_fault_is_named_by_its_check(self):
        for fault in FAULTS:
            with self.subTest(fault.name):
                if reason := layout_unusable(fault.library_dir):
                    self.skipTest(reason)
                env = self.control(fault.control) if fault.control else None
                run, report = self.doctor_json(*fault.args, library_dir=fault.library_dir,
                                               env=env)
                self.assertEqual(run.returncode, 1, run.stdout)
                self.assertFalse(report["passed"])
                checks = {c["check"]: c for c in report["checks"]}
                for key, check in checks.items():
                    if key in fault.failed:
                        self.assertEqual(check["result"], "failed", check)
                        self.assertIn(fault.failed[key], check["detail"])
                        self.assertTrue(check["advice"], check)
                        self.assertEqual(check["troubleshooting"], f"doctor-{key}", check)
                    elif key in fault.skipped:
                        self.assertEqual(check["result"], "skipped", check)
                        self.assertTrue(check["detail"].startswith("needs "), check)
                    else:
                        expected = PASSING[CHECKS.index(key)] if key in CHECKS[:6] else "ok"
                        self.assertEqual(check["result"], expected, check)
                for key, facts in fault.facts.items():
                    for fact, value in facts.items():
                        self.assertEqual(checks[key][fact], value, f"{key}.{fact}")

    def test_a_decoder_in_the_current_folder_is_never_taken(self):
        # Planted where the command runs; the library never loads from there.
        if reason := layout_unusable(DECODER_VARIANTS / "absent"):
            self.skipTest(reason)
        planted = self.scratch / "libDLL_File.so"
        planted.write_bytes((DECODER_VARIANTS / "no-unpack" / "libDLL_File.so").read_bytes())
        environment = _base_environment()
        environment["LD_LIBRARY_PATH"] = str(DECODER_VARIANTS / "absent")
        environment["VELK_SERVE_DEFAULT_CONFIG"] = "/nonexistent/velk-serve.toml"
        command, environment = program_command(VELK_DOCTOR, "--json", env=environment)
        done = subprocess.run(command, env=environment, cwd=self.scratch, capture_output=True,
                              timeout=60)
        decoder = Run(done.returncode, done.stdout.decode(), done.stderr.decode()).json()
        decoder = decoder["checks"][2]
        self.assertEqual((decoder["result"], decoder["path"]), ("failed", None), decoder)
        self.assertIn("not found in", decoder["detail"])

    def test_text_says_what_to_do_for_a_failure(self):
        if reason := layout_unusable(DECODER_VARIANTS / "no-reader"):
            self.skipTest(reason)
        run = run_doctor("--config", self.config, library_dir=DECODER_VARIANTS / "no-reader")
        self.assertEqual(run.returncode, 1)
        rows = {line.split("  ")[1].strip(): line for line in run.stdout.splitlines()[1:-1]}
        self.assertIn("failed", rows["reader library"])
        self.assertIn("What to do: install the card reader's own libmoxapi.so into "
                      f"{(DECODER_VARIANTS / 'no-reader').resolve()}", rows["reader library"])
        self.assertIn("skipped  needs the library (check 1)", rows["port 1001"])
        self.assertEqual(run.stdout.splitlines()[-1], "2 checks failed, 3 skipped.")


class ServiceCheckTest(ScratchTestCase):
    """velk-serve not answering, and configurations that give no address."""

    def service_check(self, *args, env=None, failing=True):
        run = run_doctor("--json", *args, env=env)
        if failing:
            self.assertEqual(run.returncode, 1, run.stdout)
        checks = run.json()["checks"]
        self.assertEqual([c["result"] for c in checks[:6]], PASSING)
        return checks[6]

    def test_service_not_running(self):
        port = free_port()
        service = self.service_check("--config", write_config(self.scratch, port))
        self.assertEqual(service["result"], "failed")
        self.assertEqual(service["url"], f"http://127.0.0.1:{port}")
        self.assertIsNone(service["version"])
        self.assertIn(f"nothing answers on http://127.0.0.1:{port}", service["detail"])
        self.assertIn("systemctl start velk-serve", service["advice"])

    def test_named_configuration_file_missing(self):
        missing = self.scratch / "none.toml"
        service = self.service_check("--config", missing)
        self.assertEqual(service["result"], "failed")
        self.assertIn(str(missing), service["detail"])
        self.assertIsNone(service["url"])

    def test_default_configuration_file_missing_means_the_built_in_address(self):
        # Whether a velk-serve of this computer answers there is not for
        # this test to say.
        service = self.service_check(failing=False)
        self.assertEqual(service["url"], "http://127.0.0.1:47701")
        self.assertIsNone(service["config_file"])

    def test_bad_configuration_file_names_its_line_and_key(self):
        config = self.scratch / "bad.toml"
        config.write_text('listen = "127.0.0.1:1"\nlisten_port = 2\n', encoding="utf-8")
        for args, env in ((["--config", config], None),
                          ([], {"VELK_SERVE_DEFAULT_CONFIG": str(config)})):
            with self.subTest("default file" if env else "--config"):
                service = self.service_check(*args, env=env)
                self.assertIn(f"{config}:2", service["detail"])
                self.assertIn("listen_port", service["detail"])
                self.assertIn("--check-config", service["advice"])
                self.assertEqual(service["config_file"], str(config))

    def test_a_metrics_folder_others_may_write_is_a_problem_of_the_configuration(self):
        folder = self.scratch / "textfile"
        folder.mkdir()
        folder.chmod(0o777)
        config = write_config(self.scratch, free_port(), f'metrics_file = "{folder}/velk.prom"\n')
        service = self.service_check("--config", config)
        self.assertEqual(service["result"], "failed")
        self.assertIn(f"the folder '{folder}' of metrics_file may be written by other accounts",
                      service["detail"])
        self.assertIn("--check-config", service["advice"])

    def test_something_else_on_the_port(self):
        # A listener that is no velk-serve: answers every request with 404.
        import http.server
        import threading

        server = http.server.HTTPServer(("127.0.0.1", 0), http.server.BaseHTTPRequestHandler)
        thread = threading.Thread(target=server.serve_forever, daemon=True)
        thread.start()
        try:
            service = self.service_check(
                "--config", write_config(self.scratch, server.server_address[1]))
        finally:
            server.shutdown()
            server.server_close()
        self.assertIn("something other than velk-serve answers", service["detail"])


class TokenTest(ScratchTestCase):
    """A service that wants a token: velk-doctor sends the one of the
    configuration's token file. Where several people have accounts, a
    service without one is a warning: their programs may forge a page's
    origin."""

    def test_several_accounts_without_a_token_is_a_warning(self):
        (self.scratch / "token").write_text("s3cret-token\n", encoding="utf-8")
        (self.scratch / "token").chmod(0o600)
        (self.scratch / "open").mkdir()
        open_service = Service(self.scratch / "open")
        guarded = Service(self.scratch, args=["--token-file", self.scratch / "token"])
        try:
            cases = [("one account, no token", open_service, "", ONE_ACCOUNT, "ok"),
                     ("two accounts, no token", open_service, "", SEVERAL_ACCOUNTS, "warning"),
                     ("two accounts, a token", guarded, 'token_file = "token"\n',
                      SEVERAL_ACCOUNTS, "ok")]
            for name, service, extra, accounts, result in cases:
                with self.subTest(name):
                    config = write_config(self.scratch, service.port, extra)
                    run = run_doctor("--json", "--config", config,
                                     env={"VELK_DOCTOR_PASSWD": str(accounts)})
                    self.assertEqual(run.returncode, 0, run.stdout)
                    check = run.json()["checks"][6]
                    self.assertEqual(check["result"], result, check)
                    if result == "warning":
                        self.assertIn("without a token, and 2 people have accounts",
                                      check["detail"])
                        self.assertIn("token_file", check["advice"])
        finally:
            open_service.stop()
            guarded.stop()

    def test_token_from_the_configuration(self):
        (self.scratch / "token").write_text("s3cret-token\n", encoding="utf-8")
        (self.scratch / "token").chmod(0o600)
        service = Service(self.scratch, args=["--token-file", self.scratch / "token"])
        try:
            cases = [("the configuration's token", 'token_file = "token"\n', "ok"),
                     ("no token", "", "failed")]
            for name, extra, result in cases:
                with self.subTest(name):
                    config = write_config(self.scratch, service.port, extra)
                    run = run_doctor("--json", "--config", config)
                    check = run.json()["checks"][6]
                    self.assertEqual(check["result"], result, check)
                    if result == "ok":
                        # What health says of reading now: the service's
                        # reader is the simulated one.
                        self.assertEqual((check["status"], check["reason"]),
                                         ("degraded", "simulated_reader"), check)
                        self.assertIn("cannot read a card now: simulated_reader", check["detail"])
            self.assertIn("refused the request (HTTP 401)", check["detail"])
            self.assertIn("wants a token", check["advice"])

            # A token file velk-doctor's user may not read (as the installed
            # one is, for a user other than the service's).
            (self.scratch / "token").chmod(0)
            config = write_config(self.scratch, service.port, 'token_file = "token"\n')
            run = run_doctor("--json", "--config", config)
            if os.access(self.scratch / "token", os.R_OK):
                self.skipTest("running as a user who reads every file")
            check = run.json()["checks"][6]
            self.assertIn("cannot read the token file", check["detail"])
            self.assertIn("as an administrator", check["advice"])
        finally:
            service.stop()


class ScanTest(ScratchTestCase):
    # (where the simulated reader sits: MOXSIM_PORT, or every port when
    # unset; the ports --scan lists)
    CASES = [
        ("1003", [1003]),
        ("2", [2]),
        ("99", []),  # no served port: the reader is nowhere
        (None, [*range(1001, 1017), *range(1, 17)]),
    ]

    def test_scan_lists_every_port_where_the_reader_answers(self):
        for plugged, ports in self.CASES:
            with self.subTest(plugged):
                env = {"MOXSIM_PORT": plugged} if plugged else None
                run = run_doctor("--scan", "--json", env=env)
                self.assertEqual(run.returncode, 0 if ports else 1, run.stdout)
                self.assertEqual(run.json()["ports"], ports)
                self.assertIsNone(run.json()["library"])
                text = run_doctor("--scan", env=env)
                self.assertEqual(text.returncode, run.returncode)
                if ports:
                    self.assertEqual(text.stdout.splitlines(),
                                     [f"a reader answers on port {p}" for p in ports])
                else:
                    self.assertTrue(text.stdout.startswith(
                        "No reader answers on ports 1001-1016 or 1-16"), text.stdout)

    def test_checks_name_the_port_where_the_reader_is_not(self):
        run = run_doctor("--json", env={"MOXSIM_PORT": "1003"})
        port = run.json()["checks"][3]
        self.assertEqual((port["result"], port["open_status"]), ("failed", 1))
        self.assertIn("velk-doctor --scan", port["advice"])
        run = run_doctor("--json", "--port", "1003", env={"MOXSIM_PORT": "1003"})
        self.assertEqual([c["result"] for c in run.json()["checks"][:6]], PASSING)

    def test_scan_without_the_library(self):
        if reason := layout_unusable(DECODER_VARIANTS / "no-reader"):
            self.skipTest(reason)
        run = run_doctor("--scan", "--json", library_dir=DECODER_VARIANTS / "no-reader")
        self.assertEqual(run.returncode, 1, run.stdout)
        self.assertEqual(run.json()["ports"], [])
        self.assertEqual(run.json()["library"]["result"], "failed")


class CommandLineTest(unittest.TestCase):
    def test_usage_errors(self):
        for args in (["--port", "x"], ["--port", "-1"], ["--json=yes"], ["--bogus"],
                     ["--config"]):
            with self.subTest(args):
                run = run_doctor(*args)
                self.assertEqual(run.returncode, 2, run.stdout)
                self.assertEqual(run.stdout, "")
                self.assertTrue(run.error_line().startswith("velk-doctor: "))


if __name__ == "__main__":
    unittest.main()


class CardSerialTest(ServiceTestCase):
    """The card search tells whether the reader's selection gives a serial,
    which velk-serve needs to see a card swapped for another."""

    def test_a_reader_that_writes_no_serial_is_named(self):
        run, report = self.doctor_json(env=self.control("card_serial = none\n"))
        search = {c["check"]: c for c in report["checks"]}["card_search"]
        self.assertEqual((search["result"], search["card_serial"]), ("ok", None), search)
        self.assertIn("cannot tell one card from another", search["detail"])
