"""Holds a Linux wheel against auditwheel's own verdict:

    python audit_wheel.py WHEEL

with auditwheel (PyPI) in the same environment. The wheel's manylinux tag
must be no older than what its libraries' symbol versions allow, and the
libraries outside the wheel must be exactly those it is meant to leave
outside: the reader library for velkdecompose, which comes with the reader
(as a GPU wheel leaves the driver outside), nothing for the stand-ins.
Exits with the reasons when either fails."""

import json
import re
import subprocess
import sys
from pathlib import Path

LEGACY = {"manylinux1": (2, 5), "manylinux2010": (2, 12), "manylinux2014": (2, 17)}
OUTSIDE = {"velkdecompose": ["libmoxapi.so"], "velkdecompose_stand_ins": []}


def glibc(platform_tag):
    """The glibc floor a manylinux tag stands for, or None for another tag."""
    match = re.match(r"manylinux_(\d+)_(\d+)_", platform_tag)
    if match:
        return int(match[1]), int(match[2])
    return LEGACY.get(platform_tag.split("_")[0])


def problems(wheel):
    name, _version, _python, _abi, tag = Path(wheel).stem.split("-")
    show = json.loads(subprocess.run([Path(sys.executable).parent / "auditwheel", "show", "--json", wheel],
                                     capture_output=True, encoding="utf-8", check=True).stdout)
    found = []
    outside = sorted(show["external_libs"])
    if outside != OUTSIDE[name]:
        found.append(f"auditwheel names {outside} outside the wheel, not {OUTSIDE[name]}")
    floor = glibc(show["sym_tag"])
    if glibc(tag) is None:
        found.append(f"{tag} is no manylinux tag")
    elif floor is None or floor > glibc(tag):
        found.append(f"its symbol versions need {show['sym_tag']}, newer than {tag}")
    return found


if __name__ == "__main__":
    reasons = problems(sys.argv[1])
    if reasons:
        sys.exit(f"{Path(sys.argv[1]).name}: " + "; ".join(reasons))
