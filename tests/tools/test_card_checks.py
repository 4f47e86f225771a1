"""The card checks, readable dates and photo formats of velk-read and
velk-decode: every sample card before, inside and after its validity, as
a table and as JSON; --strict; PNG and JPEG photos; refused photo names."""

import unittest

from PIL import Image

from tool_harness import (PHOTO_SIZE, SAMPLES, VELK_DECODE, VELK_READ, ScratchTestCase, dump_card,
                          run_tool)

# Each sample card's validity: a day before it, a day inside it and a day
# after it, with what the tools make of each.
VALIDITY = {
    "resident-id": [
        ("2018-08-14", "not_yet_valid", "days_until_start", 1),
        ("2018-08-15", "valid", "days_left", 7305),
        ("2038-08-15", "valid", "days_left", 0),
        ("2038-08-16", "expired", "days_past", 1),
    ],
    "residence-permit": [
        ("2022-02-28", "not_yet_valid", "days_until_start", 1),
        ("2026-12-23", "valid", "days_left", 68),
        ("2027-03-02", "expired", "days_past", 1),
    ],
    "permanent-residence": [
        ("2016-02-29", "not_yet_valid", "days_until_start", 1),
        ("2026-03-01", "valid", "days_left", 0),
        ("2026-12-23", "expired", "days_past", 297),
    ],
    "permanent-residence-v2": [
        ("2023-06-14", "not_yet_valid", "days_until_start", 1),
        ("2026-12-23", "valid", "days_left", 2366),
        ("2033-06-16", "expired", "days_past", 1),
    ],
}

DATES = {
    "resident-id": {"birth_date": "1985-06-14", "valid_from": "2018-08-15",
                    "valid_until": "2038-08-15"},
    "residence-permit": {"birth_date": "1992-04-18", "valid_from": "2022-03-01",
                         "valid_until": "2027-03-01"},
    "permanent-residence": {"birth_date": "1986-05-22", "valid_from": "2016-03-01",
                            "valid_until": "2026-03-01"},
    "permanent-residence-v2": {"birth_date": "1985-07-12", "valid_from": "2023-06-15",
                               "valid_until": "2033-06-15"},
}

CHECK_TITLES = {
    "number_check": "Number check character",
    "previous_number_check": "Previous number check",
    "birth_date": "Birth date",
    "gender": "Gender",
    "region": "Region",
    "validity": "Validity",
}
TABLE_RESULT = {"ok": "ok", "failed": "failed", "not_applicable": "n/a"}


def pixels(path):
    with Image.open(path) as image:
        return image.convert("RGB").tobytes()


class ValidityTest(ScratchTestCase):
    """Every sample card on days around its validity: the JSON parsed back
    and the table say the same, and only the validity changes."""

    def test_json_and_table_around_each_cards_validity(self):
        for sample in SAMPLES:
            for today, state, days_key, days in VALIDITY[sample.name]:
                with self.subTest(sample.name, today=today):
                    as_json = run_tool(VELK_READ, "--json", "--today", today,
                                       card=sample.card_file)
                    self.assertEqual(as_json.returncode, 0, as_json.stderr)
                    card = as_json.json()
                    self.assertEqual(card["today"], today)
                    self.assertEqual(card["validity"], {"state": state, days_key: days})
                    self.assertEqual(card["dates"], DATES[sample.name])
                    checks = card["checks"]
                    self.assertEqual(list(checks), list(CHECK_TITLES))
                    self.assertEqual(checks["validity"]["result"],
                                     "ok" if state == "valid" else "failed")
                    for key, check in checks.items():
                        if key != "validity":
                            self.assertNotEqual(check["result"], "failed",
                                                f"{key}: {check['reason']}")

                    table = run_tool(VELK_READ, f"--today={today}", card=sample.card_file)
                    self.assertEqual(table.returncode, 0, table.stderr)
                    self.assert_table_matches(table, card, sample)
                    self.assertIn(f"Checks on {today}", table.stdout.splitlines())
                    rows = table.check_rows()
                    self.assertEqual(list(rows), list(CHECK_TITLES.values()))
                    for key, title in CHECK_TITLES.items():
                        self.assertEqual(rows[title], (TABLE_RESULT[checks[key]["result"]],
                                                       checks[key]["reason"]), title)

    def test_permanent_residence_card_shows_expired(self):
        card = SAMPLES[2].card_file
        run = run_tool(VELK_READ, "--today", "2026-12-23", card=card)
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(run.check_rows()["Validity"],
                         ("failed", "expired on 2026-03-01, 297 days ago"))
        self.assertIn(("Valid until", "2026-03-01"), run.table_rows())

    def test_velk_decode_prints_what_velk_read_prints(self):
        for sample in SAMPLES:
            with self.subTest(sample.name):
                text, _ = dump_card(sample.card_file, self.scratch)
                for args in (["--today", "2030-01-01"], ["--json", "--today", "2030-01-01"]):
                    decoded = run_tool(VELK_DECODE, *args, text)
                    read = run_tool(VELK_READ, *args, card=sample.card_file)
                    self.assertEqual(decoded.returncode, 0, decoded.stderr)
                    self.assertEqual(decoded.stdout, read.stdout)

    def test_without_today_the_checks_use_the_clock(self):
        run = run_tool(VELK_READ, "--json", card=SAMPLES[0].card_file)
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertRegex(run.json()["today"], r"^\d{4}-\d{2}-\d{2}$")


