#!/usr/bin/env python3
"""Makes a Windows Installer package with wixl so that the same files at
the same commit give the same bytes (msi.cmake runs both steps):

  reproducible_msi.py wixl LAYOUT ARCH WIXL ARGS...
      every file of LAYOUT (what the package holds) gets the commit's
      time, which wixl writes into the cabinet; wixl runs in LAYOUT in
      UTC, with -D ProductCode=, a UUID named by the commit and ARCH
      instead of a new random one each time (each commit's package is
      still a new product, a major upgrade of the one before)
  reproducible_msi.py summary MSIINFO PACKAGE ARCH
      wixl stamps the summary information with the time it ran and a new
      package code (the revision number): both become the commit's, the
      code named by the commit and ARCH. msitools can write the stream
      but not its times, so its bytes are changed where they lie in the
      file: the stream is small, held in 64-byte blocks of the file's
      mini stream, and each block that changes must be found exactly once.

The commit is this checkout's HEAD, its time SOURCE_DATE_EPOCH when set,
else the commit's. Outside a git checkout the codes are random and the
time is now, as wixl's own.
"""

import os
import struct
import subprocess
import sys
import time
import uuid

STREAM = "\x05SummaryInformation"
REVISION, CREATED, SAVED = 9, 12, 13
BLOCK = 64  # a mini stream sector
VT_LPSTR, VT_FILETIME = 0x1E, 0x40
# The namespace of the packages' codes: the package's UpgradeCode.
NAMESPACE = uuid.UUID("5f7c2d4e-8a31-4b6f-9c0d-2e4a7b1c9d35")


def patched(data, revision, filetime):
    data = bytearray(data)
    section = struct.unpack_from("<I", data, 44)[0]
    count = struct.unpack_from("<I", data, section + 4)[0]
    done = set()
    for index in range(count):
        ident, offset = struct.unpack_from("<II", data, section + 8 + 8 * index)
        at = section + offset
        kind = struct.unpack_from("<I", data, at)[0]
        if ident == REVISION and kind == VT_LPSTR:
            length = struct.unpack_from("<I", data, at + 4)[0]
            text = revision.encode("ascii") + b"\0"
            if len(text) != length:
                raise SystemExit(f"the revision number takes {length} bytes, not {len(text)}")
            data[at + 8:at + 8 + length] = text
            done.add(ident)
        elif ident in (CREATED, SAVED) and kind == VT_FILETIME:
            struct.pack_into("<Q", data, at + 4, filetime)
            done.add(ident)
    if done != {REVISION, CREATED, SAVED}:
        missing = sorted({REVISION, CREATED, SAVED} - done)
        raise SystemExit(f"the summary information lacks {missing}")
    return bytes(data)


def commit():
    """(hash, time) of HEAD, or (None, now) outside a git checkout."""
    done = subprocess.run(["git", "-C", os.path.dirname(os.path.abspath(__file__)), "log", "-1",
                           "--format=%H %ct"], capture_output=True, text=True)
    name, when = done.stdout.split() if done.returncode == 0 else (None, int(time.time()))
    return name, int(os.environ.get("SOURCE_DATE_EPOCH", when))


def code(kind, arch):
    name, _ = commit()
    made = uuid.uuid5(NAMESPACE, f"{kind} {arch} {name}") if name else uuid.uuid4()
    return "{" + str(made).upper() + "}"


def run_wixl(layout, arch, wixl):
    _, epoch = commit()
    for folder, _, files in os.walk(layout):
        for name in files + [folder]:
            path = os.path.join(folder, name)
            os.utime(path, (epoch, epoch), follow_symlinks=False)
    environment = dict(os.environ, TZ="UTC")
    return subprocess.run([*wixl, "-D", f"ProductCode={code('product', arch)}"], cwd=layout,
                          env=environment).returncode


def summary(msiinfo, package, arch):
    _, epoch = commit()
    filetime = (epoch + 11644473600) * 10_000_000  # 100 ns since 1601
    data = subprocess.run([msiinfo, "extract", package, STREAM], capture_output=True,
                          check=True).stdout
    wanted = patched(data, code("package", arch), filetime)
    with open(package, "rb") as file:
        image = bytearray(file.read())
    for start in range(0, len(data), BLOCK):
        old, new = data[start:start + BLOCK], wanted[start:start + BLOCK]
        if old == new:
            continue
        at = image.find(old)
        if at < 0 or image.find(old, at + 1) >= 0:
            raise SystemExit(f"{package}: block {start // BLOCK} of the summary information "
                             "is not in the file exactly once")
        image[at:at + len(old)] = new
    with open(package, "wb") as file:
        file.write(image)
    check = subprocess.run([msiinfo, "extract", package, STREAM], capture_output=True,
                           check=True).stdout
    if check != wanted:
        raise SystemExit(f"{package}: the summary information did not change as it should")
    return 0


def main():
    if len(sys.argv) >= 5 and sys.argv[1] == "wixl":
        return run_wixl(sys.argv[2], sys.argv[3], sys.argv[4:])
    if len(sys.argv) == 5 and sys.argv[1] == "summary":
        return summary(*sys.argv[2:5])
    print(__doc__, file=sys.stderr)
    return 2

if __name__ == "__main__":
    sys.exit(main())
