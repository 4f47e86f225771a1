'use strict';
// The card core through the binding: masking and cut-down answers against
// the shared table (tests/data/card_masks.json) and velk-read, labels in
// both languages, the verdict, and the core found beside the library.

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const velk = require('..');
const { BIN_DIR, CHECK_TABLE, CHECK_TABLE_FILE, LIBRARY_FILE, MOXSIM_FILE, SAMPLE_CARDS, VELK_READ, runTool, sim } = require('./helpers');

const MASKS = JSON.parse(fs.readFileSync(path.join(path.dirname(CHECK_TABLE_FILE), 'card_masks.json'), 'utf8'));
const TODAY = '2026-12-23';
const cardFile = (name) => SAMPLE_CARDS.find((f) => path.basename(f) === `${name}.card`);

function readSample(name) {
  sim().loadCardFile(cardFile(name));
  const reader = new velk.CardReader();
  try {
    assert.ok(reader.findCard());
    return reader.read();
  } finally {
    reader.close();
  }
}

test('masked values of the shared table', async (t) => {
  for (const value of MASKS.values) {
    await t.test(`${value.style} ${value.value}`, () => assert.equal(velk.maskText(value.value, value.style), value.masked));
  }
  assert.throws(() => velk.maskText('王芳', 'surname'), RangeError);
  assert.throws(() => velk.maskText(42, 'name'), TypeError);
});

test('masked fields of each sample card', async (t) => {
  for (const [name, fields] of Object.entries(MASKS.cards)) {
    await t.test(name, () => {
      const masked = readSample(name).toJSON(TODAY, { items: MASKS.items, mask: true });
      assert.deepEqual(masked.fields, fields);
      assert.deepEqual(Object.keys(masked).sort(), ['fields', 'kind', 'kind_key', 'kind_name', 'status', 'status_text', 'today']);
    });
  }
});

test('answers that would give away what they leave out, as velk-read gives them', async (t) => {
  for (const c of MASKS.answers) {
    await t.test(c.name, () => {
      const card = readSample(c.card);
      const answer = card.toJSON(TODAY, { items: c.items, mask: c.mask });
      const whole = card.toJSON(TODAY);
      if (c.fields) assert.deepEqual(answer.fields, c.fields);
      if (c.dates) assert.deepEqual(answer.dates, c.dates);
      assert.deepEqual(Object.fromEntries(Object.entries(answer.checks).map(([k, v]) => [k, v.code])), c.checks);
      for (const [key, found] of Object.entries(answer.checks)) {
        assert.equal(found.result, whole.checks[key].result, key);
        if (found.code === 'withheld') assert.deepEqual(found.params, {}, key);
        else assert.deepEqual(found, whole.checks[key], key);
      }
      const args = [VELK_READ, '--json', '--today', TODAY, '--fields', c.items.join(','), ...(c.mask ? ['--mask'] : [])];
      assert.equal(`${JSON.stringify(answer, null, 2)}\n`, runTool(args, { MOXSIM_CARD: cardFile(c.card) }).stdout);
    });
  }
});

test('an unknown item is refused with what is wrong', () => {
  const card = velk.Card.fromFields(velk.CardKind.RESIDENT_ID, { name: '王芳' });
  assert.throws(() => card.toJSON(TODAY, { items: ['nmae'] }), (e) => e instanceof RangeError && e.message.includes('nmae'));
  assert.throws(() => card.toJSON(TODAY, { items: 'name' }), TypeError);
});

test('a table card with a field its kind has not, or a text too long, is refused', () => {
  assert.throws(() => velk.Card.fromFields(velk.CardKind.RESIDENT_ID, { pass_number: 'H12345678' }), RangeError);
  assert.throws(() => velk.Card.fromFields(velk.CardKind.RESIDENT_ID, { name: '长'.repeat(16) }), RangeError);
});

test('labels of every field and kind in both languages', () => {
  for (const kind of Object.values(velk.CardKind)) {
    const card = velk.Card.fromFields(kind, {});
    for (const key of Object.keys(card.fields)) {
      assert.ok(card.label(key) && card.label(key, 'en'), `${kind} ${key}`);
    }
    assert.equal(card.kindLabel('en'), card.kindName);
    assert.notEqual(card.kindLabel(), card.kindName);
  }
  const card = velk.Card.fromFields(velk.CardKind.RESIDENT_ID, {});
  assert.deepEqual([card.label('id_number'), card.label('id_number', 'en')], ['公民身份号码', 'Identity number']);
  assert.throws(() => card.label('no_such_field'), RangeError);
  assert.throws(() => card.label('name', 'fr'), RangeError);
});

