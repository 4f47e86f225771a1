"""The codes the programs can show a person, read from their sources, and
the entries the troubleshooting guides have for them.

Each code's entry is a heading with an explicit anchor in
docs/<language>/troubleshooting.md:

    ### reader_unavailable {#reader_unavailable}      the service's `error`
    ### 165 VELK_ERR_DECODER_MISSING {#status-165}    the library's status
    ### reader library {#doctor-reader_library}       a velk-doctor check
    ### VELK_PORT {#msi-VELK_PORT}                    an installer property

so that velk-doctor, the page and the guides can link to one place.
"""

import re
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
LANGUAGES = ("zh-CN", "en")


def _grep(pattern, paths):
    found = set()
    for path in paths:
        found.update(re.findall(pattern, path.read_text(encoding="utf-8")))
    return found


def service_errors():
    """The `error` of every answer velk-serve can give: each is written as
    {HTTP status, "code", "message"} where the answers are made."""
    sources = sorted((ROOT / "tools" / "velk-serve").rglob("*.cpp"))
    return _grep(r'\{\s*\d{3}\s*,\s*"([a-z][a-z0-9_]*)"\s*,', sources)


def client_errors():
    """The codes the JavaScript client gives on its own, for requests that got
    no answer of the service's (declared in its ErrorCode type)."""
    text = (ROOT / "clients" / "js" / "index.d.ts").read_text(encoding="utf-8")
    declaration = text.split("export type ErrorCode", 1)[1]
    declaration = re.sub(r"/\*.*?\*/|//[^\n]*", "", declaration, flags=re.S)
    union = declaration.split(";", 1)[0]
    return set(re.findall(r'\|\s*"([a-z][a-z0-9_]*)"', union))


def page_failures():
    """The codes the counter page links to the guide for: the keys of its
    table of failures (`other` is a failure without a code of its own)."""
    text = (ROOT / "examples" / "web" / "i18n" / "en.js").read_text(encoding="utf-8")
    table = text.split("failures: {", 1)[1]
    return set(re.findall(r"^      ([a-z][a-z0-9_]*): \{", table, re.M)) - {"other"}


def library_statuses():
    """The library's own statuses (the header's VELK_ defines)."""
    header = ROOT / "include" / "VelkDecompose.h"
    return {int(value) for value in
            _grep(r"#define VELK_(?:OK|CARD_FOUND|ERR_[A-Z_]+)\s+(\d+)", [header])}


def doctor_checks():
    """velk-doctor's check keys, as its --json gives them."""
    sources = sorted((ROOT / "tools" / "velk-doctor").glob("*.cpp"))
    return _grep(r'\bmake\("([a-z_]+)"', sources)


def installer_properties():
    """The Windows installer's public properties an administrator sets."""
    sources = sorted((ROOT / "packaging" / "windows").glob("*.wxs*"))
    return _grep(r'<Property\s+Id="(VELK_[A-Z_]+)"', sources)


def anchors(language):
    """The explicit anchors of one language's troubleshooting guide."""
    page = ROOT / "docs" / language / "troubleshooting.md"
    return set(re.findall(r"\{#([A-Za-z0-9_\-]+)\}", page.read_text(encoding="utf-8")))


def wanted_anchors():
    """(anchor, what it is) for every code a program can show."""
    wanted = [(code, "velk-serve error") for code in service_errors()]
    wanted += [(code, "JavaScript client code") for code in client_errors()]
    wanted += [(code, "counter page failure") for code in page_failures()]
    wanted += [(f"status-{status}", "library status") for status in library_statuses()]
    wanted += [(f"doctor-{key}", "velk-doctor check") for key in doctor_checks()]
    wanted += [(f"msi-{name}", "installer property") for name in installer_properties()]
    return sorted(set(wanted))
