#!/usr/bin/env python3
"""What a release folder (scripts/release.sh OUT) holds, as text to compare:
every file's path, and for each velk-serve and velk-doctor in a package,
archive or installer, the features its --version lists (read from the
program, which need not run here: tools/common/build_features.hpp).

  release_manifest.py OUT                 prints the manifest
  release_manifest.py OUT --check FILE    fails, with the difference, when
                                          OUT's manifest is not FILE's

tests/packaging/release-manifest.txt is the manifest of a release made
from a fresh clone; leg 70-release holds the release it makes from the
legs' trees to it, so both make the same files with the same features.
"""

import difflib
import io
import re
import subprocess
import sys
import tarfile
import tempfile
import zipfile
from pathlib import Path

PROGRAMS = ("velk-serve", "velk-doctor", "velk-serve.exe", "velk-doctor.exe")
FEATURES = re.compile(rb"receipts: (?:yes|no)\n[^\0]*")


def features(data):
    """The feature lines compiled into a program, "; "-joined."""
    found = FEATURES.search(data)
    if not found:
        return "no features listed"
    return found.group().decode("utf-8", "replace").replace("\n", "; ")


def programs_of(path):
    """(member name, bytes) of each of PROGRAMS inside the file."""
    name = path.name
    if name.endswith(".deb"):
        tar = subprocess.run(["dpkg-deb", "--fsys-tarfile", str(path)], capture_output=True,
                             check=True).stdout
        yield from programs_of_tar(tarfile.open(fileobj=io.BytesIO(tar)))
    elif name.endswith(".tar.gz"):
        yield from programs_of_tar(tarfile.open(path))
    elif name.endswith(".zip"):
        with zipfile.ZipFile(path) as archive:
            for member in sorted(archive.namelist()):
                if member.rsplit("/", 1)[-1] in PROGRAMS:
                    yield member, archive.read(member)
    elif name.endswith(".msi"):
        with tempfile.TemporaryDirectory() as folder:
            subprocess.run(["msiextract", "-C", folder, str(path)], capture_output=True, check=True)
            for file in sorted(Path(folder).rglob("*")):
                if file.name in PROGRAMS:
                    yield str(file.relative_to(folder)), file.read_bytes()


def programs_of_tar(archive):
    with archive:
        for member in sorted(archive.getmembers(), key=lambda m: m.name):
            if member.isfile() and member.name.rsplit("/", 1)[-1] in PROGRAMS:
                yield member.name.removeprefix("./"), archive.extractfile(member).read()


def manifest(out):
    lines = []
    for path in sorted(p for p in out.rglob("*") if p.is_file()):
        relative = path.relative_to(out).as_posix()
        lines.append(relative)
        for member, data in programs_of(path):
            lines.append(f"  {member}: {features(data)}")
    return lines


def main():
    args = sys.argv[1:]
    if len(args) not in (1, 3) or (len(args) == 3 and args[1] != "--check"):
        print(__doc__, file=sys.stderr)
        return 2
    lines = manifest(Path(args[0]))
    if len(args) == 1:
        print("\n".join(lines))
        return 0
    wanted = Path(args[2]).read_text(encoding="utf-8").splitlines()
    if lines != wanted:
        sys.stderr.writelines(line + "\n" for line in difflib.unified_diff(
            wanted, lines, args[2], f"the manifest of {args[0]}", lineterm=""))
        return 1
    print(f"release manifest: {args[0]} holds what {args[2]} lists ({len(wanted)} lines)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