test('the verdict of the first shared case on days around its validity', () => {
  const c = CHECK_TABLE.cases[0];
  assert.equal(c.name, 'resident id, every check passes');
  const card = velk.Card.fromFields(velk.CardKind.RESIDENT_ID, c.fields);
  assert.deepEqual(['2026-12-23', '2040-01-01', '2010-01-01'].map((day) => card.verdict(day)),
    ['valid', 'expired', 'not_yet_valid']);
});

test('the card core comes from beside the library', () => {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'velk-node-core-'));
  try {
    const library = path.join(folder, path.basename(LIBRARY_FILE));
    fs.copyFileSync(LIBRARY_FILE, library);
    fs.copyFileSync(MOXSIM_FILE, path.join(folder, path.basename(MOXSIM_FILE)));
    const core = path.join(folder, 'libVelkCard.so.1');
    assert.throws(() => new velk.Library(library), (e) => e instanceof velk.LibraryLoadError &&
      e.message.startsWith(`cannot load the card core libVelkCard.so.1 for ${library} from ${core}: `) && e.tried[0] === core);
    fs.copyFileSync(path.join(BIN_DIR, 'libVelkCard.so.1'), core);
    assert.equal(new velk.Library(library).card.path, core);
  } finally {
    fs.rmSync(folder, { recursive: true, force: true });
  }
});

// The guide's table of shapes ("One shape in every language"): every member
// it names for Node.js is there, a getter where the card holds the value, a
// method where it depends on a day.
test('the guide\'s table of shapes holds for this binding', () => {
  const guides = process.env.VELK_GUIDES ?? path.resolve(__dirname, '..', '..', '..', 'docs');
  const text = fs.readFileSync(path.join(guides, 'en', 'integrator.md'), 'utf8');
  let section = text.slice(text.indexOf('{#shapes}'));
  section = section.slice(0, section.indexOf('\n#'));
  const rows = section.split('\n').filter((line) => line.startsWith('|') && !/^[|-]+$/.test(line))
    .map((line) => line.replace(/^\||\|$/g, '').split('|').map((cell) => cell.trim()));
  const column = rows[0].indexOf('Node.js');
  const card = velk.Card.fromFields(velk.CardKind.RESIDENT_ID, { valid_until: '长期' });
  const named = new Set();
  for (const row of rows.slice(1)) {
    for (const [, code] of row[column].matchAll(/`([^`]*)`/g)) {
      for (const [, name, call] of code.matchAll(/\bcard\.(\w+)(\()?/g)) {
        named.add(name);
        assert.ok(name in card, name);
        const isMethod = typeof Object.getOwnPropertyDescriptor(velk.Card.prototype, name)?.value === 'function';
        assert.equal(isMethod, Boolean(call), `${name}: the table and the binding disagree`);
        if (['validity', 'checks', 'verdict', 'toJSON'].includes(name)) card[name](TODAY);
      }
      for (const [, fn] of code.matchAll(/^(\w+)\(/g)) assert.equal(typeof velk[fn], 'function', fn);
    }
  }
  for (const name of ['validity', 'checks', 'verdict', 'label', 'fields', 'dates', 'longTerm']) assert.ok(named.has(name), name);
});

test('one card asked again and again answers each question as a fresh card does', () => {
  const c = CHECK_TABLE.cases[0];
  const card = velk.Card.fromFields(velk.CardKind.RESIDENT_ID, c.fields);
  const fresh = () => velk.Card.fromFields(velk.CardKind.RESIDENT_ID, c.fields);
  const questions = [
    ['2026-12-23', {}], ['2040-01-01', {}], ['2026-12-23', { items: ['name', 'checks'] }],
    ['2026-12-23', { items: ['name', 'checks'], mask: true }], ['2026-12-23', {}], ['2040-01-01', {}],
  ];
  for (const [day, options] of questions) {
    const checks = card.checks(day);
    assert.deepEqual(checks, fresh().checks(day), day);
    checks.validity.result = 'changed by the caller';
    assert.deepEqual(card.checks(day), fresh().checks(day), day);
    const answer = card.toJSON(day, options);
    assert.deepEqual(answer, fresh().toJSON(day, options), `${day} ${JSON.stringify(options)}`);
    answer.kind = 0;
    assert.deepEqual(card.toJSON(day, options), fresh().toJSON(day, options));
  }
  assert.notDeepEqual(card.checks('2026-12-23'), card.checks('2040-01-01'));
});