# A resident identity card, valid until 2035, whose number's check
# character is wrong (…1239 is right).
WRONG_CHECK = ("kind = resident-id\nname = 张伟\ngender = 1\nnation = 01\n"
               "birth_date = 19900307\nid_number = 110105199003071238\n"
               "valid_from = 20150601\nvalid_until = 20350601\n")


class StrictTest(ScratchTestCase):
    """--strict: a failed check ends the tool with exit status 8 after the
    card is printed; passed checks change nothing."""

    def assert_strict_failure(self, run, tool, reason):
        self.assertEqual(run.returncode, 8, run.stderr)
        self.assertEqual(run.stderr.splitlines(), [f"{tool}: check failed: {reason}"])
        self.assertTrue(run.stdout.startswith(("Resident", "Permanent", "Residence", "{")))

    def test_expired_card(self):
        run = run_tool(VELK_READ, "--strict", "--today", "2026-12-23", card=SAMPLES[2].card_file)
        self.assert_strict_failure(run, "velk-read",
                                   "Validity: expired on 2026-03-01, 297 days ago")
        self.assertEqual(run.calls["close"][0], 1)

    def test_card_not_yet_valid(self):
        run = run_tool(VELK_READ, "--strict", "--json", "--today", "2022-02-28",
                       card=SAMPLES[1].card_file)
        self.assert_strict_failure(run, "velk-read",
                                   "Validity: not yet valid: valid from 2022-03-01, in 1 day")
        self.assertEqual(run.json()["validity"]["state"], "not_yet_valid")

    def test_wrong_check_character(self):
        card = self.write_card(WRONG_CHECK)
        run = run_tool(VELK_READ, "--strict", "--today", "2026-12-23", card=card)
        self.assert_strict_failure(
            run, "velk-read",
            "Number check character: check character is '8', the number's characters give '9'")
        text, _ = dump_card(card, self.scratch)
        decoded = run_tool(VELK_DECODE, "--strict", "--today", "2026-12-23", text)
        self.assertEqual(decoded.returncode, 8)
        self.assertEqual(decoded.stdout, run.stdout)
        self.assertEqual(decoded.stderr, run.stderr.replace("velk-read", "velk-decode"))

    def test_without_strict_failed_checks_are_advice(self):
        run = run_tool(VELK_READ, "--today", "2026-12-23", card=self.write_card(WRONG_CHECK))
        self.assertEqual(run.returncode, 0)
        self.assertEqual(run.stderr, "")
        self.assertEqual(run.check_rows()["Number check character"][0], "failed")

    def test_valid_cards_pass(self):
        for sample in SAMPLES:
            with self.subTest(sample.name):
                today = VALIDITY[sample.name][1][0]
                run = run_tool(VELK_READ, "--strict", "--today", today, card=sample.card_file)
                self.assertEqual(run.returncode, 0, run.stderr)
                text, _ = dump_card(sample.card_file, self.scratch)
                decoded = run_tool(VELK_DECODE, "--strict", "--today", today, text)
                self.assertEqual(decoded.returncode, 0, decoded.stderr)


