// velk-serve on the simulated reader for the client's tests: a real
// process on a free loopback port, its reader driven through the control
// file (MOXSIM_CONTROL) and watched through the call log (MOXSIM_CALL_LOG).
// VELK_BIN_DIR names the build's programs (default: the release build of
// this checkout), VELK_EMULATOR the command that runs them in a cross build.
// Every service judges its cards on TODAY (--today): VELK_TEST_TODAY when
// set (the date leg runs the tests on other days), else this computer's
// date when the run starts, as tests/serve/serve_harness.py does.
import { spawn } from "node:child_process";
import { mkdtempSync, readFileSync, renameSync, rmSync, writeFileSync, existsSync } from "node:fs";
import { createInterface } from "node:readline";
import { tmpdir } from "node:os";
import { join, resolve, dirname } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
export const ROOT = resolve(here, "../../..");
const BIN_DIR = process.env.VELK_BIN_DIR || join(ROOT, "build/release/bin");
const SAMPLES_DIR = process.env.VELK_SAMPLES_DIR || join(ROOT, "samples");
const EMULATOR = (process.env.VELK_EMULATOR || "").split(" ").filter(Boolean);

const now = new Date();
export const TODAY = process.env.VELK_TEST_TODAY ||
  [now.getFullYear(), now.getMonth() + 1, now.getDate()].map((n) => String(n).padStart(2, "0")).join("-");

export const FAILURES = JSON.parse(readFileSync(join(ROOT, "tests/serve/read_failures.json"), "utf8"));

export function cardFile(name) {
  return join(SAMPLES_DIR, "cards", `${name}.card`);
}

export async function startService(args = []) {
  const folder = mkdtempSync(join(tmpdir(), "velk-client-"));
  const controlFile = join(folder, "control");
  const callLog = join(folder, "calls.log");
  // The receipts' key in the test's folder, not the account's.
  const env = { ...process.env, MOXSIM_CONTROL: controlFile, MOXSIM_CALL_LOG: callLog, XDG_STATE_HOME: folder };
  for (const name of ["MOXSIM_CARD", "LD_LIBRARY_PATH", "LD_PRELOAD"]) delete env[name];
  const command = [...EMULATOR, join(BIN_DIR, "velk-serve"), "--listen", "127.0.0.1:0", "--today", TODAY, ...args];
  const child = spawn(command[0], command.slice(1), { env, stdio: ["ignore", "pipe", "pipe"] });
  let log = "";
  child.stderr.on("data", (chunk) => (log += chunk));
  const exited = new Promise((done) => child.on("exit", (code, signal) => done({ code, signal })));
  const url = await new Promise((done, fail) => {
    const lines = createInterface({ input: child.stdout });
    lines.once("line", (line) => {
      const match = /^velk-serve: listening on (http:\S+)/.exec(line);
      if (match) done(match[1]);
      else fail(new Error(`velk-serve did not start: ${line} ${log}`));
    });
    child.once("exit", () => fail(new Error(`velk-serve exited: ${log}`)));
  });

  return {
    url,
    folder,
    log: () => log,
    // Sets the simulated reader's state, as the table's `control` says.
    control(state = {}) {
      const lines = [];
      for (const [key, value] of Object.entries(state)) {
        if (key === "unplugged") {
          for (const name of FAILURES.unplugged) lines.push(`${name} = ${value}`);
        } else if (key === "card_text") {
          const file = join(folder, "case.card");
          writeFileSync(file, value);
          lines.push(`card_file = ${file}`);
        } else if (key === "card_file_name") {
          lines.push(`card_file = ${cardFile(value)}`);
        } else {
          lines.push(`${key} = ${value}`);
        }
      }
      writeFileSync(`${controlFile}.new`, lines.join("\n") + "\n");
      renameSync(`${controlFile}.new`, controlFile);
    },
    calls() {
      if (!existsSync(callLog)) return [];
      return readFileSync(callLog, "utf8").split("\n").filter(Boolean).map((l) => l.split(" ")[0]);
    },
    async stop() {
      if (child.exitCode === null && child.signalCode === null) child.kill("SIGTERM");
      const { code } = await exited;
      rmSync(folder, { recursive: true, force: true });
      return code;
    },
  };
}
