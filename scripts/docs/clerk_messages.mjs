#!/usr/bin/env node
// The clerk's sheets (docs/*/clerk.md) quote the page's messages from the
// page's own tables of texts (examples/web/i18n/), so that the two cannot
// say different things. In a sheet, each table after a line
// `<!-- page messages: failures -->` or `<!-- page messages: autoFailures -->`
// has rows `| message | `code` | what to do |`; a row whose code the page's
// table has gets its message from there, the rest is the sheet's own.
//
//   clerk_messages.mjs --write    writes the sheets anew
//   clerk_messages.mjs --check    fails, naming the rows, when a sheet differs
import { readFileSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const ROOT = resolve(dirname(fileURLToPath(import.meta.url)), "../..");
const SHEETS = { zh: "docs/zh-CN/clerk.md", en: "docs/en/clerk.md" };
const MARK = /^<!-- page messages: (failures|autoFailures) -->$/;
const ROW = /^\| (.*?) \| `([a-z_]+)` \| (.*) \|$/;

function pageTexts(webDir) {
  const require = createRequire(import.meta.url);
  require(join(webDir, "i18n/zh.js"));
  require(join(webDir, "i18n/en.js"));
  return globalThis.VELK_PAGE_TEXTS;
}

function messageOf(texts, table, code) {
  const entry = (texts[table] || {})[code];
  if (entry === undefined) return null;
  return typeof entry === "string" ? entry : entry.say;
}

// The sheet's text as the page's texts have it, and the codes quoted.
export function sheetAsPageSays(text, texts) {
  let table = null;
  const quoted = [];
  const lines = text.split("\n").map((line) => {
    const mark = MARK.exec(line);
    if (mark) {
      table = mark[1];
      return line;
    }
    if (table === null) return line;
    if (!line.startsWith("|")) {
      if (line.trim() !== "") table = null; // the table has ended
      return line;
    }
    const row = ROW.exec(line);
    const message = row ? messageOf(texts, table, row[2]) : null;
    if (message === null) return line;
    quoted.push(`${table}.${row[2]}`);
    return `| ${message} | \`${row[2]}\` | ${row[3]} |`;
  });
  return { text: lines.join("\n"), quoted };
}

// [language, sheet's path, the text it should have, the codes quoted].
export function sheets(root = ROOT, webDir = join(ROOT, "examples/web")) {
  const tables = pageTexts(webDir);
  return Object.entries(SHEETS).map(([lang, path]) => {
    const file = join(root, path);
    const current = readFileSync(file, "utf8");
    const { text, quoted } = sheetAsPageSays(current, tables[lang]);
    return { lang, file, current, text, quoted };
  });
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const mode = process.argv[2];
  if (mode !== "--write" && mode !== "--check") {
    console.error("usage: clerk_messages.mjs --write | --check");
    process.exit(2);
  }
  let differ = 0;
  for (const sheet of sheets()) {
    if (sheet.text === sheet.current) continue;
    if (mode === "--write") {
      writeFileSync(sheet.file, sheet.text);
      console.log(`clerk_messages: wrote ${sheet.file}`);
    } else {
      console.error(`clerk_messages: ${sheet.file} does not quote the page's messages; ` +
                    "run scripts/docs/clerk_messages.mjs --write");
      differ += 1;
    }
  }
  process.exit(differ ? 1 : 0);
}
