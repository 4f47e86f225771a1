"""Libraries the system's own loader finds by their bare names, in its
default folders or its cache, whatever LD_LIBRARY_PATH says. With the
project's own Debian packages installed (velkdecompose-stand-ins brings
libmoxapi.so and libDLL_File.so), a test folder "without" one of them still
finds it, and a test that needs it absent has to skip, saying why."""

import subprocess
from pathlib import Path


def system_library(file_name):
    """The path the loader would find `file_name` at outside the test's own
    folders, or None."""
    for base in ("/lib", "/usr/lib", "/lib64", "/usr/lib64"):
        for folder in [Path(base), *(p for p in Path(base).glob("*") if p.is_dir())]:
            if (folder / file_name).exists():
                return str(folder / file_name)
    for ldconfig in ("/sbin/ldconfig", "/usr/sbin/ldconfig"):
        if Path(ldconfig).exists():
            listing = subprocess.run([ldconfig, "-p"], capture_output=True, text=True).stdout
            for line in listing.splitlines():
                if line.strip().startswith(file_name + " ") and "=> " in line:
                    return line.split("=> ", 1)[1].strip()
            break
    return None


def absent_reason(file_name):
    """Why a test that needs `file_name` absent cannot run here, or None."""
    installed = system_library(file_name)
    if installed is None:
        return None
    return (f"the system's own {installed} is found by the loader's search, so no "
            f"{file_name} can be absent here")
