'use strict';
// CardReader against the simulated reader: the sample cards read as
// velk-read prints and writes them, the reader's failures, waiting for a
// card without blocking the event loop.

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const koffi = require('koffi');
const velk = require('..');
const { BIN_DIR, Fn, LIBRARY_FILE, READER_SPY, SAMPLE_CARDS, VELK_READ, runNode, runTool, saveJson, sim } = require('./helpers');

const stem = (file) => path.basename(file, '.card');
const DAYS = ['2000-01-01', '2026-03-01', '2026-03-02', '2026-12-23', '2040-01-01'];

function readCard(options) {
  const reader = new velk.CardReader();
  try {
    assert.ok(reader.findCard());
    return reader.read(options);
  } finally {
    reader.close();
  }
}

test('every sample card reads as velk-read prints and writes it', async (t) => {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'velk-node-'));
  t.after(() => fs.rmSync(folder, { recursive: true, force: true }));
  for (const file of SAMPLE_CARDS) {
    await t.test(stem(file), () => {
      sim().loadCardFile(file);
      const card = readCard({ fingerprint: true });
      const photo = path.join(folder, `${stem(file)}.bmp`);
      const prints = path.join(folder, `${stem(file)}.fp`);
      for (const today of DAYS) {
        const args = [VELK_READ, '--json', '--today', today, '--mode', '1', '--photo', photo, '--fingerprint', prints];
        const printed = runTool(args, { MOXSIM_CARD: file }).stdout;
        assert.equal(`${JSON.stringify(card.toJSON(today), null, 2)}\n`, printed, today);
        assert.equal(`${JSON.stringify(card.toJSON(new Date(`${today}T12:00:00`)), null, 2)}\n`, printed);
      }
      saveJson(`sample-${stem(file)}`, card.toJSON('2026-12-23'));
      assert.equal(card.kindKey, stem(file));
      assert.deepEqual(card.photo, fs.readFileSync(photo));
      assert.equal(card.photo.length, velk.PHOTO_BMP_SIZE);
      assert.equal(card.photo.subarray(0, 2).toString('latin1'), 'BM');
      assert.ok(card.fingerprint.length > 0);
      assert.deepEqual(card.fingerprint, fs.readFileSync(prints));
      assert.equal(readCard().fingerprint, null, 'no fingerprint data without asking');
    });
  }
});

test('a card taken away is no card, and reading then fails', () => {
  const s = sim();
  const reader = new velk.CardReader(1001);
  try {
    s.setCardPresent(0);
    assert.equal(reader.findCard(), false);
    assert.throws(() => reader.read(), { name: 'VelkError', step: 'reading the card', status: 65 });
  } finally {
    reader.close();
  }
});

test('reader failures name the step and the status', async (t) => {
  const cases = [
    ['open', Fn.OPEN_PORT, 3, (r) => r, 'opening port 1001'],
    ['find', Fn.START_FIND_ID_CARD, 2, (r) => r.findCard(), 'finding the card'],
    ['close', Fn.CLOSE_PORT, 2, (r) => r.close(), 'closing the port'],
  ];
  for (const [name, fn, status, act, step] of cases) {
    await t.test(name, () => {
      const s = sim();
      s.forceStatus(fn, status);
      let reader = null;
      assert.throws(() => { reader = new velk.CardReader(1001); act(reader); }, { name: 'VelkError', status, step });
      if (reader !== null) reader.close();
      s.reset();
    });
  }
});

// Status values of each part that defines them: the simulated reader's,
// VelkDecompose's, the card core's; and values nobody defines.
const READER_STATUSES = [1, 2, 3, 4, 5, 6, 65, 128, 129, 4099];
const LIBRARY_STATUSES = [159, 161, 162, 163, 164, 165, 166];
const CORE_STATUSES = [180, 181, 182, 183, 184, 185, 186, 187];

test('a status\'s meaning is the card core\'s, and the message velk-read\'s', async (t) => {
  const core = koffi.load(path.join(BIN_DIR, 'libVelkCard.so.1'));
  const coreText = core.func('const char *velk_card_status_text(int32_t status)');
  for (const status of [...READER_STATUSES, ...LIBRARY_STATUSES, ...CORE_STATUSES, 0, 7, 130, 999, -1]) {
    await t.test(String(status), () => {
      sim().forceStatus(Fn.READ_BASE_MSG, status);
      let error = null;
      try { readCard(); } catch (caught) { error = caught; }
      assert.equal(error.meaning, coreText(status));
      assert.equal(velk.statusText(status), coreText(status));
      const printed = runTool([VELK_READ], { LD_PRELOAD: READER_SPY, VELK_SPY_FORCE: `read=${status}` }, { check: false });
      assert.equal(printed.status, 5, printed.stderr);
      assert.equal(`velk-read: ${error.message}`, printed.stderr.trim());
    });
  }
  sim();
  assert.equal(velk.statusText(velk.OK), 'success');
});

