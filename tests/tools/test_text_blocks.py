"""Text blocks to try and to send: samples/blocks/ holds the text block of
each sample card, velk-decode decodes a card file's text block, and
velk-read --save-text-block writes the block the reader returned, also for
a card that does not decode."""

import unittest

from tool_harness import (SAMPLES, SAMPLES_DIR, VELK_DECODE, VELK_READ, ScratchTestCase,
                          dump_card, run_tool)

BLOCKS_DIR = SAMPLES_DIR / "blocks"
BAD_GENDER_CARD = "kind = resident-id\nname = 张三\ngender = 7\nnation = 01\n"


class SampleBlocksTest(ScratchTestCase):
    """samples/blocks/ is the sample cards' text blocks, one for each."""

    def test_one_block_per_sample_card_as_the_reader_serves_it(self):
        self.assertEqual(sorted(p.stem for p in BLOCKS_DIR.glob("*.bin")),
                         sorted(p.stem for p in (SAMPLES_DIR / "cards").glob("*.card")))
        for sample in SAMPLES:
            with self.subTest(sample.name):
                text, _ = dump_card(sample.card_file, self.scratch)
                self.assertEqual((BLOCKS_DIR / f"{sample.name}.bin").read_bytes(),
                                 text.read_bytes(), "run scripts/make-sample-blocks.sh")

    def test_block_card_file_and_reader_print_the_same_card(self):
        for sample in SAMPLES:
            # One day for all three runs: the checks' day is in the output.
            for args in (["--today", "2026-12-23"], ["--json", "--today", "2026-12-23"]):
                with self.subTest(sample.name, args=args):
                    block = run_tool(VELK_DECODE, *args, BLOCKS_DIR / f"{sample.name}.bin")
                    card = run_tool(VELK_DECODE, *args, sample.card_file)
                    read = run_tool(VELK_READ, *args, card=sample.card_file)
                    self.assertEqual(block.returncode, 0, block.stderr)
                    self.assertEqual(card.returncode, 0, card.stderr)
                    self.assertEqual(block.stdout, read.stdout)
                    self.assertEqual(card.stdout, read.stdout)


class DecodeCardFileTest(ScratchTestCase):
    """velk-decode FILE.card: the text block the card file describes."""

    def test_photo_and_fingerprint_files_are_not_needed(self):
        # A decoder has no use for them: a card file naming missing ones
        # decodes all the same, where the simulated reader would refuse it.
        path = self.write_card("kind = resident-id\nname = 李四\ngender = 2\nnation = 01\n"
                               "photo = missing.png\nfingerprint = missing.bin\n")
        run = run_tool(VELK_DECODE, "--json", path)
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(run.json()["fields"]["name"], "李四")

    def test_unusable_card_files_are_input_errors(self):
        cases = [
            ("unknown kind", "kind = passport\n", "line 1: unknown kind 'passport'"),
            ("unknown key", "kind = resident-id\nheight = 180\n",
             "line 2: unknown key 'height' for a resident-id card"),
            ("no text", "# nothing\n", ": names neither a kind nor a text block"),
            ("photo twice", "kind = resident-id\nphoto = a.png\nphoto_raw = b.bin\n", "photo"),
        ]
        for name, text, problem in cases:
            with self.subTest(name):
                path = self.write_card(text)
                run = run_tool(VELK_DECODE, path)
                self.assertEqual(run.returncode, 3, run.stderr)
                self.assertEqual(run.stdout, "")
                self.assertTrue(run.error_line().startswith(f"velk-decode: card file '{path}'"),
                                run.stderr)
                self.assertIn(problem, run.error_line())
        missing = run_tool(VELK_DECODE, self.scratch / "absent.card")
        self.assertEqual(missing.returncode, 3)
        self.assertIn("cannot open the card file", missing.error_line())

    def test_a_card_file_that_does_not_decode_fails_as_a_block_does(self):
        path = self.write_card(BAD_GENDER_CARD)
        run = run_tool(VELK_DECODE, path)
        self.assertEqual(run.returncode, 4)
        self.assertIn("status 162", run.error_line())


class SaveTextBlockTest(ScratchTestCase):
    """velk-read --save-text-block FILE."""

    def test_saved_block_is_the_readers_and_decodes_to_the_card(self):
        for sample in SAMPLES:
            with self.subTest(sample.name):
                saved = self.scratch / f"{sample.name}.bin"
                run = run_tool(VELK_READ, "--json", "--save-text-block", saved,
                               card=sample.card_file)
                self.assertEqual(run.returncode, 0, run.stderr)
                text, _ = dump_card(sample.card_file, self.scratch)
                self.assertEqual(saved.read_bytes(), text.read_bytes())
                self.assertEqual(run_tool(VELK_DECODE, "--json", saved).stdout, run.stdout)

    def test_a_card_that_does_not_decode_is_saved_all_the_same(self):
        card = self.write_card(BAD_GENDER_CARD)
        saved = self.scratch / "failing.bin"
        run = run_tool(VELK_READ, "--save-text-block", saved, card=card)
        self.assertEqual(run.returncode, 5)
        self.assertIn("reading the card failed: status 162", run.error_line())
        self.assertEqual(saved.stat().st_size, 256)
        self.assertIn("status 162", run_tool(VELK_DECODE, saved).error_line())

    def test_reader_and_file_failures(self):
        saved = self.scratch / "block.bin"
        refused = run_tool(VELK_READ, "--save-text-block", saved, force={"read": 65})
        self.assertEqual(refused.returncode, 5)
        self.assertEqual(refused.error_line(),
                         "velk-read: reading the text block failed: status 65 (no card selected)")
        self.assertFalse(saved.exists())
        self.assertEqual(refused.calls.get("close", (0, 0))[0], 1, "the port is closed again")
        unwritable = run_tool(VELK_READ, "--save-text-block", self.scratch / "no" / "block.bin")
        self.assertEqual(unwritable.returncode, 7)
        self.assertIn("writing the text block", unwritable.error_line())


if __name__ == "__main__":
    unittest.main()
