"""velk-read against the simulated reader: the sample cards, the photo and
fingerprint files, every way a read can fail, and the command line."""

import json
import subprocess
import unittest
from pathlib import Path

from PIL import Image

from tool_harness import (BMP_BYTES, DECODER_VARIANTS, PHOTO_SIZE, SAMPLES, VELK_PHOTO_PACK,
                          VELK_READ, ScratchTestCase, card_file_values, dump_card,
                          layout_unusable, program_command, run_tool)

DEFAULT_PORT = 1001


def pixels(path):
    with Image.open(path) as image:
        return image.convert("RGB").tobytes()


class SampleCardTest(ScratchTestCase):
    """Each sample card read as a table, as JSON and with its photo."""

    def test_json_shows_the_card_file_values(self):
        for sample in SAMPLES:
            with self.subTest(sample.name):
                run = run_tool(VELK_READ, "--json", card=sample.card_file)
                self.assertEqual(run.returncode, 0, run.stderr)
                self.assertEqual(run.stderr, "")
                self.assert_card_matches(run.json(), sample, card_file_values(sample.card_file))

    def test_table_shows_the_fields_under_the_kind_labels(self):
        for sample in SAMPLES:
            with self.subTest(sample.name):
                table = run_tool(VELK_READ, card=sample.card_file)
                as_json = run_tool(VELK_READ, "--json", card=sample.card_file)
                self.assertEqual(table.returncode, 0, table.stderr)
                self.assert_table_matches(table, as_json.json(), sample)

    def test_photo_is_the_card_photo_as_a_bmp(self):
        for sample in SAMPLES:
            with self.subTest(sample.name):
                bmp = self.scratch / f"{sample.name}.bmp"
                run = run_tool(VELK_READ, "--photo", bmp, card=sample.card_file)
                self.assertEqual(run.returncode, 0, run.stderr)
                self.assertEqual(bmp.stat().st_size, BMP_BYTES)
                with Image.open(bmp) as image:
                    self.assertEqual(image.format, "BMP")
                    self.assertEqual(image.size, PHOTO_SIZE)

                # Exactly what the codec makes of the card's packed photo.
                _, packed = dump_card(sample.card_file, self.scratch)
                reference = self.scratch / f"{sample.name}-codec.bmp"
                command, env = program_command(VELK_PHOTO_PACK, "--unpack", packed, reference)
                subprocess.run(command, env=env, check=True, capture_output=True)
                self.assertEqual(pixels(bmp), pixels(reference))

                # And recognisably the sample picture (the codec is lossy).
                got, want = pixels(bmp), pixels(sample.picture)
                mean_error = sum(abs(a - b) for a, b in zip(got, want)) / len(want)
                self.assertLess(mean_error, 24, "photo far from the sample picture")

    def test_built_in_card_without_a_card_file(self):
        run = run_tool(VELK_READ, "--json")
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(run.json()["kind"], 1)
        self.assertNotEqual(run.json()["fields"]["name"], "")


class ReadOptionsTest(ScratchTestCase):
    """Port, mode and fingerprint options reach the reader."""

    FINGERPRINT = bytes(range(7, 7 + 200))

    def fingerprint_card(self):
        return self.write_card("kind = resident-id\nname = 李四\ngender = 1\nnation = 02\n"
                               f"fingerprint_hex = {self.FINGERPRINT.hex()}\n")

    def test_mode_1_writes_the_fingerprint_data(self):
        out = self.scratch / "fp.bin"
        run = run_tool(VELK_READ, "--mode", "1", "--fingerprint", out,
                       card=self.fingerprint_card())
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(out.read_bytes(), self.FINGERPRINT)
        self.assertEqual(run.calls["read_fp"][0], 1)
        self.assertEqual(run.calls["read"][0], 0)

    def test_mode_0_reads_without_fingerprint(self):
        run = run_tool(VELK_READ, "--mode=0", card=self.fingerprint_card())
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(run.calls["read"][0], 1)
        self.assertEqual(run.calls["read_fp"][0], 0)

    def test_port_option_is_the_port_used_throughout(self):
        for args, port in [((), DEFAULT_PORT), (("--port", "3"), 3), (("--port=1016",), 1016)]:
            with self.subTest(args=args):
                run = run_tool(VELK_READ, *args)
                self.assertEqual(run.returncode, 0, run.stderr)
                for function in ("open", "find", "select", "read", "close"):
                    self.assertEqual(run.calls[function], (1, port), function)

    def test_json_escapes_quotes_backslashes_and_control_characters(self):
        # Name characters 0-4 from the value, 5 and 6 raw: BEL and LF.
        card = self.write_card('kind = resident-id\nname = A"B\\C\ngender = 1\nnation = 01\n'
                               "raw.10 = U+0007 U+000A\n")
        run = run_tool(VELK_READ, "--json", card=card)
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(run.json()["fields"]["name"], 'A"B\\C\x07\n')

        table = run_tool(VELK_READ, card=card)
        self.assertIn(("Name", 'A"B\\C\\u0007\\u000A'), table.table_rows())