test('an error made before any library is loaded names only its status', () => {
  const printed = runNode(`
    const velk = require('.');
    const error = new velk.VelkError(165, 'reading the card');
    console.log(JSON.stringify([error.message, error.meaning, velk.statusText(165)]));
  `, { VELK_LIBRARY: LIBRARY_FILE });
  assert.deepEqual(JSON.parse(printed), ['reading the card failed: status 165', 'status 165',
    'photo decoder library or its unpack not found']);
});

test('closed readers refuse calls; close and dispose are idempotent', () => {
  sim();
  const reader = new velk.CardReader();
  assert.equal(reader.closed, false);
  reader[Symbol.dispose]();
  assert.equal(reader.closed, true);
  reader.close();
  for (const call of [() => reader.findCard(), () => reader.read(), () => reader.samId(), () => reader.baudRate()]) {
    assert.throws(call, /the reader is closed/);
  }
  // The port was given back: it opens again.
  new velk.CardReader().close();
});

test('ports and options of the wrong type are refused before the reader sees them', async (t) => {
  const s = sim();
  const cases = [
    ['port text', () => new velk.CardReader('1001'), TypeError],
    ['port fraction', () => new velk.CardReader(1.5), TypeError],
    ['port beyond 32 bits', () => new velk.CardReader(2 ** 32 + 1001), RangeError],
    ['fingerprint not boolean', () => readCard({ fingerprint: 1 }), TypeError],
  ];
  for (const [name, call, error] of cases) await t.test(name, () => assert.throws(call, error));
  assert.equal(s.callCount(Fn.OPEN_PORT), 1, 'only readCard opened the port');
});

test('security module and baud rate', () => {
  sim();
  const reader = new velk.CardReader();
  try {
    assert.match(reader.samId(), /^[\x20-\x7e]+$/);
    assert.equal(reader.baudRate(), 115200);
    reader.setBaudRate(9600);
    assert.equal(reader.baudRate(), 9600);
    assert.throws(() => reader.setBaudRate(1234), { name: 'VelkError', status: 4, step: 'setting the baud rate to 1234' });
    assert.throws(() => reader.setBaudRate(-1), RangeError);
    reader.samStatus();
    reader.resetSam();
  } finally {
    reader.close();
  }
});

test('waitForCard keeps the event loop running and finds a card put down later', async () => {
  const s = sim();
  s.setCardPresent(0);
  const reader = new velk.CardReader();
  try {
    let ticks = 0;
    const ticker = setInterval(() => { ticks += 1; }, 5);
    setTimeout(() => s.setCardPresent(1), 150);
    const started = Date.now();
    const found = await reader.waitForCard(5000, { intervalMs: 20 });
    clearInterval(ticker);
    assert.equal(found, true);
    assert.ok(ticks >= 5, `the loop ran ${ticks} times while waiting`);
    assert.ok(Date.now() - started < 5000);
    assert.equal(reader.read().kindKey, 'resident-id');
  } finally {
    reader.close();
  }
});

test('waitForCard gives false when no card comes, and refuses bad times', async () => {
  const s = sim();
  s.setCardPresent(0);
  const reader = new velk.CardReader();
  try {
    assert.equal(await reader.waitForCard(60, { intervalMs: 20 }), false);
    assert.ok(s.callCount(Fn.START_FIND_ID_CARD) >= 2, 'it looked more than once');
    assert.equal(await reader.waitForCard(0), false);
    await assert.rejects(reader.waitForCard(-1), RangeError);
    await assert.rejects(reader.waitForCard(10, { intervalMs: 0 }), RangeError);
    s.forceStatus(Fn.START_FIND_ID_CARD, 2);
    await assert.rejects(reader.waitForCard(100), { name: 'VelkError', step: 'finding the card', status: 2 });
  } finally {
    reader.close();
    s.reset();
  }
});

test('decoding the raw block gives the card read', () => {
  const s = sim();
  s.loadCardFile(SAMPLE_CARDS.find((f) => stem(f) === 'permanent-residence-v2'));
  const card = readCard();
  const decoded = velk.decode(s.rawTextBlock());
  assert.deepEqual([decoded.kind, decoded.fields, decoded.record], [card.kind, card.fields, card.record]);
  assert.equal(decoded.photo.length, 0);
  assert.equal(decoded.fingerprint, null);
});
