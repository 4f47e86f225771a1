// The sample page's two tables of texts (examples/web/i18n/): the same
// keys in both, every text a text, and a text for every kind of card and
// every check that velk-read's JSON (the service's card) names.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { createRequire } from "node:module";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const ROOT = resolve(dirname(fileURLToPath(import.meta.url)), "../..");
const WEB = process.env.VELK_WEB_DIR || join(ROOT, "examples/web");
const BIN_DIR = process.env.VELK_BIN_DIR || join(ROOT, "build/release/bin");
const SAMPLES = process.env.VELK_SAMPLES_DIR || join(ROOT, "samples");
const EMULATOR = (process.env.VELK_EMULATOR || "").split(" ").filter(Boolean);

const require = createRequire(import.meta.url);
require(join(WEB, "i18n/zh.js"));
require(join(WEB, "i18n/en.js"));
const TABLES = globalThis.VELK_PAGE_TEXTS;
const SAMPLE_ARGUMENTS = ["2026-03-01", 3, "x"];
const CONTEXT = { number: "No.", kind: "resident-id", validity: "expired" };

// key path -> "string" | "function", for every leaf of a table.
function shape(table, prefix = "", out = {}) {
  for (const [key, value] of Object.entries(table)) {
    const path = prefix + key;
    if (value !== null && typeof value === "object") shape(value, path + ".", out);
    else out[path] = typeof value;
  }
  return out;
}

function text(value, args) {
  return typeof value === "function" ? value(...args) : value;
}

test("both languages have the same texts", () => {
  assert.deepEqual(Object.keys(TABLES).sort(), ["en", "zh"]);
  assert.deepEqual(shape(TABLES.zh), shape(TABLES.en));
  for (const [lang, table] of Object.entries(TABLES)) {
    for (const [path, type] of Object.entries(shape(table))) {
      assert.ok(["string", "function"].includes(type), `${lang} ${path} is a ${type}`);
      const leaf = path.split(".").reduce((node, key) => node[key], table);
      const args = path.startsWith("checks.") ? [CONTEXT] : SAMPLE_ARGUMENTS;
      const value = text(leaf, args);
      assert.equal(typeof value, "string", `${lang} ${path}`);
      assert.ok(value.length > 0 && !value.includes("undefined"), `${lang} ${path}: ${value}`);
    }
  }
});

test("a text for each kind of card and each check the service reports", () => {
  for (const kind of ["resident-id", "residence-permit", "permanent-residence",
                      "permanent-residence-v2"]) {
    const command = [...EMULATOR, join(BIN_DIR, "velk-read"), "--json"];
    const run = spawnSync(command[0], command.slice(1), {
      env: { ...process.env, MOXSIM_CARD: join(SAMPLES, "cards", `${kind}.card`) },
      encoding: "utf8",
    });
    assert.equal(run.status, 0, run.stderr);
    const card = JSON.parse(run.stdout);
    for (const table of Object.values(TABLES)) {
      assert.ok(table.kinds[card.kind_key], card.kind_key);
      for (const [key, check] of Object.entries(card.checks)) {
        assert.ok(table.checkTitles[key], `title of ${key}`);
        if (check.result !== "not_applicable") {
          const said = table.checks[key][check.result]({ ...CONTEXT, kind, validity: card.validity.state });
          assert.ok(said.length > 0, `${key} ${check.result}`);
        }
      }
    }
  }
});
