#!/usr/bin/env python3
"""Holds every ELF file of the given folders (the floor builds' bin/) to the
oldest Linux kernel we ship for, as Zig's target names it (the toolchain
files: 4.18 for RHEL 8, 4.19 for UOS 20 and Kylin V10):

  * no function of the C library whose system call came with a newer
    kernel (the table below: what glibc wraps, up to the newest glibc);
  * on x86-64, every system call the files make themselves, through
    syscall() or a syscall instruction, with its number read from the
    code: each known to the table, none newer than the floor. The other
    architectures are built from the same sources with the same runtime,
    so x86-64's calls stand for theirs; a number the check cannot read
    fails it.

  check-kernel-floor.py FLOOR FOLDER...     FLOOR as 4.18
"""

import re
import subprocess
import sys
from pathlib import Path

# C library functions and the kernel their system call came with.
FUNCTIONS = {
    "renameat2": "3.15", "getrandom": "3.17", "getentropy": "3.17", "memfd_create": "3.17",
    "sched_setattr": "3.14", "sched_getattr": "3.14", "execveat": "3.19", "mlock2": "4.4",
    "copy_file_range": "4.5", "preadv2": "4.6", "pwritev2": "4.6", "pkey_alloc": "4.9",
    "pkey_free": "4.9", "pkey_mprotect": "4.9", "statx": "4.11", "rseq": "4.18",
    "pidfd_send_signal": "5.1", "io_uring_setup": "5.1", "fsopen": "5.2", "fsmount": "5.2",
    "fspick": "5.2", "move_mount": "5.2", "open_tree": "5.2", "pidfd_open": "5.3", "clone3": "5.3",
    "pidfd_spawn": "5.3", "pidfd_spawnp": "5.3", "pidfd_getfd": "5.6", "openat2": "5.6",
    "faccessat2": "5.8", "close_range": "5.9", "process_madvise": "5.10", "epoll_pwait2": "5.11",
    "mount_setattr": "5.12", "landlock_create_ruleset": "5.13", "memfd_secret": "5.14",
    "process_mrelease": "5.15", "futex_waitv": "5.16", "cachestat": "6.5", "fchmodat2": "6.6",
}
# x86-64 system call numbers and the kernel that brought each.
SYSCALLS_X86_64 = {
    0: ("read", "2.0"), 1: ("write", "2.0"), 3: ("close", "2.0"), 39: ("getpid", "2.0"),
    186: ("gettid", "2.4"), 202: ("futex", "2.6"), 218: ("set_tid_address", "2.6"),
    228: ("clock_gettime", "2.6"), 231: ("exit_group", "2.6"), 273: ("set_robust_list", "2.6"),
    318: ("getrandom", "3.17"), 319: ("memfd_create", "3.17"), 326: ("copy_file_range", "4.5"),
    332: ("statx", "4.11"), 334: ("rseq", "4.18"), 424: ("pidfd_send_signal", "5.1"),
    425: ("io_uring_setup", "5.1"), 434: ("pidfd_open", "5.3"), 435: ("clone3", "5.3"),
    436: ("close_range", "5.9"), 437: ("openat2", "5.6"), 438: ("pidfd_getfd", "5.6"),
    439: ("faccessat2", "5.8"), 441: ("epoll_pwait2", "5.11"),
}


def version(text):
    return tuple(int(part) for part in text.split("."))


def is_elf(path):
    with open(path, "rb") as file:
        return file.read(4) == b"\x7fELF"


def imported(path):
    out = subprocess.run(["readelf", "-W", "--dyn-syms", str(path)], capture_output=True, text=True,
                         check=True).stdout
    return {fields[7].split("@")[0] for fields in (line.split() for line in out.splitlines())
            if len(fields) >= 8 and fields[6] == "UND"}


def machine(path):
    out = subprocess.run(["readelf", "-h", str(path)], capture_output=True, text=True,
                         check=True).stdout
    return re.search(r"Machine:\s*(.*)", out).group(1).strip()


def own_system_calls(path):
    """(number or None, where) of each system call the file makes itself:
    the syscall() calls with their number in %edi, the syscall
    instructions with theirs in %eax, read from the instructions before."""
    out = subprocess.run(["objdump", "-d", "--no-show-raw-insn", str(path)], capture_output=True,
                         text=True, check=True).stdout
    calls, recent = [], []
    for line in out.splitlines():
        parts = line.split("\t")
        if len(parts) < 2:
            recent = [] if not line.strip() or line.endswith(">:") else recent
            continue
        instruction = parts[-1].strip()
        where = parts[0].strip().rstrip(":")
        register = None
        if re.match(r"call\s+\S+ <syscall@plt>", instruction):
            register = "%edi"
        elif re.fullmatch(r"syscall", instruction):
            register = "%eax"
        if register:
            number = None
            for earlier in reversed(recent[-8:]):
                found = re.fullmatch(rf"mov\s+\$0x([0-9a-f]+),{register}", earlier)
                if found:
                    number = int(found.group(1), 16)
                    break
            calls.append((number, where))
        recent.append(instruction)
    return calls


def main():
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    floor, folders = sys.argv[1], sys.argv[2:]
    problems, checked, made = [], 0, set()
    for folder in folders:
        for path in sorted(Path(folder).rglob("*")):
            if not path.is_file() or path.is_symlink() or not is_elf(path):
                continue
            checked += 1
            for name in sorted(imported(path)):
                if name in FUNCTIONS and version(FUNCTIONS[name]) > version(floor):
                    problems.append(f"{path} calls {name}(), which needs Linux {FUNCTIONS[name]}")
            if machine(path) != "Advanced Micro Devices X86-64":
                continue
            for number, where in own_system_calls(path):
                if number is None:
                    problems.append(f"{path}: a system call at {where} whose number cannot be read")
                elif number not in SYSCALLS_X86_64:
                    problems.append(f"{path}: system call {number} at {where} is not in the table")
                else:
                    name, since = SYSCALLS_X86_64[number]
                    made.add(name)
                    if version(since) > version(floor):
                        problems.append(f"{path}: system call {name} at {where} "
                                        f"needs Linux {since}")
    if checked == 0:
        problems.append(f"no ELF file in {' '.join(folders)}")
    if problems:
        print("\n".join(problems), file=sys.stderr)
        return 1
    own = f"; their own system calls: {', '.join(sorted(made))}" if made else ""
    print(f"kernel floor {floor}: {checked} files in {' '.join(folders)} need nothing newer{own}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
