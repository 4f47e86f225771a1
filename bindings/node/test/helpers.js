'use strict';
// The binding against the release build: the library, the simulated reader
// loaded through koffi to stage cards and failures, and the tools whose
// output the binding must match. run-tests.sh sets VELK_BUILD_DIR (library,
// simulated reader, decoder and tools in bin/), VELK_CARD_FIELDS (the record
// layout written from the C++ field table) and VELK_SAMPLES (the sample cards).

const { execFileSync, spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const koffi = require('koffi');

for (const name of ['VELK_BUILD_DIR', 'VELK_CARD_FIELDS', 'VELK_SAMPLES']) {
  if (!process.env[name]) throw new Error(`set ${name} (bindings/node/run-tests.sh does)`);
}
const BUILD_DIR = process.env.VELK_BUILD_DIR;
const BIN_DIR = path.join(BUILD_DIR, 'bin');
const LIBRARY_FILE = path.join(BIN_DIR, 'libVelkDecompose.so.1');
const MOXSIM_FILE = path.join(BIN_DIR, 'libmoxapi.so');
const VELK_READ = path.join(BIN_DIR, 'velk-read');
const VELK_DECODE = path.join(BIN_DIR, 'velk-decode');
const READER_SPY = path.join(BUILD_DIR, 'tests', 'tools', 'libreader_spy.so');
const SAMPLES_DIR = process.env.VELK_SAMPLES;
const SAMPLE_CARDS = fs.readdirSync(SAMPLES_DIR).filter((f) => f.endsWith('.card')).sort()
  .map((f) => path.join(SAMPLES_DIR, f));
const CARD_FIELDS = JSON.parse(fs.readFileSync(process.env.VELK_CARD_FIELDS, 'utf8'));
// The table of check cases every interface shares; run-tests.sh names it,
// as the suite may run from a copy of the package.
const CHECK_TABLE_FILE = process.env.VELK_CHECK_TABLE ??
  path.resolve(__dirname, '..', '..', '..', 'tests', 'data', 'card_checks.json');
const CHECK_TABLE = JSON.parse(fs.readFileSync(CHECK_TABLE_FILE, 'utf8'));

process.env.VELK_LIBRARY ||= LIBRARY_FILE;
// The simulated reader serves its built-in sample card unless a test loads
// another; tools run by a test get the card file they need explicitly.
delete process.env.MOXSIM_CARD;

// moxsim.h: the reader functions, for forcing results.
const Fn = Object.freeze({ OPEN_PORT: 0, CLOSE_PORT: 1, START_FIND_ID_CARD: 7, SELECT_ID_CARD: 8, READ_BASE_MSG: 9 });

let simulated = null;
/** The simulated reader's controls, in this process: the instance the library calls. */
function sim() {
  if (simulated === null) {
    require('..').defaultLibrary(); // loads the library first, so both share one reader
    const lib = koffi.load(MOXSIM_FILE);
    simulated = {
      reset: lib.func('void moxsim_reset()'),
      loadCardFile: lib.func('int32_t moxsim_load_card_file(const char *path)'),
      setCard: lib.func('void moxsim_set_card(const uint8_t *text, const uint8_t *photo, const uint8_t *fp, uint32_t fpLen)'),
      setCardPresent: lib.func('void moxsim_set_card_present(int present)'),
      forceStatus: lib.func('void moxsim_force_status(int function, int32_t status)'),
      callCount: lib.func('uint32_t moxsim_call_count(int function)'),
    };
    const open = lib.func('int32_t MOX_OpenPort(int32_t port, int32_t flag)');
    const close = lib.func('int32_t MOX_ClosePort(int32_t port, int32_t flag)');
    const start = lib.func('int32_t MOX_StartFindIDCard(int32_t port, _Out_ uint8_t *info, int32_t flag)');
    const select = lib.func('int32_t MOX_SelectIDCard(int32_t port, _Out_ uint8_t *info, int32_t flag)');
    const read = lib.func('int32_t MOX_ReadBaseMsg(int32_t port, _Out_ uint8_t *text, _Out_ uint32_t *textLength, ' +
      '_Out_ uint8_t *photo, _Out_ uint32_t *photoLength, int32_t flag)');
    /** The text block the reader serves, read straight from the reader. */
    simulated.rawTextBlock = (port = 1001) => {
      const info = Buffer.alloc(8);
      const text = Buffer.alloc(256);
      const length = new Uint32Array(1);
      const steps = [open(port, 0), start(port, info, 0), select(port, info, 0),
        read(port, text, length, Buffer.alloc(1024), length, 0)];
      close(port, 0);
      if (steps.join() !== '144,159,144,144') throw new Error(`the simulated reader returned ${steps}`);
      return text;
    };
  }
  simulated.reset();
  return simulated;
}

function runTool(args, env = {}, { check = true } = {}) {
  const result = spawnSync(args[0], args.slice(1), { env: { ...process.env, ...env }, encoding: 'utf8' });
  if (check && result.status !== 0) throw new Error(`${args.join(' ')} exited ${result.status}: ${result.stderr}`);
  return result;
}

function kindFields(kindKey) {
  return CARD_FIELDS.kinds.find((k) => k.key === kindKey);
}

const ucs2 = (text) => Buffer.from(text, 'utf16le');

/** A text block of a kind: spaces but the kind's type letter and the given fields. */
function buildTextBlock(kindKey, values) {
  const block = ucs2(' '.repeat(128));
  const letter = { 'residence-permit': 'J', 'permanent-residence': 'I', 'permanent-residence-v2': 'Y' }[kindKey];
  if (letter) ucs2(letter).copy(block, 248);
  for (const [key, text] of Object.entries(values)) {
    const field = kindFields(kindKey).fields.find((f) => f.key === key);
    const raw = ucs2(text);
    if (raw.length > field.text_size) throw new Error(`${key} too long`);
    raw.copy(block, field.text_offset);
  }
  return block;
}

/** A decoded record of the kind with the given field texts, the rest zero. */
function recordOf(kindKey, values) {
  const kind = kindFields(kindKey);
  const record = Buffer.alloc(CARD_FIELDS.record_size);
  record.writeInt32LE(kind.kind, 0);
  for (const [key, text] of Object.entries(values)) {
    const field = kind.fields.find((f) => f.key === key && f.record_size);
    const raw = ucs2(text);
    if (raw.length > field.record_size) throw new Error(`${key} too long`);
    raw.copy(record, field.record_offset);
  }
  return record;
}

/** `code` in a fresh node, with VELK_LIBRARY and LD_LIBRARY_PATH as given. */
function runNode(code, env = {}) {
  const base = { ...process.env };
  delete base.VELK_LIBRARY;
  delete base.LD_LIBRARY_PATH;
  return execFileSync(process.execPath, ['-e', code], {
    env: { ...base, ...env }, encoding: 'utf8', cwd: path.resolve(__dirname, '..'),
  }).trim();
}

/** Where the binding's JSON goes for the schema tests, when the suite is asked for it. */
function saveJson(name, object) {
  const folder = process.env.VELK_JSON_OUT;
  if (!folder) return;
  fs.mkdirSync(folder, { recursive: true });
  fs.writeFileSync(path.join(folder, `node-${name}.json`), `${JSON.stringify(object, null, 2)}\n`);
}

module.exports = {
  BUILD_DIR, BIN_DIR, LIBRARY_FILE, MOXSIM_FILE, VELK_READ, VELK_DECODE, READER_SPY, SAMPLE_CARDS,
  CARD_FIELDS, CHECK_TABLE, CHECK_TABLE_FILE, Fn, sim, runTool, buildTextBlock, recordOf, runNode, saveJson,
};
