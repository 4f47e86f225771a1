#!/usr/bin/env python3
"""The sample page in automatic mode, measured in headless Chromium: from
the card placed (the simulated reader's control file written) to the
card's name on the page, over many placements, and from one card swapped
for the next with no moment without a card to the next holder's name,
beside the time of a read alone (POST /v1/read with the PNG photo, as the
page asks for it). The goal of both is at most the poll interval + the
read + 100 ms.

  page_bench.py --serve build/bench/bin/velk-serve [--web examples/web]
                [--poll-ms 250] [--placements 30] [--swaps 20] [--json FILE]

The page marks the moment itself (a MutationObserver puts Date.now() on the
window when the name's row appears), so the browser driver's own polling
adds nothing. Prints a Markdown table, a missed goal marked; --json writes
the numbers too. Needs /usr/bin/python3 with selenium, chromium and
chromium-driver.
"""

import argparse
import functools
import http.client
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time
from http.server import SimpleHTTPRequestHandler, ThreadingHTTPServer
from pathlib import Path

from selenium import webdriver
from selenium.webdriver.chrome.options import Options
from selenium.webdriver.chrome.service import Service as DriverService
from selenium.webdriver.support.ui import WebDriverWait

ROOT = Path(__file__).resolve().parents[1]
CARD = ROOT / "samples" / "cards" / "resident-id.card"
NAME = "王芳"
NEXT_CARD = ROOT / "samples" / "cards" / "residence-permit.card"
NEXT_NAME = "陈家明"

# Set up in the page before the first card: the time the name's row
# appears, and the time the card leaves the page.
OBSERVER = """
window.velkShown = null;
window.velkCleared = null;
new MutationObserver(() => {
  const row = document.querySelector('#fields tr[data-key="name"] td');
  if (row && row.textContent === arguments[0]) {
    if (window.velkShown === null) window.velkShown = Date.now();
  } else if (!row && window.velkCleared === null) {
    window.velkCleared = Date.now();
  }
}).observe(document.getElementById('fields'), {childList: true, subtree: true});
"""


class Quiet(SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


class Service:
    def __init__(self, serve, folder, poll_ms, origin):
        self.control = folder / "control"
        env = {k: v for k, v in os.environ.items() if k not in ("MOXSIM_CARD", "LD_PRELOAD")}
        env["MOXSIM_CONTROL"] = str(self.control)
        env["XDG_STATE_HOME"] = str(folder)  # the receipts' key, not in the account's folder
        self.set_card(False)
        self.process = subprocess.Popen(
            [str(serve), "--listen", "127.0.0.1:0", "--poll-ms", str(poll_ms),
             "--allow-origin", origin],
            env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        line = self.process.stdout.readline().decode()
        if "listening on http://" not in line:
            raise SystemExit(f"page_bench: velk-serve did not start: {line!r}")
        self.url = line.split()[-1]
        self.port = int(self.url.rsplit(":", 1)[1])

    def set_card(self, present, card=CARD):
        temporary = self.control.with_suffix(".new")
        temporary.write_text(f"card = {'present' if present else 'absent'}\ncard_file = {card}\n")
        temporary.replace(self.control)

    def read_ms(self):
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=30)
        start = time.perf_counter()
        connection.request("POST", "/v1/read", body='{"photo": "png"}',
                           headers={"Content-Type": "application/json"})
        answer = connection.getresponse()
        answer.read()
        elapsed = (time.perf_counter() - start) * 1000
        connection.close()
        if answer.status != 200:
            raise SystemExit(f"page_bench: a read answered HTTP {answer.status}")
        return elapsed

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=10)


def browser():
    options = Options()
    options.binary_location = shutil.which("chromium") or "/usr/bin/chromium"
    profile = tempfile.mkdtemp(prefix="velk-bench-chromium-")
    for flag in ("--headless", "--disable-gpu", "--no-first-run", "--disable-sync",
                 "--disable-background-networking", "--disable-component-update",
                 f"--user-data-dir={profile}"):
        options.add_argument(flag)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    driver = webdriver.Chrome(service=DriverService(shutil.which("chromedriver") or
                                                    "/usr/bin/chromedriver"), options=options)
    return driver, profile