class PhotoFormatTest(ScratchTestCase):
    """--photo writes BMP, PNG or JPEG by the file's extension."""

    def read_photo(self, sample, name):
        path = self.scratch / name
        run = run_tool(VELK_READ, "--photo", path, card=sample.card_file)
        self.assertEqual(run.returncode, 0, run.stderr)
        return path

    def test_png_and_jpeg_hold_the_bmps_pixels(self):
        for sample in SAMPLES:
            with self.subTest(sample.name):
                bmp = pixels(self.read_photo(sample, f"{sample.name}.bmp"))
                png = self.read_photo(sample, f"{sample.name}.png")
                with Image.open(png) as image:
                    self.assertEqual(image.format, "PNG")
                    self.assertEqual(image.size, PHOTO_SIZE)
                self.assertEqual(pixels(png), bmp, "PNG is lossless")

                for name in (f"{sample.name}.jpg", f"{sample.name}.JPEG"):
                    jpeg = self.read_photo(sample, name)
                    with Image.open(jpeg) as image:
                        self.assertEqual(image.format, "JPEG")
                        self.assertEqual(image.size, PHOTO_SIZE)
                    got = pixels(jpeg)
                    mean_error = sum(abs(a - b) for a, b in zip(got, bmp)) / len(bmp)
                    self.assertLess(mean_error, 4, f"{name} far from the BMP's pixels")

    def test_other_extensions_are_refused_before_the_reader_is_used(self):
        for name in ("photo.gif", "photo", "photo.bmp.txt", "photo.jp", ".png"):
            with self.subTest(name):
                path = self.scratch / name
                run = run_tool(VELK_READ, "--photo", path, card=SAMPLES[0].card_file)
                self.assertEqual(run.returncode, 2)
                self.assertEqual(run.stderr.splitlines(), [
                    f"velk-read: --photo: '{path}' is not .bmp, .png, .jpg or .jpeg "
                    "(try 'velk-read --help')"])
                self.assertEqual(run.stdout, "")
                self.assertFalse(path.exists())
                self.assertEqual(sum(count for count, _ in run.calls.values()), 0, run.calls)


class CheckOptionsTest(ScratchTestCase):
    """--today and --strict on the command line of both tools."""

    BAD_TODAY = ["2026-02-29", "2026-13-01", "20261223", "2026-1-5", "today", ""]

    def test_bad_today_is_a_usage_error(self):
        for value in self.BAD_TODAY:
            for tool in (VELK_READ, VELK_DECODE):
                with self.subTest(tool.name, today=value):
                    run = run_tool(tool, "--today", value, "-", stdin=b"")
                    self.assertEqual(run.returncode, 2)
                    self.assertEqual(len(run.stderr.splitlines()), 1, run.stderr)
                    self.assertRegex(run.stderr, rf"^{tool.name}: --today: .*--help")
                    self.assertEqual(run.stdout, "")
                    self.assertEqual(run.calls["open"][0], 0)

    def test_strict_takes_no_value(self):
        run = run_tool(VELK_READ, "--strict=yes")
        self.assertEqual(run.returncode, 2)
        self.assertEqual(run.calls["open"][0], 0)

    def test_help_documents_the_new_options(self):
        for tool in (VELK_READ, VELK_DECODE):
            with self.subTest(tool.name):
                run = run_tool(tool, "--help")
                self.assertEqual(run.returncode, 0)
                for word in ("--today", "YYYY-MM-DD", "--strict"):
                    self.assertIn(word, run.stdout)
                self.assertRegex(run.stdout, r"\n  8  with --strict: a check failed")
        self.assertIn(".png", run_tool(VELK_READ, "--help").stdout)


if __name__ == "__main__":
    unittest.main()
