"""The guides' own rules: Chinese text that renders without stray spaces,
the same sections in both languages, and the site check that finds a link
to an anchor that is not there."""

import re
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
GUIDES = ("admin", "integrator", "clerk", "troubleshooting", "development")
CJK = re.compile(r"[\u3000-\u303f\u4e00-\u9fff\uff00-\uffef]")


def prose_line_pairs(path):
    """(line, next line) of the same paragraph, outside code and tables."""
    fence = False
    lines = path.read_text(encoding="utf-8").splitlines()
    for line, following in zip(lines, lines[1:]):
        if line.lstrip().startswith("```"):
            fence = not fence
        if fence or not line.strip() or not following.strip():
            continue
        if line.lstrip().startswith(("|", "#")) or following.lstrip().startswith(
                ("|", "#", "- ", "```", "--8<--")) or re.match(r"\s*\d+\. ", following):
            continue
        yield line, following


class ChineseGuides(unittest.TestCase):
    def test_no_paragraph_breaks_between_chinese_characters(self):
        # A line break inside a paragraph renders as a space, which Chinese
        # text does not have.
        for path in sorted((ROOT / "docs" / "zh-CN").glob("*.md")):
            broken = [line for line, following in prose_line_pairs(path)
                      if CJK.search(line.rstrip()[-1:]) or CJK.search(following.lstrip()[:1])]
            with self.subTest(page=path.name):
                self.assertEqual(broken, [])

    def test_both_languages_have_each_guide_with_the_same_sections(self):
        for guide in GUIDES:
            sections = [set(re.findall(r"^#+ .*\{#([\w-]+)\}", (ROOT / "docs" / language /
                        f"{guide}.md").read_text(encoding="utf-8"), re.M))
                        for language in ("zh-CN", "en")]
            with self.subTest(guide=guide):
                self.assertEqual(sections[0], sections[1])


class SiteCheck(unittest.TestCase):
    def run_check(self, pages):
        with tempfile.TemporaryDirectory() as folder:
            site = Path(folder)
            for name, html in pages.items():
                (site / name).parent.mkdir(parents=True, exist_ok=True)
                (site / name).write_text(html, encoding="utf-8")
            return subprocess.run([sys.executable, str(ROOT / "scripts/docs/check_site.py"),
                                   str(site)], capture_output=True, text=True)

    def test_links_to_pages_and_anchors(self):
        target = '<h2 id="no_card">no_card</h2>'
        cases = [
            ("anchor present", '<a href="en/t.html#no_card">x</a>', 0),
            ("anchor missing", '<a href="en/t.html#no_such_code">x</a>', 1),
            ("page missing", '<a href="en/gone.html">x</a>', 1),
            ("anchor on the same page", '<a id="here"></a><a href="#here">x</a>', 0),
            ("outside the site", '<a href="https://example.org/#x">x</a>', 0),
        ]
        for name, link, status in cases:
            with self.subTest(name):
                done = self.run_check({"index.html": link, "en/t.html": target})
                self.assertEqual(done.returncode, status, done.stderr)


if __name__ == "__main__":
    unittest.main()
