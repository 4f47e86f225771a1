#!/usr/bin/env python3
"""velk-serve's card events, measured: from the card placed (the simulated
reader's control file written) to the `card placed` event at a listener,
over many placements; one card swapped for another with no moment without
a card, to its `removed` and `placed` events; on a reader that writes the
same bytes for every card, how many swaps with a short gap are seen; the
service's CPU time with one listener over a stretch of seconds, from
/proc; and the reader calls made while nobody listens, from the simulated
reader's call log.

  events_bench.py --serve build/bench/bin/velk-serve [--poll-ms 250]
                  [--placements 50] [--swaps 20] [--cpu-seconds 10]
                  [--idle-seconds 5] [--json FILE]

Prints a Markdown table, a missed goal marked; --json writes the numbers
too. A cross build's service runs under the emulator in VELK_EMULATOR.
"""

import argparse
import json
import os
import queue
import random
import shlex
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

CARDS = Path(__file__).resolve().parents[1] / "samples" / "cards"
SWAP_CARDS = [CARDS / "resident-id.card", CARDS / "residence-permit.card"]
# Gaps without a card between two cards on a reader that cannot tell them
# apart: it sees a swap only when a look finds the reader empty.
SAME_BYTES_GAPS_MS = [0, 50, 100, 150]


class Service:
    def __init__(self, serve, folder, poll_ms):
        self.control = folder / "control"
        self.call_log = folder / "calls.log"
        env = {k: v for k, v in os.environ.items() if k != "MOXSIM_CARD"}
        # The receipts' key in the run's folder, not the account's.
        env.update({"MOXSIM_CONTROL": str(self.control), "MOXSIM_CALL_LOG": str(self.call_log),
                    "XDG_STATE_HOME": str(folder)})
        self.process = subprocess.Popen(
            [*shlex.split(os.environ.get("VELK_EMULATOR", "")), str(serve), "--listen", "127.0.0.1:0", "--poll-ms", str(poll_ms)], env=env,
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        line = self.process.stdout.readline().decode()
        if "listening on http://" not in line:
            raise SystemExit(f"events_bench: velk-serve did not start: {line!r}")
        self.host = line.split()[-1].removeprefix("http://")
        self.port = int(self.host.rsplit(":", 1)[1])

    def set_card(self, present, card_file=None, serials="per_card"):
        temporary = self.control.with_suffix(".new")
        lines = [f"card = {'present' if present else 'absent'}", f"card_serial = {serials}"]
        if card_file:
            lines.append(f"card_file = {card_file}")
        temporary.write_text("\n".join(lines) + "\n")
        temporary.replace(self.control)

    def calls(self):
        return self.call_log.read_text().splitlines() if self.call_log.exists() else []

    def cpu_seconds(self):
        # Time on a CPU of each of its threads, in nanoseconds (the first
        # field of schedstat); /proc/PID/stat counts only in clock ticks,
        # a tenth of the goal over 10 s.
        tasks = Path(f"/proc/{self.process.pid}/task")
        return sum(int((task / "schedstat").read_text().split()[0])
                   for task in tasks.iterdir()) / 1e9

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=10)


