'use strict';
// decode(): the text block's fields, the errors it raises, the shared card
// checks and velk-decode's JSON for the same blocks.

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const velk = require('..');
const { CHECK_TABLE, CHECK_TABLE_FILE, VELK_DECODE, buildTextBlock, recordOf, runTool, saveJson } = require('./helpers');

const ucs2 = (text) => Buffer.from(text, 'utf16le');

test('wrong input is refused before the library sees it', async (t) => {
  const cases = [
    ['a string', 'x'.repeat(256), TypeError],
    ['an array', new Array(256).fill(0), TypeError],
    ['null', null, TypeError],
    ['an ArrayBuffer', new ArrayBuffer(256), TypeError],
    ['255 bytes', Buffer.alloc(255), RangeError],
    ['257 bytes', new Uint8Array(257), RangeError],
    ['empty', Buffer.alloc(0), RangeError],
  ];
  for (const [name, input, error] of cases) {
    await t.test(name, () => assert.throws(() => velk.decode(input), error));
  }
});

test('a block the library refuses is a VelkError with status, meaning and step', async (t) => {
  const cases = [
    ['gender code', buildTextBlock('resident-id', { gender: '5', nation: '01' }), 162, 'gender code not "0" to "3" or "9"'],
    ['nation code', buildTextBlock('resident-id', { gender: '1', nation: '99' }), 163, 'nation code not "01" to "56"'],
    ['previous number', buildTextBlock('permanent-residence-v2', {
      gender: '1', card_number: '912345678ABCDEFGH0', code: 'usa', link: 'XY7',
    }), 164,
      'previous card number cannot be rebuilt'],
  ];
  for (const [name, block, status, meaning] of cases) {
    await t.test(name, () => {
      assert.throws(() => velk.decode(block), (error) => {
        assert.ok(error instanceof velk.VelkError && error instanceof Error);
        assert.deepEqual([error.status, error.meaning, error.step], [status, meaning, 'decoding the text block']);
        assert.equal(error.message, `decoding the text block failed: status ${status} (${meaning})`);
        return true;
      });
    });
  }
});

test('a Uint8Array view into a larger buffer decodes its own 256 bytes', () => {
  const big = new Uint8Array(1000);
  big.set(buildTextBlock('residence-permit', { name: '李娜', gender: '2', id_number: '810000199204180028' }), 100);
  const card = velk.decode(big.subarray(100, 356));
  assert.deepEqual([card.kind, card.name, card.number, card.gender, card.ethnicGroup],
    [velk.CardKind.RESIDENCE_PERMIT, '李娜', '810000199204180028', '女', null]);
});

test('name and number whatever the kind', async (t) => {
  const cases = [
    ['resident-id', { name: '张伟', gender: '1', nation: '01', id_number: '110105199003071239' }, '张伟', '110105199003071239'],
    ['residence-permit', { name: '陈美', gender: '2', id_number: '830000199001010020' }, '陈美', '830000199001010020'],
    ['permanent-residence', { latin_name: 'SMITH', chinese_name: '史密斯', gender: '1', card_number: 'USA310085071216' },
      '史密斯', 'USA310085071216'],
    ['permanent-residence-v2', { name: '约翰逊', gender: '1', card_number: '931840198507120010', link: undefined },
      '约翰逊', '931840198507120010'],
  ];
  for (const [kind, fields, name, number] of cases) {
    await t.test(kind, () => {
      const given = Object.fromEntries(Object.entries(fields).filter(([, v]) => v !== undefined));
      const card = new velk.Card(recordOf(kind, { ...given, gender: '男' }));
      assert.deepEqual([card.kindKey, card.name, card.number], [kind, name, number]);
    });
  }
});

test('field text: fill dropped, cut at U+0000, surrogates as U+FFFD', async (t) => {
  const cases = [
    ['trailing spaces', ucs2('王芳  '), '王芳'],
    ['inner space kept', ucs2('A B '), 'A B'],
    ['cut at U+0000', ucs2('AB\0CD'), 'AB'],
    ['lone surrogate', Buffer.from([0x41, 0, 0x00, 0xd8, 0x42, 0]), 'A\uFFFDB'],
    ['surrogate pair is two units', ucs2('😀'), '\uFFFD\uFFFD'],
    ['odd length ignores the last byte', Buffer.from([0x41, 0, 0x42]), 'A'],
  ];
  for (const [name, raw, text] of cases) await t.test(name, () => assert.equal(velk.fieldText(raw), text));
});

