"""velk-sim as a person uses it: each command as the simulated reader
then serves it to velk-read, lines of others kept in the control file,
and every refusal leaving the control file as it was."""

import json
import os
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

from tool_harness import BIN_DIR, EMULATOR, SAMPLES_DIR, VELK_READ

VELK_SIM = Path(os.environ.get("VELK_SIM", BIN_DIR / "velk-sim"))
PERMIT = SAMPLES_DIR / "cards" / "residence-permit.card"
RESIDENT = SAMPLES_DIR / "cards" / "resident-id.card"


def run(program, *args, control=None, env=None):
    """`program` with the control file `control`; None is none at all (an
    empty MOXSIM_CONTROL), never the user's own default file."""
    environment = {k: v for k, v in os.environ.items() if k != "MOXSIM_CARD"}
    environment["MOXSIM_CONTROL"] = "" if control is None else str(control)
    environment.update(env or {})
    environment = {k: v for k, v in environment.items() if v is not None}
    return subprocess.run([*EMULATOR, str(program), *map(str, args)], env=environment,
                          capture_output=True, text=True, timeout=60)


# (name, velk-sim commands in order, velk-read's exit status, what it
# shows: the card's kind, or a part of its failure)
ROUNDS = [
    ("place", [["place", PERMIT]], 0, "residence-permit"),
    ("remove", [["place", PERMIT], ["remove"]], 4, "status 128"),
    ("back", [["place", PERMIT], ["remove"], ["back"]], 0, "residence-permit"),
    ("unplugged", [["fail", 4099]], 3, "status 4099"),
    ("plugged in again", [["fail", 4099], ["fail", "none"]], 0, "resident-id"),
    # A card taken away or put back leaves what is forced as it was.
    ("unplugged, then the card taken away", [["fail", 4099], ["remove"]], 3, "status 4099"),
    ("unplugged, the card taken away and put back",
     [["fail", 4099], ["remove"], ["back"]], 3, "status 4099"),
    ("unplugged with the card away, plugged in again",
     [["remove"], ["fail", 4099], ["fail", "none"]], 4, "status 128"),
    ("one function", [["fail", 65, "--only", "MOX_ReadBaseMsg"]], 5, "status 65"),
    ("one function ended, another kept",
     [["fail", 4099, "--only", "MOX_ReadBaseMsg", "--only", "MOX_SelectIDCard"],
      ["fail", "none", "--only", "MOX_SelectIDCard"]], 5, "status 4099"),
    ("reset", [["place", PERMIT], ["remove"], ["fail", 4099], ["reset"]], 0, "residence-permit"),
    ("swap", [["place", PERMIT], ["swap", RESIDENT]], 0, "resident-id"),
    ("swap with a gap", [["place", PERMIT], ["swap", RESIDENT, "--gap", 20]], 0, "resident-id"),
    ("swap onto an empty reader", [["remove"], ["swap", PERMIT]], 0, "residence-permit"),
    # What the selection writes is the service's business; a read goes on.
    ("serials the same for every card", [["serial", "same"], ["place", PERMIT]], 0,
     "residence-permit"),
]


def runtime_first(library):
    """What a program that is not instrumented needs in its environment to
    load `library` of a sanitizer build: the sanitizer's runtime preloaded,
    and no leak report of its own at exit. Nothing for a plain build."""
    listed = subprocess.run(["ldd", str(library)], capture_output=True, text=True,
                            check=False).stdout
    for line in listed.splitlines():
        if "libasan" in line and "=>" in line:
            return {"LD_PRELOAD": line.split("=>")[1].split()[0],
                    "ASAN_OPTIONS": "detect_leaks=0"}
    return {}


