// The sample page's two tables of texts (examples/web/i18n/): the same
// keys in both, every text a text, the Chinese one Chinese, a text for every
// check code of the shared catalogue (tests/data/check_codes.json) and for
// every kind of card and check that velk-read's JSON (the service's card)
// names, and each failure one sentence of what to do.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { readFileSync } from "node:fs";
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
const CATALOGUE = JSON.parse(readFileSync(join(ROOT, "tests/data/check_codes.json"), "utf8")).codes;
const SAMPLE_ARGUMENTS = ["2026-03-01", 3, "x"];
const CONTEXT = { number: "号码", kind: "resident-id", validity: "expired" };
const FAILURE_CONTEXT = { address: "http://127.0.0.1:47701", origin: "http://localhost:8080",
                          status: 503, message: "m" };
// Texts on the Chinese page that may hold Latin letters: its language tag and its guides'
// folder, the link to the English page, the key's name, and what goes under the technical
// details.
const LATIN_ALLOWED = [/^htmlLang$/, /^docsLanguage$/, /^otherLanguage$/, /^shortcut/,
                       /^failures\.[a-z_]+\.detail$/, /^readerDetail$/,
                       // the shortcut's name, F2
                       /^autoFailures\./, /^stillOnReader/];

// Params that name one of a few words: the word they take, and another.
const WORDS = { gender: ["female", "male"], number_gender: ["male", "female"],
                card_gender: ["female", "male"], field: ["valid_until", "birth_date"],
                nationality: ["DEU", "USA"], "gender_not_compared.gender": ["未知", "其他"] };
const STRINGS = ["甲", "乙", "丙", "丁"];

// Params for a code as the catalogue types them; the values are not Latin,
// so that any Latin letter in a Chinese text is the table's own, and each
// string param of a code has a value of its own, so that two swapped show.
// Params that name one of a few words take one of them.
function sampleParams(code) {
  const byType = { integer: 3, date: "2026-03-01" };
  return Object.fromEntries(Object.entries(CATALOGUE[code].params).map(
    ([name, { type }], index) => [name, (WORDS[`${code}.${name}`] ?? WORDS[name])?.[0] ??
                                        byType[type] ?? STRINGS[index % STRINGS.length]]));
}

// Another value of the param's type (of its words, where it names one).
function otherValue(code, name, type) {
  const words = WORDS[`${code}.${name}`] ?? WORDS[name];
  if (words) return words[1];
  return { integer: 7, date: "2031-12-24", string: "戊" }[type];
}

function argumentsOf(path) {
  if (path.startsWith("checks.")) return [CONTEXT];
  if (path.startsWith("codes.")) return [sampleParams(path.slice(6))];
  if (path.startsWith("failures.")) return [FAILURE_CONTEXT];
  return SAMPLE_ARGUMENTS;
}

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

function leaves(table) {
  return Object.keys(shape(table)).map((path) =>
    [path, text(path.split(".").reduce((node, key) => node[key], table), argumentsOf(path))]);
}

