#!/usr/bin/python3
"""The program samples the guides show, from real runs of the programs of
a build on the simulated reader: each is a file in docs/samples/ that a
guide includes (--8<-- "NAME"), beginning with the command as typed.

    samples.py [--build DIR] --write    writes docs/samples/ anew
    samples.py [--build DIR] --check    fails when a file differs from what
                                        the programs print now

The README, which no site build includes files into, holds copies: a code
block right after a line `<!-- sample: NAME -->` is NAME's text, written
by --write and compared by --check like the files.

What changes from run to run (ports, the checkout's folder, today's date in
the service's answers) is written as a fixed stand-in, so that a file
changes only when a program does. --build defaults to build/release.
"""

import argparse
import difflib
import http.client
import json
import os
import re
import socket
import subprocess
import sys
import tempfile
from datetime import date
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
SAMPLE_DIR = ROOT / "docs" / "samples"
TODAY = "2026-12-23"  # the day every sample is judged on
PORT = 47701  # the service's default port, in place of the one a run got


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class Runner:
    def __init__(self, build, work):
        self.bin = (build / "bin").resolve()
        self.work = work
        self.env = {k: v for k, v in os.environ.items()
                    if not k.startswith(("MOXSIM_", "VELK_", "LD_"))}
        self.env.update({"XDG_STATE_HOME": str(work), "LC_ALL": "C.UTF-8",
                         "VELK_SERVE_DEFAULT_CONFIG": str(work / "none.toml")})
        self.replacements = []

    def stand_in(self, text, fixed):
        self.replacements.append((text, fixed))

    def normal(self, text):
        for real, fixed in self.replacements:
            text = text.replace(real, fixed)
        return text.replace(str(self.bin), "/opt/velkdecompose/bin").replace(str(ROOT), "~/VelkDecompose")

    def run(self, shown, args, env=None, cwd=None):
        """`shown` is the command as the guide prints it."""
        done = subprocess.run([str(self.bin / args[0]), *args[1:]], capture_output=True,
                              env={**self.env, **(env or {})}, cwd=cwd or self.work,
                              timeout=60, text=True)
        return self.normal(f"$ {shown}\n{done.stdout}{done.stderr}")


def http_sample(port, shown, method, path, body=None, headers=None):
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
    connection.request(method, path, body=body, headers=headers or {})
    response = connection.getresponse()
    payload = response.read().decode()
    lines = [f"$ {shown}", f"HTTP/1.1 {response.status} {response.reason}"]
    lines += [f"{name}: {value}" for name, value in response.getheaders()]
    connection.close()
    return "\n".join(lines) + "\n\n" + payload


class ServiceRun:
    """velk-serve started from a configuration file on a free port."""

    def __init__(self, runner, config_text):
        self.port = free_port()
        self.config = runner.work / "velk-serve.toml"
        self.config.write_text(config_text.replace(str(PORT), str(self.port)))
        runner.stand_in(f":{self.port}", f":{PORT}")
        self.process = subprocess.Popen(
            [str(runner.bin / "velk-serve"), "--config", str(self.config)],
            env=runner.env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        line = self.process.stdout.readline()
        if "listening on" not in line:
            self.stop()
            raise SystemExit(f"samples: velk-serve did not start: {line!r}")

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=10)