test('dates are ISO text and Dates at 00:00 UTC', () => {
  const card = new velk.Card(recordOf('resident-id', {
    gender: '男', birth_date: '19900307', valid_from: '20150601', valid_until: '长期',
  }));
  assert.deepEqual(card.dates, { birth_date: '1990-03-07', valid_from: '2015-06-01', valid_until: null });
  assert.equal(card.birthDate.toISOString(), '1990-03-07T00:00:00.000Z');
  assert.equal(card.validUntil, null);
  assert.ok(card.longTerm);
  assert.deepEqual(card.validity('2026-12-23'), { state: 'valid', days: null });
  assert.deepEqual(card.validity(new Date(2015, 4, 31)), { state: 'not_yet_valid', days: 1 });
  assert.equal(card.toJSON().today, card.toJSON(new Date()).today, 'today defaults to this computer\'s date');
  // JSON.stringify hands toJSON the property's key, which is no day.
  assert.equal(JSON.parse(JSON.stringify({ card })).card.today, card.toJSON().today);
  assert.throws(() => card.checks('2026-02-30'), RangeError);
  assert.throws(() => card.checks(20261223), TypeError);
});

const CODES = JSON.parse(fs.readFileSync(path.join(path.dirname(CHECK_TABLE_FILE), 'check_codes.json'), 'utf8')).codes;
const KINDS = Object.fromEntries(Object.values(velk.KIND_LAYOUTS).map((layout, i) => [layout.key, i + 1]));
const PARAM_TYPES = { string: 'string', integer: 'number', date: 'string' };

/** The code is one of check_codes.json's, for this check and result, with exactly its params, each of its type. */
function assertCodeAsListed(key, found) {
  const listed = CODES[found.code];
  assert.ok(listed && listed.checks.includes(key) && listed.results.includes(found.result), `${key}: ${found.code}`);
  assert.deepEqual(Object.keys(found.params).sort(), Object.keys(listed.params).sort(), key);
  for (const [name, value] of Object.entries(found.params)) {
    assert.equal(typeof value, PARAM_TYPES[listed.params[name].type], `${key}.${name}`);
  }
}

test('the binding runs every check of the shared table', () => {
  assert.deepEqual([...velk.CHECKS], CHECK_TABLE.checks);
});

test('shared check cases', async (t) => {
  for (const c of CHECK_TABLE.cases) {
    await t.test(c.name, () => {
      const card = velk.Card.fromFields(KINDS[c.kind], c.fields);
      const checks = card.checks(c.today);
      assert.deepEqual(Object.keys(checks), CHECK_TABLE.checks);
      for (const [key, found] of Object.entries(checks)) assertCodeAsListed(key, found);
      for (const [key, expected] of Object.entries(c.expect)) {
        assert.equal(checks[key].result, expected.result, `${key}: ${checks[key].reason}`);
        assert.deepEqual([checks[key].code, checks[key].params], [expected.code, expected.params], key);
        for (const text of expected.reason_contains ?? []) assert.ok(checks[key].reason.includes(text), `${key}: ${checks[key].reason}`);
      }
      const json = card.toJSON(c.today);
      if (c.validity) {
        assert.deepEqual(json.validity, c.validity);
        const days = Object.entries(c.validity).find(([k]) => k.startsWith('days'));
        assert.deepEqual(card.validity(c.today), { state: c.validity.state, days: days ? days[1] : null });
      }
      if (c.dates) assert.deepEqual(json.dates, c.dates);
    });
  }
});

const GENDER_CODES = { 未知: '0', 男: '1', 女: '2', 未说明: '9' };
const NATION_CODES = { 汉: '01' };

test('shared cases as text blocks give velk-decode\'s JSON to the character', async (t) => {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'velk-node-'));
  t.after(() => fs.rmSync(folder, { recursive: true, force: true }));
  // The second layout's previous number is rebuilt, so no block gives its cases.
  const cases = CHECK_TABLE.cases.filter((c) => c.kind !== 'permanent-residence-v2');
  for (const [index, c] of cases.entries()) {
    await t.test(c.name, () => {
      const codes = { ...c.fields, gender: GENDER_CODES[c.fields.gender] };
      if ('nation' in codes) codes.nation = NATION_CODES[codes.nation];
      const block = buildTextBlock(c.kind, codes);
      const file = path.join(folder, `block-${index}.bin`);
      fs.writeFileSync(file, block);
      const printed = runTool([VELK_DECODE, '--json', '--today', c.today, file]).stdout;
      const card = velk.decode(block);
      assert.equal(`${JSON.stringify(card.toJSON(c.today), null, 2)}\n`, printed);
      saveJson(`check-case-${index}`, card.toJSON(c.today));
    });
  }
});