# name, card file text (None: the built-in card), arguments, forced reader
# statuses, library folder, exit status, the error line, whether the port
# was open and must be closed.
GOOD = "kind = resident-id\nname = 张三\ngender = 1\nnation = 01\n"
ZERO_PHOTO = GOOD + "photo_raw = zeros.photo\n"
READ_FAILURES = [
    ("port not served", None, ["--port", "99"], {}, None, 3,
     "velk-read: opening port 99 failed: status 1 (port number not served by the reader)", False),
    ("port busy", None, [], {"open": 3}, None, 3,
     "velk-read: opening port 1001 failed: status 3 (port already open)", False),
    ("malformed card file", "kind = passport\n", [], {}, None, 3,
     "velk-read: opening port 1001 failed: status 6 (simulated card file unusable)", False),
    ("no card", None, [], {"find": 128}, None, 4,
     "velk-read: finding the card failed: status 128 (no card on the reader)", True),
    ("selection fails", None, [], {"select": 129}, None, 4,
     "velk-read: finding the card failed: status 129 (no card found to select)", True),
    ("reader read fails", None, [], {"read": 65}, None, 5,
     "velk-read: reading the card failed: status 65 (no card selected)", True),
    ("reader fingerprint read fails", None, ["--mode", "1"], {"read_fp": 77}, None, 5,
     "velk-read: reading the card failed: status 77 (reader status)", True),
    ("gender code 7", GOOD.replace("gender = 1", "gender = 7"), [], {}, None, 5,
     'velk-read: reading the card failed: status 162 (gender code not "0" to "3" or "9")', True),
    ("nation code 57", GOOD.replace("nation = 01", "nation = 57"), [], {}, None, 5,
     'velk-read: reading the card failed: status 163 (nation code not "01" to "56")', True),
    ("previous number from a lower-case code",
     "kind = permanent-residence-v2\nname = 约翰\ngender = 1\n"
     "card_number = 931840198507120010\ncode = usa\nlink = 001\n", [], {}, None, 5,
     "velk-read: reading the card failed: status 164 "
     "(previous card number cannot be rebuilt)", True),
    ("decoder absent", None, [], {}, "absent", 5,
     "velk-read: reading the card failed: status 165 "
     "(photo decoder library or its unpack not found)", True),
    ("decoder without unpack", None, [], {}, "no-unpack", 5,
     "velk-read: reading the card failed: status 165 "
     "(photo decoder library or its unpack not found)", True),
    ("photo not a packed photo", ZERO_PHOTO, [], {}, None, 5,
     "velk-read: reading the card failed: status 166 (photo decoder failed)", True),
    ("closing fails", None, [], {"close": 2}, None, 6,
     "velk-read: closing the port failed: status 2 (port not open)", True),
]


class ReadFailureTest(ScratchTestCase):
    """Every failure: one line naming the step and the status, its own
    exit status, nothing on stdout, no photo, and the port closed."""

    def test_each_failure(self):
        (self.scratch / "zeros.photo").write_bytes(bytes(1024))
        for name, card_text, args, force, layout, code, line, opened in READ_FAILURES:
            with self.subTest(name):
                if layout and (reason := layout_unusable(DECODER_VARIANTS / layout)):
                    self.skipTest(reason)
                card = self.write_card(card_text) if card_text else None
                photo = self.scratch / "photo.bmp"
                photo.unlink(missing_ok=True)
                run = run_tool(VELK_READ, *args, "--photo", photo, card=card, force=force,
                               library_dir=DECODER_VARIANTS / layout if layout else None)
                self.assertEqual(run.returncode, code, run.stderr)
                self.assertEqual(run.error_line(), line)
                self.assertEqual(run.stdout, "")
                self.assertFalse(photo.exists(), "photo written on a failure")
                port = int(args[1]) if args[:1] == ["--port"] else DEFAULT_PORT
                self.assertEqual(run.calls["close"], (1, port) if opened else (0, 0))

    def test_unwritable_photo_file(self):
        run = run_tool(VELK_READ, "--photo", self.scratch / "no-such-folder" / "p.bmp")
        self.assertEqual(run.returncode, 7)
        self.assertRegex(run.error_line(), r"^velk-read: writing the photo to '.*p\.bmp' failed$")
        self.assertEqual(run.stdout, "")
        self.assertEqual(run.calls["close"], (1, DEFAULT_PORT))


