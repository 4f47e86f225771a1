"""Running velk-read and velk-decode for the tool tests.

The build passes its folders in the environment (tests/tools/CMakeLists.txt):
VELK_BIN_DIR, VELK_SAMPLES_DIR, VELK_CARD_DUMP, VELK_READER_SPY and
VELK_DECODER_VARIANTS; for a cross build VELK_EMULATOR, the command line that
runs the target's programs (qemu-aarch64 -L /).
"""

import json
import os
import shlex
import subprocess
import tempfile
import unittest
from dataclasses import dataclass, field
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1]))
from system_libraries import absent_reason  # noqa: E402  (tests/, shared with the service tests)

BIN_DIR = Path(os.environ["VELK_BIN_DIR"])
SAMPLES_DIR = Path(os.environ["VELK_SAMPLES_DIR"])
CARD_DUMP = Path(os.environ["VELK_CARD_DUMP"])
READER_SPY = Path(os.environ["VELK_READER_SPY"])
DECODER_VARIANTS = Path(os.environ["VELK_DECODER_VARIANTS"])
# What each broken installation of DECODER_VARIANTS must not find anywhere
# on the system.
NEEDS_ABSENT = {"absent": "libDLL_File.so", "no-reader": "libmoxapi.so"}


def layout_unusable(library_dir):
    """Why the broken installation in `library_dir` cannot be had on this
    computer (the system's loader finds what it lacks), or None."""
    name = NEEDS_ABSENT.get(Path(library_dir).name) if library_dir is not None else None
    return absent_reason(name) if name else None

VELK_READ = BIN_DIR / "velk-read"
VELK_DECODE = BIN_DIR / "velk-decode"
VELK_PHOTO_PACK = BIN_DIR / "velk-photo-pack"
EMULATOR = shlex.split(os.environ.get("VELK_EMULATOR", ""))

PHOTO_SIZE = (102, 126)
BMP_BYTES = 38862


@dataclass
class Sample:
    """A card of samples/cards/ and what the decoder makes of its codes."""

    name: str
    kind: int
    kind_key: str
    kind_name: str
    derived: dict  # fields whose text is not the card file's value
    labelled: tuple  # one (label, text) row the table must show

    @property
    def card_file(self):
        return SAMPLES_DIR / "cards" / f"{self.name}.card"

    @property
    def picture(self):
        return SAMPLES_DIR / "pictures" / f"{self.name}.png"


SAMPLES = [
    Sample("resident-id", 1, "resident-id", "Resident identity card",
           {"gender": "女", "nation": "汉"}, ("Ethnic group", "汉")),
    Sample("residence-permit", 2, "residence-permit", "Residence permit",
           {"gender": "男", "card_type": "J"}, ("Pass number", "H12345678")),
    Sample("permanent-residence", 3, "permanent-residence", "Permanent residence card",
           {"gender": "女", "card_type": "I"}, ("Name (Latin)", "MUELLER, JOHANNA MARIA")),
    Sample("permanent-residence-v2", 4, "permanent-residence-v2",
           "Permanent residence card (second layout)",
           {"gender": "男", "card_type": "Y", "previous_number": "USA310085071216"},
           ("Previous card number", "USA310085071216")),
]

# Card file keys that are no field of the decoded record.
NOT_IN_RECORD = {"kind", "photo", "photo_raw", "fingerprint", "fingerprint_hex", "link"}


def card_file_values(path):
    """The `key = value` pairs of a card file (CARD_FILES.md)."""
    values = {}
    for line in Path(path).read_text(encoding="utf-8").splitlines():
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        key, _, value = line.partition("=")
        value = value.strip()
        if len(value) >= 2 and value[0] == value[-1] == '"':
            value = value[1:-1]
        values[key.strip()] = value
    return values


@dataclass
class Run:
    returncode: int
    stdout: str
    stderr: str
    calls: dict = field(default_factory=dict)  # reader function -> (count, last port)

    def json(self):
        return json.loads(self.stdout)

    def table_rows(self):
        """(label, text) of every field row of a printed table: the
        indented lines under the kind's name."""
        return self._section_rows(self.stdout.splitlines()[1:])

    def check_rows(self):
        """{check name: (result, reason)} of the table's checks section."""
        lines = self.stdout.splitlines()
        start = next(i for i, line in enumerate(lines) if line.startswith("Checks on "))
        rows = {}
        for label, text in self._section_rows(lines[start + 1:]):
            result, _, reason = text.partition(" ")
            rows[label] = (result, reason.strip())
        return rows

    @staticmethod
    def _section_rows(lines):
        rows = []
        for line in lines:
            if not line.startswith("  "):
                break
            label, _, text = line.strip().partition("  ")
            rows.append((label, text.strip()))
        return rows

    def error_line(self):
        """The tool's own line: the last one on stderr (the simulated
        reader may report a card file before it)."""
        lines = self.stderr.splitlines()
        return lines[-1] if lines else ""


