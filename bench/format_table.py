#!/usr/bin/env python3
"""Prints one table from the JSON output of the benchmark programs and the
callgrind instruction counts that scripts/bench.sh collected.

usage: format_table.py [--counts FILE] RESULT.json...

Benchmarks are named "<group>/<name>": "<group>/floor" (or
"<group>/floor:<what it is>") is what the group is compared with, "<group>/peer:<who>" the peer, "<group>/part:<what>" a part
of the group's first benchmark. With repetitions the median is used.
A language binding's group "binding-<language>" has its decode into the
language's card object against its floor, the raw decode call through the
language's foreign-function interface in the same process.
FILE holds lines "<operation> <instructions per op> <heap allocations per op>".
"""

import argparse
import json
import sys

# The goals each group is held to: (ratio to the floor, times faster than the peer).
GOALS = {
    "decode": (2.0, None),
    "bitmap": (3.0, 10.0),
    # The service adds at most as much time as the library's read itself.
    "serve": (2.0, None),
}

# Groups held to the time they add to their floor, in nanoseconds: a
# signed receipt adds at most 150 us to a read.
ADDED_GOALS = {"receipt": 150e3, "receipt-png": 150e3}


def is_floor(what):
    return what == "floor" or what.startswith("floor:")


def load_times(paths):
    """Returns {name: nanoseconds per op}, program by program and, within a
    program, in the order its benchmarks were registered (repetitions may
    have run interleaved)."""
    times = {}
    for path in paths:
        with open(path, encoding="utf-8") as f:
            data = json.load(f)
        have_median = any(b.get("aggregate_name") == "median" for b in data["benchmarks"])
        entries = []
        for b in data["benchmarks"]:
            if b.get("error_occurred"):
                sys.exit(f"format_table: {b['name']} failed: {b.get('error_message', '')}")
            if have_median and b.get("aggregate_name") != "median":
                continue
            name = b.get("run_name", b["name"])
            scale = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}[b.get("time_unit", "ns")]
            order = (b.get("family_index", 0), b.get("per_family_instance_index", 0))
            entries.append((order, name, b["real_time"] * scale))
        for _, name, ns in sorted(entries, key=lambda e: e[0]):
            times[name] = ns
    return times


def fmt_time(ns):
    if ns >= 1e6:
        return f"{ns / 1e6:.2f} ms"
    if ns >= 1e3:
        return f"{ns / 1e3:.2f} us"
    return f"{ns:.1f} ns"


def verdict(ok):
    return "ok" if ok else "MISSED"


def rows_of(times):
    groups = {}
    for name, ns in times.items():
        group, _, what = name.partition("/")
        groups.setdefault(group, []).append((what, ns))

    rows = []
    for group, entries in groups.items():
        floor = next((ns for what, ns in entries if is_floor(what)), None)
        peer = next(((what, ns) for what, ns in entries if what.startswith("peer:")), None)
        goal_floor, goal_peer = GOALS.get(group, (None, None))
        whole = next((ns for what, ns in entries if not is_floor(what) and ":" not in what), None)
        parts = [ns for what, ns in entries if what.startswith("part:")]
        for what, ns in entries:
            vs_floor = vs_peer = note = ""
            if floor is not None and not is_floor(what):
                ratio = ns / floor
                vs_floor = f"{ratio:.2f}x"
                if goal_floor is not None and ":" not in what:
                    note = f"goal <= {goal_floor:g}x floor: {verdict(ratio <= goal_floor)}"
            if peer is not None and not what.startswith("peer:") and not is_floor(what):
                speedup = peer[1] / ns
                vs_peer = f"{speedup:.1f}x faster"
                if goal_peer is not None:
                    note += f"; goal >= {goal_peer:g}x faster than peer: {verdict(speedup >= goal_peer)}"
            if group in ADDED_GOALS and floor is not None and not is_floor(what):
                added = ns - floor
                note = (f"adds {fmt_time(added)}: goal <= {fmt_time(ADDED_GOALS[group])}: "
                        f"{verdict(added <= ADDED_GOALS[group])}")
            if what.startswith("part:") and whole:
                note = f"{100 * ns / whole:.1f}% of the read"
            rows.append((f"{group}/{what}", fmt_time(ns), vs_floor, vs_peer, note))
        if whole is not None and parts:
            own = whole - sum(parts)
            rows.append((f"{group}/library's own work (read - parts)", fmt_time(max(own, 0.0)),
                         "", "", f"{100 * own / whole:.1f}% of the read"))
    return rows


def print_table(header, rows):
    widths = [max(len(str(r[i])) for r in [header] + rows) for i in range(len(header))]
    line = lambda r: "| " + " | ".join(str(c).ljust(w) for c, w in zip(r, widths)) + " |"
    print(line(header))
    print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
    for r in rows:
        print(line(r))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--counts")
    parser.add_argument("results", nargs="+")
    args = parser.parse_args()

    print_table(("Benchmark", "Time per op", "vs floor", "vs peer", "Note"),
                rows_of(load_times(args.results)))

    if args.counts:
        with open(args.counts, encoding="utf-8") as f:
            counts = [line.split() for line in f if line.strip()]
        print()
        print_table(("Operation (callgrind)", "Instructions per op", "Heap allocations per op"),
                    [tuple(c) for c in counts])


if __name__ == "__main__":
    main()