class DisclosureTest(ScratchTestCase):
    """--fields and --mask: the masked values of the table the service's
    tests use too (tests/data/card_masks.json), and the derived age."""

    MASKS = json.loads((Path(__file__).resolve().parents[1] / "data" / "card_masks.json")
                       .read_text(encoding="utf-8"))

    def test_masked_values_of_each_sample_card(self):
        for sample in SAMPLES:
            with self.subTest(sample.name):
                run = run_tool(VELK_READ, "--json", "--mask", "--fields",
                               ",".join(self.MASKS["items"]), card=sample.card_file)
                self.assertEqual(run.returncode, 0, run.stderr)
                card = run.json()
                self.assertEqual(card["fields"], self.MASKS["cards"][sample.name])
                self.assertEqual(set(card), {"kind", "kind_key", "kind_name", "status",
                                             "status_text", "fields", "today"})

    def test_mask_alone_masks_the_birth_date_too_and_withholds_what_checks_would_tell(self):
        sample = SAMPLES[0]
        plain = run_tool(VELK_READ, "--json", "--today", "2026-12-24", card=sample.card_file)
        masked = run_tool(VELK_READ, "--json", "--mask", "--today", "2026-12-24",
                          card=sample.card_file)
        expected = plain.json()
        expected["fields"].update(self.MASKS["cards"][sample.name])
        expected["dates"]["birth_date"] = "****-**-**"
        for key in ("number_check", "birth_date", "gender"):
            expected["checks"][key].update(code="withheld", params={})
            expected["checks"][key]["reason"] = masked.json()["checks"][key]["reason"]
        self.assertEqual(masked.json(), expected)

    def test_answers_that_would_give_away_what_they_leave_out(self):
        samples = {s.name: s for s in SAMPLES}
        whole = {name: run_tool(VELK_READ, "--json", "--today", self.MASKS["today"],
                                card=samples[name].card_file).json()
                 for name in {case["card"] for case in self.MASKS["answers"]}}
        for case in self.MASKS["answers"]:
            with self.subTest(case["name"]):
                sample = samples[case["card"]]
                args = ["--json", "--today", self.MASKS["today"], "--fields", ",".join(case["items"])]
                run = run_tool(VELK_READ, *args, *(["--mask"] if case["mask"] else []),
                               card=sample.card_file)
                self.assertEqual(run.returncode, 0, run.stderr)
                card = run.json()
                full = whole[case["card"]]
                if "fields" in case:
                    self.assertEqual(card["fields"], case["fields"])
                if "dates" in case:
                    self.assertEqual(card["dates"], case["dates"])
                codes = {key: check["code"] for key, check in card["checks"].items()}
                self.assertEqual(codes, case["checks"])
                for key, check in card["checks"].items():
                    real = full["checks"][key]
                    self.assertEqual(check["result"], real["result"], key)
                    if check["code"] == "withheld":
                        self.assertEqual(check["params"], {}, key)
                        self.assertNotEqual(check["reason"], real["reason"], key)
                    else:
                        self.assertEqual(check, real, key)

    # (today, age, adult) for the built-in card, born 1990-03-07.
    AGES = [("2008-03-06", 17, False), ("2008-03-07", 18, True), ("2026-12-24", 36, True),
            ("1990-03-07", 0, False), ("1989-01-01", None, None),
            # A later month on an earlier day, an earlier month on a later day.
            ("2008-04-01", 18, True), ("2008-02-28", 17, False)]

    def test_age_and_adult_in_whole_years(self):
        for today, age, adult in self.AGES:
            with self.subTest(today=today):
                run = run_tool(VELK_READ, "--json", "--fields", "age,adult", "--today", today)
                self.assertEqual(run.returncode, 0, run.stderr)
                card = run.json()
                self.assertNotIn("fields", card)
                self.assertEqual((card["age"], card["adult"]), (age, adult))


class CommandLineTest(ScratchTestCase):
    """Bad command lines are usage errors that never touch the reader."""

    USAGE_ERRORS = [
        ["--bogus"],
        ["extra"],
        ["--port"],
        ["--port", "x"],
        ["--port", "-1"],
        ["--port", "10x"],
        ["--mode", "2"],
        ["--mode="],
        ["--json=yes"],
        ["--photo"],
        ["--fingerprint", "fp.bin"],
        ["--mode", "0", "--fingerprint", "fp.bin"],
        ["--fields", "name"],
        ["--mask"],
        ["--json", "--fields", "salary"],
        ["--json", "--fields", "name,,age"],
        ["--json", "--fields", ""],
        ["--json", "--fields", "name,photo"],
    ]

    def test_usage_errors(self):
        for args in self.USAGE_ERRORS:
            with self.subTest(args=args):
                run = run_tool(VELK_READ, *args)
                self.assertEqual(run.returncode, 2)
                self.assertEqual(len(run.stderr.splitlines()), 1, run.stderr)
                self.assertRegex(run.stderr, r"^velk-read: .*--help")
                self.assertEqual(run.stdout, "")
                self.assertEqual(run.calls["open"][0], 0)

    def test_help_documents_options_environment_and_exit_statuses(self):
        run = run_tool(VELK_READ, "--help")
        self.assertEqual(run.returncode, 0)
        for word in ("--port", "--mode", "--json", "--photo", "--fingerprint", "--help",
                     "MOXSIM_CARD", "1001", "Exit status"):
            self.assertIn(word, run.stdout)
        for code in range(2, 8):
            self.assertRegex(run.stdout, rf"\n  {code}  ")
        self.assertEqual(run.calls["open"][0], 0)


if __name__ == "__main__":
    unittest.main()
