"""The Group Policy templates of the service (packaging/windows/policy/):
each text and presentation the ADMX names is in both languages, each
presentation shows the elements of its policy, and every registry value
they write is one velk-serve reads, under the product's own key."""

import re
import unittest
import xml.etree.ElementTree as ET
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
POLICY = ROOT / "packaging" / "windows" / "policy"
READER = ROOT / "tools" / "velk-serve" / "settings" / "serve_policy.cpp"
NS = {"p": "http://schemas.microsoft.com/GroupPolicy/2006/07/PolicyDefinitions"}
KEY = "Software\\Policies\\VelkDecompose\\Serve"
LANGUAGES = ["en-US", "zh-CN"]
# The presentation that shows each kind of element.
SHOWN_BY = {"decimal": "decimalTextBox", "text": "textBox", "list": "listBox",
            "boolean": "checkBox", "enum": "dropdownList"}


def tag(element):
    return element.tag.split("}", 1)[1]


class PolicyTemplateTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.admx = ET.parse(POLICY / "VelkDecompose.admx").getroot()
        cls.adml = {language: ET.parse(POLICY / language / "VelkDecompose.adml").getroot()
                    for language in LANGUAGES}
        cls.policies = cls.admx.findall("p:policies/p:policy", NS)

    def strings(self, language):
        return {s.get("id"): s.text for s in self.adml[language].iterfind(".//p:string", NS)}

    def presentations(self, language):
        return {p.get("id"): p for p in self.adml[language].iterfind(".//p:presentation", NS)}

    def test_every_text_is_in_each_language(self):
        text = (POLICY / "VelkDecompose.admx").read_text(encoding="utf-8")
        named = set(re.findall(r"\$\(string\.(\w+)\)", text))
        shown = set(re.findall(r"\$\(presentation\.(\w+)\)", text))
        for language in LANGUAGES:
            with self.subTest(language):
                strings = self.strings(language)
                self.assertEqual(set(strings), named, "texts missing or left over")
                self.assertTrue(all(value and value.strip() for value in strings.values()))
                self.assertEqual(set(self.presentations(language)), shown)
        # The Chinese texts are Chinese, not copies of the English ones.
        english, chinese = self.strings("en-US"), self.strings("zh-CN")
        for key in named - {"VelkDecompose"}:
            self.assertNotEqual(english[key], chinese[key], key)
            self.assertRegex(chinese[key], "[\u4e00-\u9fff]", key)

    def test_each_presentation_shows_the_elements_of_its_policy(self):
        for policy in self.policies:
            elements = {e.get("id"): tag(e) for e in policy.findall("p:elements/*", NS)}
            reference = re.fullmatch(r"\$\(presentation\.(\w+)\)", policy.get("presentation", ""))
            for language in LANGUAGES:
                with self.subTest(policy=policy.get("name"), language=language):
                    if reference is None:
                        self.assertEqual(elements, {})
                        continue
                    shown = {c.get("refId"): tag(c)
                             for c in self.presentations(language)[reference.group(1)]}
                    self.assertEqual(shown, {i: SHOWN_BY[kind] for i, kind in elements.items()})

    def test_each_value_is_one_the_service_reads_under_its_own_key(self):
        source = READER.read_text(encoding="utf-8")
        read = set(re.findall(r'(?:number|text)\("(\w+)",', source))
        self.assertIn('RegistryKey origins(path + L"\\\\AllowOrigins")', source)
        written = set()
        for policy in self.policies:
            with self.subTest(policy.get("name")):
                self.assertEqual(policy.get("key"), KEY)
                self.assertEqual(policy.get("class"), "Machine")
                if policy.get("valueName"):
                    written.add(policy.get("valueName"))
                for element in policy.findall("p:elements/*", NS):
                    if tag(element) == "list":
                        self.assertEqual(element.get("key"), KEY + "\\AllowOrigins")
                    else:
                        self.assertIsNone(element.get("key"), "another key than the policy's")
                        written.add(element.get("valueName"))
        self.assertEqual(written, read)


if __name__ == "__main__":
    unittest.main()