class Listener:
    """GET /v1/events, read line by line on a thread of its own, each line
    with the time it arrived."""

    def __init__(self, service):
        self.socket = socket.create_connection(("127.0.0.1", service.port), timeout=10)
        self.socket.sendall(f"GET /v1/events HTTP/1.1\r\nHost: {service.host}\r\n\r\n".encode())
        self.file = self.socket.makefile("rb")
        status = self.file.readline()
        if b" 200 " not in status:
            raise SystemExit(f"events_bench: /v1/events answered {status!r}")
        while self.file.readline().strip():
            pass
        self.socket.settimeout(None)
        self.lines = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        try:
            for line in self.file:
                self.lines.put((time.perf_counter(), line))
        except OSError:
            pass
        self.lines.put((time.perf_counter(), b""))

    def wait_for(self, wanted, seconds=10):
        """Reads until a data line that starts with `wanted` (a card
        event's placement follows its state); the time it arrived, or None
        when none came within `seconds`."""
        end = time.monotonic() + seconds
        while True:
            try:
                arrived, line = self.lines.get(timeout=max(0, end - time.monotonic()))
            except queue.Empty:
                return None
            if not line:
                raise SystemExit("events_bench: the event stream ended")
            if line.strip().startswith(wanted):
                return arrived

    def settle(self, seconds):
        """Waits, then drops whatever came meanwhile."""
        time.sleep(seconds)
        while not self.lines.empty():
            self.lines.get()

    def close(self):
        # The reading thread holds the socket's file: end the connection
        # itself, or the service would go on counting a listener.
        try:
            self.socket.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        self.socket.close()


PLACED = b'data: {"state":"placed"'
REMOVED = b'data: {"state":"removed"'


def measure_latency(service, placements, poll_ms):
    listener = Listener(service)
    listener.wait_for(PLACED)
    latencies = []
    for _ in range(placements):
        service.set_card(False)
        listener.wait_for(REMOVED)
        # Anywhere in the interval, as a person's hand would be.
        time.sleep(random.uniform(0, poll_ms / 1000))
        service.set_card(True)
        placed = time.perf_counter()
        latencies.append((listener.wait_for(PLACED) - placed) * 1000)
    listener.close()
    return latencies


def measure_swaps(service, swaps, poll_ms):
    """Per-card serials: a card swapped for the next with no gap, to the
    next card's `placed` event (after its `removed`), in ms."""
    service.set_card(True, SWAP_CARDS[0])
    listener = Listener(service)
    listener.wait_for(PLACED)
    listener.settle(2 * poll_ms / 1000)
    latencies = []
    for number in range(swaps):
        time.sleep(random.uniform(0, poll_ms / 1000))
        service.set_card(True, SWAP_CARDS[(number + 1) % 2])
        swapped = time.perf_counter()
        listener.wait_for(REMOVED)
        latencies.append((listener.wait_for(PLACED) - swapped) * 1000)
    listener.close()
    return latencies


def measure_same_bytes_window(service, swaps, poll_ms):
    """A reader that writes the same bytes for every card: of `swaps`
    swaps with each gap, how many were seen (a `removed` event)."""
    service.set_card(True, SWAP_CARDS[0], "same")
    listener = Listener(service)
    listener.wait_for(PLACED)
    listener.settle(2 * poll_ms / 1000)
    seen = {}
    card = 0
    for gap in SAME_BYTES_GAPS_MS:
        seen[gap] = 0
        for _ in range(swaps):
            time.sleep(random.uniform(0, poll_ms / 1000))
            card = (card + 1) % 2
            service.set_card(False, SWAP_CARDS[1 - card], "same")
            time.sleep(gap / 1000)
            service.set_card(True, SWAP_CARDS[card], "same")
            if listener.wait_for(REMOVED, 2 * poll_ms / 1000) is not None:
                seen[gap] += 1
                listener.wait_for(PLACED)
            listener.settle(0)
    listener.close()
    return seen


def measure_cpu(service, seconds):
    listener = Listener(service)
    listener.wait_for(PLACED)
    before, start = service.cpu_seconds(), time.monotonic()
    time.sleep(seconds)
    used, elapsed = service.cpu_seconds() - before, time.monotonic() - start
    listener.close()
    return 100 * used / elapsed


