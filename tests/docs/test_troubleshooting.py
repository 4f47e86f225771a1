"""Every code a program can show has its entry in the troubleshooting
guide of each language, and the readings of the sources still find what
they look for."""

import unittest

import doc_codes


class SourcesAreRead(unittest.TestCase):
    """A reading that finds nothing would let every code through."""

    def test_each_reading_finds_the_codes_known_to_exist(self):
        cases = [
            (doc_codes.service_errors, {"origin_refused", "reader_unavailable", "no_card"}),
            (doc_codes.client_errors, {"not_running", "bad_answer"}),
            (doc_codes.page_failures, {"no_card", "not_running", "file"}),
            (doc_codes.library_statuses, {144, 165, 166}),
            (doc_codes.doctor_checks, {"library", "reader_library", "service"}),
            (doc_codes.installer_properties, {"VELK_ALLOW_ORIGIN", "VELK_PORT"}),
        ]
        for reading, known in cases:
            with self.subTest(reading=reading.__name__):
                self.assertLessEqual(known, reading())


class EveryCodeHasAnEntry(unittest.TestCase):
    def test_each_language_has_an_entry_for_every_code(self):
        wanted = doc_codes.wanted_anchors()
        for language in doc_codes.LANGUAGES:
            present = doc_codes.anchors(language)
            missing = [f"{anchor} ({what})" for anchor, what in wanted if anchor not in present]
            with self.subTest(language=language):
                self.assertEqual(missing, [], f"docs/{language}/troubleshooting.md lacks entries")

    def test_both_languages_have_the_same_entries(self):
        zh, en = (doc_codes.anchors(language) for language in doc_codes.LANGUAGES)
        self.assertEqual(sorted(zh ^ en), [])


if __name__ == "__main__":
    unittest.main()
