"""Decoding one text block into a Card, beside the raw cardInfoDecode call
through ctypes that it is built on, and what the card core adds when a read
card is judged: its checks, and its JSON as velk-read prints it, on a fixed
day. In one process with the library loaded once. Writes Google Benchmark JSON, so that bench/format_table.py puts the
rows beside the C++ ones.

usage: bench_decode.py OUT.json [MIN_TIME_S] [REPETITIONS]
"""

import ctypes
import datetime
import json
import os
import random
import statistics
import sys
import time

import velkdecompose as velk

GROUP = "binding-python"


def sample_text_block(reader_path):
    """The simulated reader's built-in resident identity card, as read."""
    mox = ctypes.CDLL(reader_path)
    port, info, text = 1001, ctypes.create_string_buffer(8), ctypes.create_string_buffer(256)
    photo, length = ctypes.create_string_buffer(1024), ctypes.c_uint32()
    steps = [mox.MOX_OpenPort(port, 0), mox.MOX_StartFindIDCard(port, info, 0),
             mox.MOX_SelectIDCard(port, info, 0),
             mox.MOX_ReadBaseMsg(port, text, ctypes.byref(length), photo, ctypes.byref(length), 0)]
    mox.MOX_ClosePort(port, 0)
    if steps != [velk.OK, velk.CARD_FOUND, velk.OK, velk.OK]:
        sys.exit(f"bench_decode: the simulated reader returned {steps}")
    return text.raw


def floor_loop(library, block):
    decode, record = library.cardInfoDecode, ctypes.create_string_buffer(velk.RECORD_SIZE)

    def run(n):
        for _ in range(n):
            decode(block, record)
    return run


def decode_loop(library, block):
    decode = velk.decode

    def run(n):
        for _ in range(n):
            decode(block, library=library)
    return run


def checks_loop(library, block):
    card, day = velk.decode(block, library=library), datetime.date(2026, 12, 23)

    def run(n):
        for _ in range(n):
            card.checks(day)
    return run


def json_loop(library, block):
    card, day = velk.decode(block, library=library), datetime.date(2026, 12, 23)

    def run(n):
        for _ in range(n):
            card.to_json(day)
    return run


def iterations_for(run, min_time):
    n = 1
    while True:
        start = time.perf_counter()
        run(n)
        if time.perf_counter() - start >= min_time / 4:
            return max(n, int(n * min_time / (time.perf_counter() - start)))
        n *= 4


def main():
    out = sys.argv[1]
    min_time = float(sys.argv[2]) if len(sys.argv) > 2 else 0.2
    repetitions = int(sys.argv[3]) if len(sys.argv) > 3 else 5
    library = velk.default_library()
    block = sample_text_block(os.path.join(os.path.dirname(library.path), "libmoxapi.so"))
    if velk.decode(block, library=library).kind is not velk.CardKind.RESIDENT_ID:
        sys.exit("bench_decode: the sample card does not decode")

    benchmarks = [("floor", floor_loop(library, block)), ("decode", decode_loop(library, block)),
                  ("checks", checks_loop(library, block)),
                  ("json", json_loop(library, block))]
    counts = {name: iterations_for(run, min_time) for name, run in benchmarks}
    # Repetitions in random order, so that both meet the same disturbances.
    order = [b for b in benchmarks for _ in range(repetitions)]
    random.shuffle(order)
    samples = {name: [] for name, _ in benchmarks}
    for name, run in order:
        n = counts[name]
        wall, cpu = time.perf_counter_ns(), time.process_time_ns()
        run(n)
        samples[name].append(((time.perf_counter_ns() - wall) / n,
                              (time.process_time_ns() - cpu) / n))

    rows = []
    for index, (name, _) in enumerate(benchmarks):
        full = f"{GROUP}/{name}"
        for repetition, (real, cpu) in enumerate(samples[name]):
            rows.append({"name": full, "run_name": full, "run_type": "iteration",
                         "family_index": index, "per_family_instance_index": 0,
                         "repetitions": repetitions, "repetition_index": repetition,
                         "iterations": counts[name], "real_time": real, "cpu_time": cpu,
                         "time_unit": "ns"})
        rows.append({"name": f"{full}_median", "run_name": full, "run_type": "aggregate",
                     "family_index": index, "per_family_instance_index": 0,
                     "repetitions": repetitions, "aggregate_name": "median",
                     "iterations": repetitions,
                     "real_time": statistics.median(r for r, _ in samples[name]),
                     "cpu_time": statistics.median(c for _, c in samples[name]),
                     "time_unit": "ns"})
    context = {"date": time.strftime("%Y-%m-%dT%H:%M:%S%z"), "executable": sys.executable,
               "python": sys.version.split()[0], "library": library.path}
    with open(out, "w", encoding="utf-8") as f:
        json.dump({"context": context, "benchmarks": rows}, f, indent=2)


if __name__ == "__main__":
    main()
