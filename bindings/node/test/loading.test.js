'use strict';
// Finding the library: explicit path, VELK_LIBRARY, the platform name
// through the system's search, and one clear error for each way it fails.

const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const velk = require('..');
const { BIN_DIR, CHECK_TABLE_FILE, LIBRARY_FILE, MOXSIM_FILE, SAMPLE_CARDS, runNode } = require('./helpers');

const READ_ONE_CARD = `
  const velk = require('.');
  try {
    const reader = new velk.CardReader();
    reader.findCard();
    console.log(reader.read().kindKey, velk.defaultLibrary().path);
    reader.close();
  } catch (error) {
    console.log(error.name, error.message);
  }`;
const PERMIT = { MOXSIM_CARD: SAMPLE_CARDS.find((f) => f.endsWith('residence-permit.card')) };

test('the platform name is found through the loader\'s search path', () => {
  assert.equal(runNode(READ_ONE_CARD, { ...PERMIT, LD_LIBRARY_PATH: BIN_DIR }), 'residence-permit libVelkDecompose.so.1');
});

test('VELK_LIBRARY names the file to load', () => {
  assert.equal(runNode(READ_ONE_CARD, { ...PERMIT, VELK_LIBRARY: LIBRARY_FILE }), `residence-permit ${LIBRARY_FILE}`);
});

test('a library nowhere to be found is one error naming what was tried and how to point at one', () => {
  const out = runNode(READ_ONE_CARD, PERMIT);
  const carried = path.join(path.resolve(__dirname, '..'), 'native', `${process.platform}-${process.arch}`, 'libVelkDecompose.so.1');
  assert.ok(out.startsWith("LibraryLoadError cannot load the VelkDecompose library from the package's own library " +
    `and the system's library search; tried ${carried} (the package carries no library for ` +
    `${process.platform}-${process.arch}); libVelkDecompose.so.1 (`), out);
  assert.ok(out.includes('VELK_LIBRARY=/path/to/libVelkDecompose.so.1'), out);
  assert.ok(out.includes("new Library('/path/to/libVelkDecompose.so.1')"), out);
});

test('a missing file is named, from VELK_LIBRARY or the explicit path', async (t) => {
  const missing = path.join(BIN_DIR, 'nowhere', 'libVelkDecompose.so.1');
  await t.test('VELK_LIBRARY', () => {
    const out = runNode(`try { new (require('.').Library)() } catch (e) { console.log(e.name, JSON.stringify(e.tried), e.message) }`,
      { VELK_LIBRARY: missing });
    assert.ok(out.startsWith(`LibraryLoadError ${JSON.stringify([missing])} cannot load the VelkDecompose library from VELK_LIBRARY; tried ${missing} (`), out);
  });
  await t.test('explicit path', () => {
    assert.throws(() => new velk.Library(missing), (error) => error instanceof velk.LibraryLoadError &&
      error.message.includes(`from the path given; tried ${missing} (`) && error.tried[0] === missing);
  });
  await t.test('a path that is no text', () => assert.throws(() => new velk.Library(42), TypeError));
});

test('a library without the functions is refused', () => {
  assert.throws(() => new velk.Library(MOXSIM_FILE), (error) => error instanceof velk.LibraryLoadError &&
    error.message.startsWith(`${MOXSIM_FILE} is not the VelkDecompose library`));
});

test('an explicit library is used, and the default one is loaded once', () => {
  const library = new velk.Library(LIBRARY_FILE);
  assert.equal(library.path, LIBRARY_FILE);
  assert.equal(velk.decode(Buffer.from('1'.repeat(128), 'utf16le'), { library }).ethnicGroup, '满');
  assert.equal(velk.defaultLibrary(), velk.defaultLibrary());
});

// What every binding says for each way loading fails (tests/data/README.md).
// The checks' table names the folder, as the suite may run from a copy of the package.
const LOADING = JSON.parse(require('node:fs').readFileSync(path.join(path.dirname(CHECK_TABLE_FILE),
  'library_loading.json'), 'utf8'));

test('a load that fails names its fix', async (t) => {
  const fs = require('node:fs');
  const os = require('node:os');
  const words = {
    library: path.basename(LIBRARY_FILE), reader: LOADING.reader.linux, stand_ins: LOADING.stand_ins.node,
  };
  const filled = (text) => text.replace(/\{(\w+)\}/g, (_, key) => words[key]);
  for (const testCase of LOADING.cases) {
    await t.test(testCase.name, () => {
      const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'velk-loading-'));
      try {
        // The library alone: no reader library beside it, none on the search path.
        if (testCase.setup === 'library_alone') fs.copyFileSync(LIBRARY_FILE, path.join(folder, words.library));
        const out = runNode(READ_ONE_CARD, { VELK_LIBRARY: path.join(folder, words.library) });
        assert.ok(out.startsWith('LibraryLoadError '), out);
        for (const text of testCase.says) assert.ok(out.includes(filled(text)), `${filled(text)}\nnot in\n${out}`);
        for (const text of testCase.says_not) assert.ok(!out.includes(filled(text)), out);
      } finally {
        fs.rmSync(folder, { recursive: true, force: true });
      }
    });
  }
});