def measure_idle_calls(service, seconds):
    time.sleep(seconds)
    return len(service.calls())


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--serve", required=True, type=Path)
    parser.add_argument("--poll-ms", type=int, default=250)
    parser.add_argument("--placements", type=int, default=50)
    parser.add_argument("--swaps", type=int, default=20)
    parser.add_argument("--cpu-seconds", type=float, default=10)
    parser.add_argument("--idle-seconds", type=float, default=5)
    parser.add_argument("--json", type=Path)
    args = parser.parse_args()

    with tempfile.TemporaryDirectory(prefix="events-bench-") as folder:
        # Nobody listening from the start: the port is opened at start and
        # nothing else is asked of the reader.
        (Path(folder) / "idle").mkdir()
        idle = Service(args.serve, Path(folder) / "idle", args.poll_ms)
        at_start = len(idle.calls())
        idle_calls = measure_idle_calls(idle, args.idle_seconds) - at_start
        idle.stop()

        (Path(folder) / "run").mkdir()
        service = Service(args.serve, Path(folder) / "run", args.poll_ms)
        (Path(folder) / "same").mkdir()
        same = Service(args.serve, Path(folder) / "same", args.poll_ms)
        try:
            same_bytes_seen = measure_same_bytes_window(same, args.swaps, args.poll_ms)
        finally:
            same.stop()
        try:
            latencies = measure_latency(service, args.placements, args.poll_ms)
            swap_latencies = measure_swaps(service, args.swaps, args.poll_ms)
            cpu = measure_cpu(service, args.cpu_seconds)
            # The last listener gone: the reader is left alone again.
            time.sleep(2 * args.poll_ms / 1000)
            after_last = len(service.calls())
            time.sleep(args.idle_seconds)
            calls_after_last = len(service.calls()) - after_last
        finally:
            service.stop()

    results = {
        "poll_ms": args.poll_ms,
        "placements": args.placements,
        "latency_median_ms": statistics.median(latencies),
        "latency_max_ms": max(latencies),
        "latency_goal_ms": args.poll_ms + 20,
        "swaps": args.swaps,
        "swap_latency_median_ms": statistics.median(swap_latencies),
        "swap_latency_max_ms": max(swap_latencies),
        "same_bytes_swaps_seen_by_gap_ms": same_bytes_seen,
        "cpu_seconds": args.cpu_seconds,
        "cpu_percent_one_listener": cpu,
        "idle_seconds": args.idle_seconds,
        "reader_calls_nobody_listening": idle_calls,
        "reader_calls_after_last_listener": calls_after_last,
    }
    if args.json:
        args.json.write_text(json.dumps(results, indent=2) + "\n")
    goal = results["latency_goal_ms"]

    def verdict(met):
        return "" if met else " **missed**"

    print("| Card events (velk-serve, simulated reader) | Measured | Goal |")
    print("|---|---|---|")
    print(f"| card placed to `card placed` event, median of {args.placements} "
          f"(--poll-ms {args.poll_ms}) | {results['latency_median_ms']:.0f} ms | |")
    print(f"| card placed to `card placed` event, maximum | {results['latency_max_ms']:.0f} ms "
          f"| at most {goal} ms{verdict(results['latency_max_ms'] <= goal)} |")
    print(f"| card swapped for another, no gap, to the next card's `placed` event, median "
          f"of {args.swaps} | {results['swap_latency_median_ms']:.0f} ms | |")
    print(f"| card swapped for another, no gap, maximum | {results['swap_latency_max_ms']:.0f} ms "
          f"| at most {goal} ms{verdict(results['swap_latency_max_ms'] <= goal)} |")
    for gap, count in same_bytes_seen.items():
        print(f"| same bytes for every card: swaps seen with {gap} ms without a card | "
              f"{count} of {args.swaps} | |")
    print(f"| CPU of velk-serve, one listener, {args.cpu_seconds:g} s | {cpu:.2f} % of one core "
          f"| at most 1 %{verdict(cpu <= 1)} |")
    print(f"| reader calls, nobody listening, {args.idle_seconds:g} s after start | "
          f"{idle_calls} | none{verdict(idle_calls == 0)} |")
    print(f"| reader calls, {args.idle_seconds:g} s after the last listener left | "
          f"{calls_after_last} | none{verdict(calls_after_last == 0)} |")
    return 0


if __name__ == "__main__":
    sys.exit(main())
