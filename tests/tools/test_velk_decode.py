"""velk-decode: text blocks of the sample cards from a file and from
standard input, decode failures with and without --partial, inputs that
are no text block, and the command line."""

import unittest

from tool_harness import (SAMPLES, VELK_DECODE, VELK_READ, ScratchTestCase, card_file_values,
                          dump_card, run_tool)

BAD_GENDER = 'velk-decode: decoding the text block failed: status 162 (gender code not "0" to "3" or "9")'
BAD_NATION = 'velk-decode: decoding the text block failed: status 163 (nation code not "01" to "56")'
BAD_PREVIOUS = ("velk-decode: decoding the text block failed: status 164 "
                "(previous card number cannot be rebuilt)")


class SampleTextBlockTest(ScratchTestCase):
    """The text block of each sample card decodes to the card file's values
    and prints exactly as velk-read prints the card."""

    def test_file_and_stdin_give_the_card(self):
        for sample in SAMPLES:
            with self.subTest(sample.name):
                text, _ = dump_card(sample.card_file, self.scratch)
                from_file = run_tool(VELK_DECODE, "--json", text)
                self.assertEqual(from_file.returncode, 0, from_file.stderr)
                self.assert_card_matches(from_file.json(), sample,
                                         card_file_values(sample.card_file))
                from_stdin = run_tool(VELK_DECODE, "--json", "-", stdin=text.read_bytes())
                self.assertEqual(from_stdin.stdout, from_file.stdout)

    def test_output_is_velk_reads_output(self):
        for sample in SAMPLES:
            with self.subTest(sample.name):
                text, _ = dump_card(sample.card_file, self.scratch)
                # One day for both runs: the checks' day is in the output.
                for args in (["--today", "2026-12-23"], ["--json", "--today", "2026-12-23"]):
                    decoded = run_tool(VELK_DECODE, *args, text)
                    read = run_tool(VELK_READ, *args, card=sample.card_file)
                    self.assertEqual(decoded.returncode, 0, decoded.stderr)
                    self.assertEqual(decoded.stdout, read.stdout)
                as_json = run_tool(VELK_DECODE, "--json", text).json()
                self.assert_table_matches(run_tool(VELK_DECODE, text), as_json, sample)


# name, card file, error line, the fields --partial shows as decoded.
GOOD = "kind = resident-id\nname = 张三\ngender = 1\nnation = 01\nbirth_date = 19900101\n"
DECODE_FAILURES = [
    ("gender code 7", GOOD.replace("gender = 1", "gender = 7"), 162, BAD_GENDER,
     {"name": "张三", "gender": "", "nation": "", "birth_date": ""}),
    ("gender code with a high byte", GOOD + "raw.30 = U+0131\n", 162, BAD_GENDER,
     {"name": "张三", "gender": ""}),
    ("nation code 00", GOOD.replace("nation = 01", "nation = 00"), 163, BAD_NATION,
     {"name": "张三", "gender": "男", "nation": "", "birth_date": ""}),
    ("nation code not digits", GOOD.replace("nation = 01", "nation = 0A"), 163, BAD_NATION,
     {"name": "张三", "gender": "男", "nation": ""}),
    ("previous number from a lower-case code",
     "kind = permanent-residence-v2\nname = 约翰\ngender = 1\n"
     "card_number = 931840198507120010\ncode = usa\nlink = 001\n", 164, BAD_PREVIOUS,
     {"name": "约翰", "gender": "男", "card_number": "931840198507120010", "code": "usa",
      "previous_number": ""}),
]


class DecodeFailureTest(ScratchTestCase):
    """A failed decode prints one line with the status and its meaning; the
    partial record only when asked for, with the status in it."""

    def text_block(self, card_text):
        text, _ = dump_card(self.write_card(card_text), self.scratch)
        return text

    def test_failure_prints_only_the_error(self):
        for name, card_text, status, line, _ in DECODE_FAILURES:
            with self.subTest(name):
                run = run_tool(VELK_DECODE, self.text_block(card_text))
                self.assertEqual(run.returncode, 4)
                self.assertEqual(run.stderr.splitlines(), [line])
                self.assertEqual(run.stdout, "")

    def test_partial_shows_what_was_decoded(self):
        for name, card_text, status, line, decoded in DECODE_FAILURES:
            with self.subTest(name):
                text = self.text_block(card_text)
                run = run_tool(VELK_DECODE, "--partial", "--json", text)
                self.assertEqual(run.returncode, 4)
                self.assertEqual(run.stderr.splitlines(), [line])
                card = run.json()
                self.assertEqual(card["status"], status)
                for key, value in decoded.items():
                    self.assertEqual(card["fields"][key], value, key)

                table = run_tool(VELK_DECODE, "--partial", text)
                self.assertEqual(table.returncode, 4)
                self.assertEqual(table.stdout.splitlines()[-1],
                                 "Status: " + line.split("failed: status ")[1])


class InputTest(ScratchTestCase):
    """Inputs that are no text block are refused before decoding."""

    def test_wrong_sizes(self):
        for size in (0, 1, 255, 257, 512):
            with self.subTest(size=size):
                path = self.scratch / f"block-{size}"
                path.write_bytes(b"\x20\x00" * (size // 2) + b"\x20" * (size % 2))
                for args, shown, stdin in (([path], f"'{path}'", None),
                                           (["-"], "standard input", path.read_bytes())):
                    run = run_tool(VELK_DECODE, *args, stdin=stdin)
                    self.assertEqual(run.returncode, 3)
                    self.assertEqual(run.stderr.splitlines(), [
                        f"velk-decode: {shown} holds {size} bytes; a text block is exactly 256"])
                    self.assertEqual(run.stdout, "")

    def test_missing_input(self):
        for path in (self.scratch / "no-such-file", self.scratch):
            with self.subTest(path=path):
                run = run_tool(VELK_DECODE, path)
                self.assertEqual(run.returncode, 3)
                self.assertEqual(run.stderr.splitlines(),
                                 [f"velk-decode: cannot read '{path}': no such file"])


class CommandLineTest(ScratchTestCase):
    USAGE_ERRORS = [[], ["a", "b"], ["--bogus", "a"], ["--json=1", "a"], ["--partial=no", "a"]]

    def test_usage_errors(self):
        for args in self.USAGE_ERRORS:
            with self.subTest(args=args):
                run = run_tool(VELK_DECODE, *args)
                self.assertEqual(run.returncode, 2)
                self.assertEqual(len(run.stderr.splitlines()), 1, run.stderr)
                self.assertRegex(run.stderr, r"^velk-decode: .*--help")
                self.assertEqual(run.stdout, "")

    def test_help(self):
        run = run_tool(VELK_DECODE, "--help")
        self.assertEqual(run.returncode, 0)
        for word in ("FILE|-", "--json", "--partial", "256", "Exit status"):
            self.assertIn(word, run.stdout)


if __name__ == "__main__":
    unittest.main()
