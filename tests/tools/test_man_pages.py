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


# velk-serve and velk-doctor list what the build has under the version
# line, in this order (tools/common/build_features.hpp).
FEATURED = ("velk-serve", "velk-doctor")
FEATURES = ["receipts", "metrics", "glibc floor", "architecture"]


class VersionTest(unittest.TestCase):
    def test_every_tool_prints_its_name_and_the_project_version(self):
        for tool in VERSIONED:
            with self.subTest(tool):
                done = run(tool, "--version")
                self.assertEqual((done.returncode, done.stderr), (0, ""))
                first, *rest = done.stdout.splitlines()
                self.assertEqual(first, f"{tool} {VERSION}")
                if tool not in FEATURED:
                    self.assertEqual(done.stdout, f"{tool} {VERSION}\n")

    def test_the_service_and_the_doctor_list_the_builds_features(self):
        listed = {}
        for tool in FEATURED:
            lines = run(tool, "--version").stdout.splitlines()[1:]
            listed[tool] = dict(line.split(": ", 1) for line in lines)
            self.assertEqual([line.split(": ", 1)[0] for line in lines], FEATURES, tool)
        self.assertEqual(listed["velk-serve"], listed["velk-doctor"])
        features = listed["velk-serve"]
        receipts = os.environ.get("VELK_SERVE_RECEIPTS")
        self.assertEqual(features["receipts"], "yes" if receipts == "ON" else "no")
        floor = os.environ.get("VELK_GLIBC_FLOOR")
        if floor:
            self.assertEqual(features["glibc floor"], floor)
        else:
            self.assertRegex(features["glibc floor"], r"^none")
        self.assertRegex(features["metrics"], r"^Prometheus text format, written by ")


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