test("both languages have the same texts, and every text is one", () => {
  assert.deepEqual(Object.keys(TABLES).sort(), ["en", "zh"]);
  assert.deepEqual(shape(TABLES.zh), shape(TABLES.en));
  for (const [lang, table] of Object.entries(TABLES)) {
    for (const [path, type] of Object.entries(shape(table))) {
      assert.ok(["string", "function"].includes(type), `${lang} ${path} is a ${type}`);
    }
    for (const [path, value] of leaves(table)) {
      assert.equal(typeof value, "string", `${lang} ${path}`);
      assert.ok(value.length > 0 && !/undefined|null|NaN|\[object/.test(value), `${lang} ${path}: ${value}`);
    }
  }
});

test("every text the page's HTML names is in both tables", () => {
  const html = readFileSync(join(WEB, "index.html"), "utf8");
  const keys = [...html.matchAll(/data-(?:text|placeholder|title|label)="([^"]+)"/g)].map((m) => m[1]);
  assert.ok(keys.includes("title") && keys.includes("read"), keys.join(" "));
  for (const [lang, table] of Object.entries(TABLES)) {
    for (const key of keys) assert.equal(typeof table[key], "string", `${lang} ${key}`);
  }
});

test("the Chinese texts are Chinese: no English but in the technical details", () => {
  for (const [path, value] of leaves(TABLES.zh)) {
    if (LATIN_ALLOWED.some((pattern) => pattern.test(path))) continue;
    const own = value.replaceAll("DEU", "").replaceAll("x", "").replaceAll("X", "");
    assert.ok(!/[A-Za-z]/.test(own), `zh ${path}: ${value}`);
  }
});

test("a text for every check code, and the codes are the catalogue's", () => {
  for (const table of Object.values(TABLES)) {
    assert.deepEqual(Object.keys(table.codes).sort(), Object.keys(CATALOGUE).sort());
  }
  // The params are said, not dropped: a changed param changes the text.
  for (const code of Object.keys(CATALOGUE)) {
    for (const [name, { type }] of Object.entries(CATALOGUE[code].params)) {
      for (const [lang, table] of Object.entries(TABLES)) {
        const params = sampleParams(code);
        const other = { ...params, [name]: otherValue(code, name, type) };
        assert.notEqual(table.codes[code](params), table.codes[code](other), `${lang} ${code}.${name}`);
      }
    }
  }
});

test("a check of two values says which is the card's and which is wanted", () => {
  const cases = [
    ["check_character_mismatch", { found: "3", expected: "2" },
     "校验码是“3”，按号码前 17 位应为“2”",
     "the check character is “3”, the number's first 17 characters give “2”"],
    ["check_digit_mismatch", { found: "5", expected: "7" },
     "校验位是“5”，按号码应为“7”", "the check digit is “5”, the number gives “7”"],
    ["birth_date_mismatch", { in_number: "19850614", on_card: "19850615" },
     "号码中的出生日期为“19850614”，证件上为“19850615”",
     "the number holds “19850614”, the card “19850615”"],
    ["gender_mismatch", { digit: "3", number_gender: "male", card_gender: "female" },
     "号码第 17 位是 3（男），证件上为女", "digit 17 is 3 (male), the card says female"],
  ];
  for (const [code, params, zh, en] of cases) {
    assert.equal(TABLES.zh.codes[code](params), zh);
    assert.equal(TABLES.en.codes[code](params), en);
  }
});

test("dates and the last valid day as each language says them", () => {
  const cases = [
    ["zh", (t) => t.date("1985-06-14"), "1985年6月14日"],
    ["zh", (t) => t.date("2038-12-01"), "2038年12月1日"],
    ["en", (t) => t.date("1985-06-14"), "1985-06-14"],
    ["zh", (t) => t.codes.valid({ until: "2026-03-01", days: 0 }), "有效期至 2026年3月1日，今天是最后一天"],
    ["en", (t) => t.codes.valid({ until: "2026-03-01", days: 0 }), "valid until 2026-03-01: today is the last day"],
    ["en", (t) => t.codes.valid({ until: "2026-03-01", days: 1 }), "valid until 2026-03-01, 1 day left"],
    ["zh", (t) => t.codes.valid_long_term({ from: "2018-08-15" }), "自 2018年8月15日 起长期有效"],
    ["zh", (t) => t.longTerm, "长期"],
  ];
  for (const [lang, said, expected] of cases) assert.equal(said(TABLES[lang]), expected);
});

test("each failure is one sentence of what to do", () => {
  for (const [lang, table] of Object.entries(TABLES)) {
    for (const [code, failure] of Object.entries(table.failures)) {
      const ends = lang === "zh" ? /。/g : /\.(\s|$)/g;
      assert.equal([...failure.say.matchAll(ends)].length, 1, `${lang} ${code}: ${failure.say}`);
      assert.ok(!/--|https?:|velk-serve|python/.test(failure.say), `${lang} ${code}: ${failure.say}`);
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
        assert.ok(table.codes[check.code](check.params).length > 0, `${key} ${check.code}`);
      }
    }
  }
});

test("the clerk's sheets quote the page's messages, every automatic one among them", async () => {
  const { sheets } = await import(join(ROOT, "scripts/docs/clerk_messages.mjs"));
  for (const sheet of sheets(ROOT, WEB)) {
    assert.equal(sheet.text, sheet.current,
                 `${sheet.file}: run scripts/docs/clerk_messages.mjs --write`);
    const table = TABLES[sheet.lang];
    for (const code of Object.keys(table.autoFailures)) {
      assert.ok(sheet.quoted.includes(`autoFailures.${code}`), `${sheet.file}: ${code}`);
    }
    for (const code of ["no_card", "reader_unavailable", "card_removed", "reader_busy",
                        "unreadable_card"]) {
      assert.ok(sheet.quoted.includes(`failures.${code}`), `${sheet.file}: ${code}`);
    }
  }
});

test("each automatic mode's failure is one sentence that says how to try again", () => {
  for (const [lang, table] of Object.entries(TABLES)) {
    for (const [code, say] of Object.entries(table.autoFailures)) {
      const ends = lang === "zh" ? /。/g : /\.(\s|$)/g;
      assert.equal([...say.matchAll(ends)].length, 1, `${lang} ${code}: ${say}`);
      assert.ok(say.includes(table.shortcut), `${lang} ${code}: ${say}`);
      assert.ok(Object.hasOwn(table.failures, code), `${lang} ${code}: no such failure`);
    }
  }
});