LOADER_VARIABLES = ("LD_PRELOAD", "LD_LIBRARY_PATH")


def _base_environment():
    env = dict(os.environ)
    for name in ("MOXSIM_CARD", "VELK_SPY_FORCE", *LOADER_VARIABLES):
        env.pop(name, None)
    return env


def program_command(program, *args, env=None):
    """The command line and environment that run `program` with `env`
    (default: this process's). Under an emulator the loader settings go to
    the emulated program's loader only (-E): the emulator's own host loader
    must not preload or search target libraries."""
    command = [str(program), *map(str, args)]
    host_env = dict(os.environ if env is None else env)
    if not EMULATOR:
        return command, host_env
    settings = []
    for name in LOADER_VARIABLES:
        if name in host_env:
            settings += ["-E", f"{name}={host_env.pop(name)}"]
    return [*EMULATOR, *settings, *command], host_env


def run_tool(program, *args, card=None, force=None, library_dir=None, stdin=None,
             scratch=None):
    """Runs a tool with the reader spy loaded; `force` maps reader
    functions (open, close, find, select, read, read_fp) to statuses,
    `library_dir` is searched for libVelkDecompose first."""
    env = _base_environment()
    if card is not None:
        env["MOXSIM_CARD"] = str(card)
    if library_dir is not None:
        env["LD_LIBRARY_PATH"] = str(library_dir)
    with tempfile.TemporaryDirectory(dir=scratch) as folder:
        log = Path(folder) / "calls"
        env["LD_PRELOAD"] = str(READER_SPY)
        env["VELK_SPY_LOG"] = str(log)
        # The spy is preloaded ahead of a sanitizer build's runtime.
        env["ASAN_OPTIONS"] = ":".join(
            filter(None, [env.get("ASAN_OPTIONS"), "verify_asan_link_order=0"]))
        if force:
            env["VELK_SPY_FORCE"] = ",".join(f"{k}={v}" for k, v in force.items())
        command, env = program_command(program, *args, env=env)
        done = subprocess.run(command, env=env, input=stdin, capture_output=True, timeout=60)
        calls = {}
        if log.exists():
            for line in log.read_text().splitlines():
                name, count, port = line.split()
                calls[name] = (int(count), int(port))
    return Run(done.returncode, done.stdout.decode("utf-8"), done.stderr.decode("utf-8"),
               calls)


def dump_card(card_file, folder):
    """The text block and packed photo that the simulated reader serves for
    `card_file`, as two files in `folder`."""
    text = Path(folder) / (Path(card_file).stem + ".text")
    photo = Path(folder) / (Path(card_file).stem + ".photo")
    command, env = program_command(CARD_DUMP, card_file, text, photo, env=_base_environment())
    subprocess.run(command, env=env, check=True, timeout=60)
    return text, photo


class ScratchTestCase(unittest.TestCase):
    """A test with a fresh folder of its own for card files and outputs."""

    def setUp(self):
        self._scratch = tempfile.TemporaryDirectory()
        self.addCleanup(self._scratch.cleanup)
        self.scratch = Path(self._scratch.name)

    def write_card(self, text, name="card.card"):
        path = self.scratch / name
        path.write_text(text, encoding="utf-8")
        return path

    def assert_card_matches(self, card_json, sample, card_values):
        """The JSON object of a tool shows `sample` with the values of its
        card file."""
        self.assertEqual(card_json["kind"], sample.kind)
        self.assertEqual(card_json["kind_key"], sample.kind_key)
        self.assertEqual(card_json["kind_name"], sample.kind_name)
        self.assertEqual(card_json["status"], 144)
        self.assertEqual(card_json["status_text"], "success")
        fields = card_json["fields"]
        for key in set(card_values) - NOT_IN_RECORD:
            self.assertIn(key, fields)
        for key in sample.derived:
            self.assertIn(key, fields)
        for key, text in fields.items():
            expected = sample.derived.get(key, card_values.get(key, ""))
            self.assertEqual(text, expected, f"field {key}")

    def assert_table_matches(self, run, card_json, sample):
        """A printed table shows the same fields as the JSON, in the same
        order, under the kind's labels."""
        lines = run.stdout.splitlines()
        self.assertEqual(lines[0], f"{sample.kind_name} (kind {sample.kind})")
        rows = run.table_rows()
        # The table shows a date field that holds a date as YYYY-MM-DD.
        shown = dict(card_json["fields"])
        for key, date in card_json["dates"].items():
            if key in shown and date is not None:
                shown[key] = date
        self.assertEqual([text for _, text in rows], list(shown.values()))
        self.assertIn(sample.labelled, rows)
        for line in lines:
            self.assertEqual(line, line.rstrip(), "no trailing blanks")