class VelkSimTest(unittest.TestCase):
    def setUp(self):
        self.folder = Path(tempfile.mkdtemp(prefix="velk-sim-"))
        self.control = self.folder / "control"

    def sim(self, *args, **kwargs):
        done = run(VELK_SIM, *args, control=self.control, **kwargs)
        self.assertEqual(done.returncode, 0, done.stderr)
        return done.stdout

    def test_the_reader_serves_what_velk_sim_set(self):
        for name, commands, status, shows in ROUNDS:
            with self.subTest(name):
                self.control.unlink(missing_ok=True)
                for command in commands:
                    self.sim(*command)
                read = run(VELK_READ, "--json", control=self.control)
                self.assertEqual(read.returncode, status, read.stderr)
                if status == 0:
                    self.assertEqual(json.loads(read.stdout)["kind_key"], shows)
                else:
                    self.assertIn(shows, read.stderr)

    def test_status_shows_what_is_set(self):
        self.assertEqual(self.sim("status").splitlines(), [
            f"control file: {self.control}", "card: present",
            "card file: none named (the reader keeps the card it has)", "card serial: per_card",
            "forced: none"])
        self.sim("place", PERMIT)
        self.sim("remove")
        self.sim("fail", -7, "--only", "MOX_GetSAMStatus", "--only", "MOX_OpenPort")
        self.sim("serial", "none")
        self.assertEqual(self.sim("status").splitlines(), [
            f"control file: {self.control}", "card: absent", f"card file: {PERMIT}",
            "card serial: none", "forced: MOX_OpenPort = -7", "forced: MOX_GetSAMStatus = -7"])

    def test_a_relative_card_file_is_named_absolutely(self):
        # The reader runs in a folder of its own.
        done = subprocess.run([*EMULATOR, str(VELK_SIM), "--control", self.control, "place",
                               PERMIT.name], cwd=PERMIT.parent, capture_output=True, text=True,
                              timeout=60)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn(f"card_file = {PERMIT}\n", self.control.read_text())

    def test_lines_of_others_are_kept(self):
        self.control.write_text("# the counter's reader\nport = 1002\ncard = absent\n")
        self.sim("place", PERMIT)
        self.sim("fail", 4099)
        self.sim("reset")
        self.assertEqual(self.control.read_text(), "# velk-sim\n# the counter's reader\n"
                         f"port = 1002\ncard_file = {PERMIT}\n")
        self.assertIn("other: port = 1002", self.sim("status"))

    def test_refusals_leave_the_control_file_alone(self):
        unusable = self.folder / "unusable.card"
        unusable.write_text("kind = resident-id\nname\n")
        cases = [
            # (name, arguments, environment has the control file, exit, message)
            ("no control file named", ["remove"], False, 2, "MOXSIM_CONTROL"),
            ("no command", [], True, 2, "a command is needed"),
            ("unknown command", ["insert"], True, 2, "insert"),
            ("place without a file", ["place"], True, 2, "FILE"),
            ("status not a number", ["fail", "unplugged"], True, 2, "'unplugged'"),
            ("status beyond 32 bits", ["fail", "4294967296"], True, 2, "4294967296"),
            # The simulated reader takes digits alone, so velk-sim must too.
            ("status with a plus sign", ["fail", "+5"], True, 2, "'+5'"),
            ("status with a blank", ["fail", " 5"], True, 2, "' 5'"),
            ("a bare minus", ["fail", "-"], True, 2, "'-'"),
            ("unknown reader function", ["fail", 1, "--only", "MOX_Eject"], True, 2,
             "MOX_Eject"),
            ("card file not there", ["place", self.folder / "none.card"], True, 1,
             "cannot open"),
            ("card file the reader cannot use", ["place", unusable], True, 1,
             "unusable.card:2"),
            ("swap to a card file the reader cannot use", ["swap", unusable], True, 1,
             "unusable.card:2"),
            ("swap with a negative gap", ["swap", PERMIT, "--gap", "-5"], True, 2, "--gap"),
            ("unknown serial kind", ["serial", "random"], True, 2, "'random'"),
        ]
        original = "card = absent\n"
        for name, args, named, status, message in cases:
            with self.subTest(name):
                self.control.write_text(original)
                done = run(VELK_SIM, *args, control=self.control if named else None)
                self.assertEqual(done.returncode, status, done.stderr)
                self.assertIn(message, done.stderr)
                self.assertEqual(self.control.read_text(), original)

    def test_a_control_file_the_reader_cannot_use_is_not_rewritten(self):
        self.control.write_text("card = maybe\n")
        done = run(VELK_SIM, "remove", control=self.control)
        self.assertEqual(done.returncode, 1)
        self.assertIn("line 1", done.stderr)
        self.assertEqual(self.control.read_text(), "card = maybe\n")

    def test_without_moxsim_control_both_take_the_users_own_file(self):
        run_dir = self.folder / "run"
        run_dir.mkdir()
        cases = [
            # (name, environment, the control file both use)
            ("the session's folder", {"XDG_RUNTIME_DIR": str(run_dir), "HOME": str(self.folder)},
             run_dir / "moxsim-control"),
            ("no session: the home folder", {"XDG_RUNTIME_DIR": None, "HOME": str(self.folder)},
             self.folder / ".moxsim-control"),
        ]
        for name, env, expected in cases:
            with self.subTest(name):
                env = {"MOXSIM_CONTROL": None, **env}
                placed = run(VELK_SIM, "place", PERMIT, env=env)
                self.assertEqual(placed.returncode, 0, placed.stderr)
                self.assertIn(f"card_file = {PERMIT}", expected.read_text())
                read = run(VELK_READ, "--json", env=env)
                self.assertEqual(read.returncode, 0, read.stderr)
                self.assertEqual(json.loads(read.stdout)["kind_key"], "residence-permit")
                self.assertIn(f"control file: {expected}", run(VELK_SIM, "status", env=env).stdout)
                expected.unlink()

    @unittest.skipIf(EMULATOR, "the holder loads the reader library into this machine's Python")
    def test_a_port_held_by_another_process_is_busy(self):
        reader = BIN_DIR / "libmoxapi.so"
        other = self.folder / "other-control"
        cases = [
            # (name, the holder's control file, velk-read's, velk-read's exit, what it shows)
            ("the same reader", self.control, self.control, 3,
             "opening port 1001 failed: status 3 (port already open)"),
            ("another reader", self.control, other, 0, "resident-id"),
            ("a holder with no control file has a reader of its own", None, self.control, 0,
             "resident-id"),
        ]
        for name, held, control, status, shows in cases:
            with self.subTest(name):
                environment = {**os.environ, **runtime_first(reader),
                               "MOXSIM_CONTROL": "" if held is None else str(held)}
                holder = subprocess.Popen(
                    [sys.executable, "-c", "import ctypes, sys\n"
                     f"print(ctypes.CDLL({str(reader)!r}).MOX_OpenPort(1001, 0), flush=True)\n"
                     "sys.stdin.read()"],
                    env=environment, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
                try:
                    self.assertEqual(holder.stdout.readline().strip(), "144")
                    read = run(VELK_READ, "--json", control=control)
                finally:
                    holder.communicate("", timeout=30)
                self.assertEqual(read.returncode, status, read.stderr)
                self.assertIn(shows, read.stdout if status == 0 else read.stderr)
                # Gone with the process that held it.
                self.assertEqual(run(VELK_READ, "--json", control=control).returncode, 0)

    def test_version_and_help(self):
        version = run(VELK_SIM, "--version")
        self.assertEqual(version.returncode, 0)
        self.assertRegex(version.stdout, r"^velk-sim \d+\.\d+\.\d+\n$")
        help_text = run(VELK_SIM, "--help")
        self.assertEqual(help_text.returncode, 0)
        for command in ("place", "remove", "status", "fail", "reset", "MOXSIM_CONTROL"):
            self.assertIn(command, help_text.stdout)


if __name__ == "__main__":
    unittest.main()
