#!/usr/bin/env python3
"""Rewrites zip archives (jars) in place so that the same contents give the
same bytes: members sorted by name (a jar's META-INF/ and its manifest
first, where Java looks for them), every time stamp SOURCE_DATE_EPOCH's,
modes 0644 for files and 0755 for folders, no extra fields, one
compression level. What a tool wrote in the members themselves is left
as it is.

  SOURCE_DATE_EPOCH=... reproducible_zip.py ARCHIVE...
"""

import os
import sys
import time
import zipfile

FIRST = ("META-INF/", "META-INF/MANIFEST.MF")


def order(name):
    return (FIRST.index(name) if name in FIRST else len(FIRST), name)


def rewrite(path, when):
    with zipfile.ZipFile(path) as source:
        members = [(info.filename, info.is_dir(), source.read(info)) for info in source.infolist()]
    temporary = path + ".tmp"
    with zipfile.ZipFile(temporary, "w") as target:
        for name, folder, data in sorted(members, key=lambda member: order(member[0])):
            info = zipfile.ZipInfo(name, date_time=when)
            info.create_system = 3  # Unix, so that the modes below mean what they say
            if folder:
                info.external_attr = (0o40755 << 16) | 0x10
                target.writestr(info, b"", compress_type=zipfile.ZIP_STORED)
            else:
                info.external_attr = 0o100644 << 16
                target.writestr(info, data, compress_type=zipfile.ZIP_DEFLATED, compresslevel=9)
    os.replace(temporary, path)


def main():
    epoch = int(os.environ["SOURCE_DATE_EPOCH"])
    # A zip's times are local times without a zone, and 1980 at the earliest.
    when = time.gmtime(max(epoch, 315532800))[:6]
    for path in sys.argv[1:]:
        rewrite(path, when)
    return 0


if __name__ == "__main__":
    sys.exit(main())