def measure(args):
    handler = functools.partial(Quiet, directory=str(args.web))
    web = ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=web.serve_forever, daemon=True).start()
    origin = f"http://127.0.0.1:{web.server_address[1]}"
    folder = Path(tempfile.mkdtemp(prefix="velk-page-bench-"))
    service = Service(args.serve, folder, args.poll_ms, origin)
    driver, profile = browser()
    try:
        service.set_card(True)
        reads = [service.read_ms() for _ in range(10)]
        service.set_card(False)
        driver.get(f"{origin}/index.html?lang=zh&auto=1&clear=0&service={service.url}")
        wait = WebDriverWait(driver, 10, poll_frequency=0.02)
        wait.until(lambda d: d.execute_script(
            "return document.getElementById('status').dataset.state") == "waiting")
        latencies = []
        for _ in range(args.placements):
            driver.execute_script(OBSERVER, NAME)
            placed = time.time() * 1000
            service.set_card(True)
            shown = wait.until(lambda d: d.execute_script("return window.velkShown"))
            latencies.append(shown - placed)
            service.set_card(False)
            wait.until(lambda d: d.execute_script("return window.velkCleared"))
            # Between placements, as a clerk's next guest would: not in step
            # with the service's polling.
            time.sleep(0.05 + (len(latencies) * 0.037) % (args.poll_ms / 1000))
        # The next customer's card put down in place of the last one.
        swaps = []
        cards = [(CARD, NAME), (NEXT_CARD, NEXT_NAME)]
        service.set_card(True, CARD)
        driver.execute_script(OBSERVER, NAME)
        wait.until(lambda d: d.execute_script("return window.velkShown"))
        for number in range(args.swaps):
            card, name = cards[(number + 1) % 2]
            time.sleep(0.05 + (number * 0.037) % (args.poll_ms / 1000))
            driver.execute_script(OBSERVER, name)
            swapped = time.time() * 1000
            service.set_card(True, card)
            shown = wait.until(lambda d: d.execute_script("return window.velkShown"))
            swaps.append(shown - swapped)
    finally:
        driver.quit()
        shutil.rmtree(profile, ignore_errors=True)
        service.stop()
        web.shutdown()
        shutil.rmtree(folder, ignore_errors=True)
    return latencies, swaps, statistics.median(reads)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--serve", type=Path, required=True)
    parser.add_argument("--web", type=Path, default=ROOT / "examples" / "web")
    parser.add_argument("--poll-ms", type=int, default=250)
    parser.add_argument("--placements", type=int, default=30)
    parser.add_argument("--swaps", type=int, default=20)
    parser.add_argument("--json", type=Path)
    args = parser.parse_args()

    latencies, swaps, read_ms = measure(args)
    goal = args.poll_ms + read_ms + 100
    median, worst = statistics.median(latencies), max(latencies)
    swap_median, swap_worst = statistics.median(swaps), max(swaps)
    mark = "" if worst <= goal else " (goal missed)"
    swap_mark = "" if swap_worst <= goal else " (goal missed)"
    print("| Page, automatic mode | median | max | goal |")
    print("|---|---|---|---|")
    print(f"| card placed → name on the page, {args.placements} placements, poll "
          f"{args.poll_ms} ms | {median:.0f} ms | {worst:.0f} ms{mark} | "
          f"≤ {goal:.0f} ms (poll + read {read_ms:.0f} ms + 100) |")
    print(f"| card swapped, no gap → the next name on the page, {args.swaps} swaps | "
          f"{swap_median:.0f} ms | {swap_worst:.0f} ms{swap_mark} | ≤ {goal:.0f} ms |")
    if args.json:
        args.json.write_text(json.dumps({
            "poll_ms": args.poll_ms, "placements": args.placements, "read_ms": read_ms,
            "median_ms": median, "max_ms": worst, "goal_ms": goal,
            "latencies_ms": latencies, "swaps": args.swaps, "swap_median_ms": swap_median,
            "swap_max_ms": swap_worst, "swap_latencies_ms": swaps}, indent=1))
    return 0 if worst <= goal and swap_worst <= goal else 1


if __name__ == "__main__":
    sys.exit(main())
