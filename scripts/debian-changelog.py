#!/usr/bin/python3
"""The Debian changelog written from CHANGELOG.md, the one list of changes,
and the check that every package version is the newest release there.

    debian-changelog.py          prints packaging/debian/changelog as it must be
    debian-changelog.py --write  writes it
    debian-changelog.py --check  fails when the file or a package's version
                                 differs from CHANGELOG.md (the lint leg)

Each release of CHANGELOG.md ("## [1.2.0] - 2027-03-01", Keep a Changelog)
becomes an entry of Debian revision 1 dated at noon UTC of its day, its
English items as the entry's lines; "Unreleased" has no entry.
"""

import datetime
import re
import sys
import textwrap
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
CHANGELOG = ROOT / "CHANGELOG.md"
DEBIAN = ROOT / "packaging" / "debian" / "changelog"
SOURCE = "velkdecompose"
MAINTAINER = "VelkDecompose maintainers <maintainers@users.noreply.c-seed-d2a993aa.example>"

# Where each package states its version: (file, pattern whose group 1 is it).
PACKAGE_VERSIONS = [
    ("bindings/python/pyproject.toml", r'(?m)^version = "([^"]+)"'),
    ("bindings/python/stand-ins/pyproject.toml", r'(?m)^version = "([^"]+)"'),
    ("bindings/node/package.json", r'(?m)^  "version": "([^"]+)"'),
    ("bindings/node/stand-ins/package.json", r'(?m)^  "version": "([^"]+)"'),
    ("clients/js/package.json", r'(?m)^  "version": "([^"]+)"'),
    ("bindings/java/pom.xml", r"</modelVersion>\s*<groupId>[^<]*</groupId>\s*<artifactId>[^<]*</artifactId>\s*<version>([^<]+)</version>"),
    ("bindings/java/stand-ins/pom.xml", r"</modelVersion>\s*<groupId>[^<]*</groupId>\s*<artifactId>[^<]*</artifactId>\s*<version>([^<]+)</version>"),
    ("bindings/dotnet/VelkDecompose/VelkDecompose.csproj", r"<Version>([^<]+)</Version>"),
]

RELEASE = re.compile(r"^## \[(\d+\.\d+\.\d+)\] - (\d{4}-\d{2}-\d{2})$")


def releases(text):
    """[(version, date, [item, ...])], newest first, from CHANGELOG.md."""
    found = []
    items = None
    for line in text.splitlines():
        if line.startswith("## "):
            match = RELEASE.match(line)
            items = [] if match else None
            if match:
                found.append((match[1], datetime.date.fromisoformat(match[2]), items))
        elif items is not None and line.startswith("- "):
            items.append(line[2:].strip())
        elif items is not None and items and line.startswith("  ") and line.strip():
            items[-1] += " " + line.strip()
    if not found:
        sys.exit(f"{CHANGELOG}: no release (## [X.Y.Z] - YYYY-MM-DD)")
    return found


def entry(version, date, items):
    noon = datetime.datetime.combine(date, datetime.time(12), datetime.timezone.utc)
    lines = [f"{SOURCE} ({version}-1) unstable; urgency=medium", ""]
    for item in items:
        lines += textwrap.wrap(item.replace("`", ""), width=78, initial_indent="  * ",
                               subsequent_indent="    ", break_on_hyphens=False)
    lines += ["", f" -- {MAINTAINER}  {noon.strftime('%a, %d %b %Y %H:%M:%S +0000')}"]
    return "\n".join(lines) + "\n"


def debian_changelog():
    return "\n".join(entry(*release) for release in releases(CHANGELOG.read_text(encoding="utf-8")))


def version_mismatches(newest):
    wrong = []
    for name, pattern in PACKAGE_VERSIONS:
        match = re.search(pattern, (ROOT / name).read_text(encoding="utf-8"))
        stated = match[1] if match else "no version found"
        if stated != newest:
            wrong.append(f"{name}: {stated}, CHANGELOG.md's newest release is {newest}")
    return wrong


def main(argv):
    text = debian_changelog()
    if argv == ["--write"]:
        DEBIAN.write_text(text, encoding="utf-8")
    elif argv == ["--check"]:
        problems = version_mismatches(releases(CHANGELOG.read_text(encoding="utf-8"))[0][0])
        if DEBIAN.read_text(encoding="utf-8") != text:
            problems.append(f"{DEBIAN.relative_to(ROOT)} is not CHANGELOG.md's: run "
                            "scripts/debian-changelog.py --write")
        for problem in problems:
            print(f"debian-changelog: {problem}", file=sys.stderr)
        return 1 if problems else 0
    elif not argv:
        sys.stdout.write(text)
    else:
        sys.exit(__doc__)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
