"""The sample page's country names (examples/web/i18n/countries.js) are the
iso-codes package's: every ISO 3166-1 country, its English name, and its
Chinese name as the package's zh_CN gettext catalogue translates it. When
this fails, run examples/web/i18n/make_countries.py again."""

import gettext
import json
import os
import re
from pathlib import Path

WEB_DIR = Path(os.environ.get("VELK_WEB_DIR", Path(__file__).parents[2] / "examples" / "web"))
ISO_JSON = Path("/usr/share/iso-codes/json/iso_3166-1.json")
ZH_CATALOGUE = Path("/usr/share/locale/zh_CN/LC_MESSAGES/iso_3166-1.mo")


def page_table():
    text = (WEB_DIR / "i18n" / "countries.js").read_text(encoding="utf-8")
    body = re.search(r"globalThis\.VELK_COUNTRIES = (\{.*\});", text, re.S).group(1)
    return json.loads(body)


def test_country_names_are_the_catalogues():
    countries = json.loads(ISO_JSON.read_text(encoding="utf-8"))["3166-1"]
    with ZH_CATALOGUE.open("rb") as f:
        chinese = gettext.GNUTranslations(f)
    expected = {c["alpha_3"]: [c.get("common_name", c["name"]), chinese.gettext(c["name"])]
                for c in countries}
    table = page_table()
    assert table == expected, "run examples/web/i18n/make_countries.py"
    # The catalogue has a Chinese name for each: none fell back to English.
    assert not [code for code, (english, zh) in table.items() if zh == english]
    assert table["DEU"] == ["Germany", "德国"] and table["USA"] == ["United States", "美国"]
