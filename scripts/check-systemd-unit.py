#!/usr/bin/env python3
"""Holds velk-serve's systemd unit to the systemd versions of the systems we
name (UOS 20, Kylin V10, RHEL 8 and Debian 10: 239 to 241) and rates its
sandbox as each version would apply it.

  * every directive of the unit and of its drop-ins is in
    packaging/debian/systemd-directives.tsv, under its section, with the
    first systemd version that knows it (a value or system call group
    that came later, under its own row);
  * the unit itself holds only what systemd 239 knows, so that 239 loads
    it without a warning; drop-in velk-serve-N.conf only what N knows,
    and something that N brought;
  * the exposure that `systemd-analyze security` gives the unit as a
    version loads it (the unit and the drop-ins up to that version: what
    that version knows), with this machine's systemd and its weights. For
    239 a later directive whose protection the unit gives through older
    directives (the table's last column, every one of them in the unit)
    is counted as there: at most 2.0 for 239, at most 1.4 with every
    drop-in. Both, and 239's without that credit, are printed.

  check-systemd-unit.py [--quiet]
"""

import subprocess
import sys
import tempfile
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
DEBIAN = ROOT / "packaging" / "debian"
UNIT = DEBIAN / "velk-serve.service"
DROPINS = DEBIAN / "velk-serve.service.d"
TABLE = DEBIAN / "systemd-directives.tsv"
OLDEST = 239
MOST_ON_OLDEST = 2.0
MOST_WITH_ALL = 1.4


def read_table():
    table = {}
    for line in TABLE.read_text(encoding="utf-8").splitlines():
        if not line or line.startswith("#"):
            continue
        name, version, section, equivalents = (line.split("\t") + [""])[:4]
        table[name] = (int(version), section, [e for e in equivalents.split(";") if e])
    return table


def directives(path):
    """(line number, section, key, value) of each directive of a unit file."""
    section = None
    for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        line = line.strip()
        if not line or line[0] in "#;":
            continue
        if line.startswith("[") and line.endswith("]"):
            section = line[1:-1]
            continue
        key, sep, value = line.partition("=")
        if not sep:
            raise SystemExit(f"{path.name}:{number}: not a directive: {line}")
        yield number, section, key.strip(), value.strip()


def rows_of(key, value):
    """The table's rows a directive is held to: its own, its value's where
    the value has one, each system call group it names."""
    rows = [key, f"{key}={value}"]
    if key == "SystemCallFilter":
        groups = [word.lstrip("~") for word in value.split()]
        rows += [f"{key}={group}" for group in groups if group.startswith("@")]
    return rows


def check(path, table, most, problems):
    """The newest version the file's directives need; their problems added."""
    newest = 0
    for number, section, key, value in directives(path):
        known = [(row, table[row]) for row in rows_of(key, value) if row in table]
        if key not in table:
            problems.append(f"{path.name}:{number}: {key}= is not in {TABLE.name}")
            continue
        for row, (version, row_section, _) in known:
            if row_section != section:
                problems.append(f"{path.name}:{number}: {row} belongs in [{row_section}], "
                                f"not [{section}]")
            if version > most:
                problems.append(f"{path.name}:{number}: {row} needs systemd {version}, "
                                f"this file is for {most}")
            newest = max(newest, version)
        for word in value.split() if key == "SystemCallFilter" else []:
            group = f"{key}={word.lstrip('~')}"
            if word.lstrip("~").startswith("@") and group not in table:
                problems.append(f"{path.name}:{number}: {group} is not in {TABLE.name}")
    return newest


def dropins():
    """(version, path) of each drop-in, oldest first."""
    found = []
    for path in DROPINS.glob("*.conf"):
        stem = path.stem.removeprefix("velk-serve-")
        if not stem.isdigit():
            raise SystemExit(f"{path.name}: a drop-in is named velk-serve-VERSION.conf")
        found.append((int(stem), path))
    return sorted(found)


def as_loaded(version, extra=()):
    """The unit as systemd `version` loads it, in one file: the unit, then
    the drop-ins up to that version (a section may come again), then the
    `extra` [Service] lines."""
    text = UNIT.read_text(encoding="utf-8")
    for dropin_version, path in dropins():
        if dropin_version <= version:
            text += "\n" + path.read_text(encoding="utf-8")
    if extra:
        text += "\n[Service]\n" + "".join(f"{line}\n" for line in extra)
    return text


def exposure(text):
    with tempfile.TemporaryDirectory() as folder:
        unit = Path(folder) / "velk-serve.service"
        unit.write_text(text, encoding="utf-8")
        done = subprocess.run(["systemd-analyze", "security", "--offline=yes", str(unit)],
                              capture_output=True, text=True)
    for line in done.stdout.splitlines():
        if "Overall exposure level for velk-serve.service:" in line:
            return float(line.split(":")[1].split()[0])
    raise SystemExit(f"systemd-analyze security rated nothing: {done.stderr}")


def credited(table):
    """The later directives whose protection the unit gives on 239 through
    older ones, each of those a line of the unit."""
    lines = {f"{key}={value}" for _, _, key, value in directives(UNIT)}
    given = []
    for name, (version, _, equivalents) in table.items():
        if version > OLDEST and equivalents and equivalents != ["-"] and \
                all(e in lines for e in equivalents):
            given.append(name if "=" in name else f"{name}=yes")
    return given


def main():
    table = read_table()
    problems = []
    check(UNIT, table, OLDEST, problems)
    for version, path in dropins():
        newest = check(path, table, version, problems)
        if version <= OLDEST or newest != version:
            problems.append(f"{path.name}: holds nothing that systemd {version} brought")
    if problems:
        print("\n".join(problems), file=sys.stderr)
        return 1
    newest = max(version for version, _ in dropins())
    raw = exposure(as_loaded(OLDEST))
    given = credited(table)
    oldest = exposure(as_loaded(OLDEST, given))
    everything = exposure(as_loaded(newest))
    print(f"systemd unit: every directive known to the version its file is for; exposure "
          f"{oldest} on systemd {OLDEST} (at most {MOST_ON_OLDEST}; {raw} without crediting "
          f"{', '.join(given) or 'nothing'} given through older directives), "
          f"{everything} on {newest} and later (at most {MOST_WITH_ALL})")
    if oldest > MOST_ON_OLDEST or everything > MOST_WITH_ALL:
        print("systemd unit: its sandbox is rated worse than it may be", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
