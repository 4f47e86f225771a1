"""--version and the manual pages of every installed tool: the version line
is the project's version, and each page documents every option the tool's
--help lists."""

import gzip
import os
import re
import unittest
from pathlib import Path

from tool_harness import BIN_DIR, _base_environment, program_command

import subprocess

MAN_DIR = Path(os.environ["VELK_MAN_DIR"])
VERSION = os.environ["VELK_PROJECT_VERSION"]
# The installed tools, each with its manual page.
TOOLS = ["velk-read", "velk-decode", "velk-photo-pack", "velk-serve", "velk-doctor"]
# velk-sim drives the simulated reader and is not installed: no page.
VERSIONED = TOOLS + [name for name in ("velk-sim",) if (BIN_DIR / name).exists()]


def run(tool, *args):
    command, env = program_command(BIN_DIR / tool, *args, env=_base_environment())
    return subprocess.run(command, env=env, capture_output=True, text=True, timeout=60)


def long_options(help_text):
    return sorted(set(re.findall(r"(?<![\w-])--[a-z][a-z0-9-]*", help_text)))


def page_text(tool):
    with gzip.open(MAN_DIR / f"{tool}.1.gz", "rt", encoding="utf-8") as page:
        # roff escapes every dash; font changes split words.
        return re.sub(r"\\f[BIRP]|\\/|\\,", "", page.read()).replace("\\-", "-")


class VersionTest(unittest.TestCase):
    def test_every_tool_prints_its_name_and_the_project_version(self):
        for tool in VERSIONED:
            with self.subTest(tool):
                done = run(tool, "--version")
                self.assertEqual((done.returncode, done.stdout, done.stderr),
                                 (0, f"{tool} {VERSION}\n", ""))


class ManPageTest(unittest.TestCase):
    def test_every_tool_has_a_page_with_its_options(self):
        for tool in TOOLS:
            with self.subTest(tool):
                text = page_text(tool)
                self.assertRegex(text, rf'\.TH {tool.upper()} "1"')
                self.assertRegex(text, rf"\.SH NAME\n{tool} - \w")
                self.assertIn(VERSION, text)
                options = long_options(run(tool, "--help").stdout)
                self.assertIn("--version", options)
                for option in options:
                    self.assertIn(option, text)


if __name__ == "__main__":
    unittest.main()