def make_samples(build):
    samples = {}
    with tempfile.TemporaryDirectory() as folder:
        work = Path(folder)
        runner = Runner(build, work)
        runner.stand_in(str(work), "/tmp/counter")
        cards = ROOT / "samples" / "cards"

        samples["velk-read.txt"] = runner.run(
            f"velk-read --today {TODAY} --photo photo.bmp",
            ["velk-read", "--today", TODAY, "--photo", "photo.bmp"])
        for name, extra in (("velk-read-expired.txt", []), ("velk-read-expired.json", ["--json"])):
            samples[name] = runner.run(
                f"MOXSIM_CARD=samples/cards/permanent-residence.card velk-read --today {TODAY}"
                + "".join(f" {arg}" for arg in extra),
                ["velk-read", "--today", TODAY, *extra],
                env={"MOXSIM_CARD": str(cards / "permanent-residence.card")})

        # The configurations of samples/config/, from their own folder, with
        # a computer's own default file and state folder kept out.
        configs = ROOT / "samples" / "config"
        samples["check-config.txt"] = "".join(
            runner.run(f"velk-serve --check-config {args}",
                       ["velk-serve", "--check-config", *args.split()], cwd=configs)
            for args in ("counter.toml", "good.toml --reader-port 1003"))

        service = ServiceRun(runner, 'listen = "127.0.0.1:47701"\nreader_port = 1001\n'
                                     'allow_origin = ["https://cafe.example=adult"]\n')
        try:
            samples["velk-doctor.txt"] = runner.run(
                "velk-doctor --config /tmp/counter/velk-serve.toml",
                ["velk-doctor", "--config", str(service.config)])
            base = f"curl -si http://127.0.0.1:{PORT}"
            samples["serve-health.txt"] = http_sample(service.port, f"{base}/v1/health",
                                                      "GET", "/v1/health")
            samples["serve-reader.txt"] = http_sample(service.port, f"{base}/v1/reader",
                                                      "GET", "/v1/reader")
            samples["serve-read-adult.txt"] = http_sample(
                service.port,
                f"{base}/v1/read -X POST -H 'Origin: https://cafe.example' "
                "-H 'Content-Type: application/json' -d '{\"wait_ms\": 5000}'",
                "POST", "/v1/read", body=json.dumps({"wait_ms": 5000}),
                headers={"Origin": "https://cafe.example", "Content-Type": "application/json"})
        finally:
            service.stop()
    # The service judges a card on the computer's day.
    today = date.today().isoformat()
    return {name: runner.normal(text).replace(f'"today":"{today}"', f'"today":"{TODAY}"')
            for name, text in samples.items()}


README = ROOT / "README.md"
README_SAMPLE = re.compile(r"(<!-- sample: (?P<name>[\w.-]+) -->\n```[^\n]*\n)(?P<text>.*?)(```)",
                           re.S)


def readme_with(samples):
    """The README with each marked block holding its sample's text."""
    def fill(match):
        name = match["name"]
        if name not in samples:
            raise SystemExit(f"samples: README.md names no such sample: {name}")
        return match[1] + samples[name] + match[4]
    return README_SAMPLE.sub(fill, README.read_text(encoding="utf-8"))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", type=Path, default=ROOT / "build" / "release")
    mode = parser.add_mutually_exclusive_group(required=True)
    mode.add_argument("--write", action="store_true")
    mode.add_argument("--check", action="store_true")
    options = parser.parse_args()
    samples = make_samples(options.build)
    if options.write:
        SAMPLE_DIR.mkdir(parents=True, exist_ok=True)
        for name, text in samples.items():
            (SAMPLE_DIR / name).write_text(text, encoding="utf-8")
        README.write_text(readme_with(samples), encoding="utf-8")
        print(f"samples: wrote {len(samples)} files into docs/samples/ and the README's copies")
        return 0
    drifted = []
    files = {f"docs/samples/{name}": (SAMPLE_DIR / name, text) for name, text in samples.items()}
    files["README.md"] = (README, readme_with(samples))
    for name, (path, text) in sorted(files.items()):
        old = path.read_text(encoding="utf-8") if path.exists() else ""
        if old != text:
            drifted.append(name)
            sys.stdout.writelines(difflib.unified_diff(
                old.splitlines(True), text.splitlines(True), name, "now"))
    if drifted:
        print(f"samples: {', '.join(drifted)} differ from what the programs print now; "
              "run scripts/docs/samples.py --write and read the change", file=sys.stderr)
        return 1
    print(f"samples: all {len(samples)} and the README's copies match what the programs print")
    return 0


if __name__ == "__main__":
    sys.exit(main())
