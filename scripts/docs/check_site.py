#!/usr/bin/python3
"""Fails on a link of the built site that leads nowhere: a page that is not
there, or an anchor (#...) that the target page does not have. MkDocs'
strict mode catches missing pages among the Markdown sources; anchors it
leaves alone.

    check_site.py SITE_DIR
"""

import sys
from html.parser import HTMLParser
from pathlib import Path
from urllib.parse import unquote, urlsplit


class Page(HTMLParser):
    def __init__(self):
        super().__init__()
        self.ids = set()
        self.links = []

    def handle_starttag(self, tag, attrs):
        attributes = dict(attrs)
        for name in ("id", "name"):
            if attributes.get(name):
                self.ids.add(attributes[name])
        if tag == "a" and attributes.get("href"):
            self.links.append(attributes["href"])


def parse(path):
    page = Page()
    page.feed(path.read_text(encoding="utf-8"))
    return page


def main(site):
    # The theme's own pages (search, 404) are not the guides'.
    pages = {path: parse(path) for path in site.rglob("*.html")
             if "search" not in path.parts and path.name != "404.html"}
    broken = []
    for path, page in sorted(pages.items()):
        for href in page.links:
            parts = urlsplit(href)
            if parts.scheme or parts.netloc or href.startswith("mailto:"):
                continue  # outside the site
            target = (path.parent / unquote(parts.path)).resolve() if parts.path else path
            if target.is_dir():
                target = target / "index.html"
            where = f"{path.relative_to(site)}: {href}"
            if not target.exists():
                broken.append(f"{where}: no such page")
                continue
            if parts.fragment and target.suffix == ".html":
                ids = pages[target].ids if target in pages else parse(target).ids
                if unquote(parts.fragment) not in ids:
                    broken.append(f"{where}: no anchor #{parts.fragment}")
    for line in broken:
        print(f"check_site: {line}", file=sys.stderr)
    print(f"check_site: {len(pages)} pages, {'no broken links' if not broken else 'broken links'}")
    return 1 if broken else 0


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    sys.exit(main(Path(sys.argv[1]).resolve()))
