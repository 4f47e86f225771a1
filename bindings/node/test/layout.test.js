'use strict';
// The binding's record layout is the C++ field table's, field for field.

const test = require('node:test');
const assert = require('node:assert/strict');
const velk = require('..');
const { CARD_FIELDS } = require('./helpers');

test('sizes match the generated layout', () => {
  assert.deepEqual([velk.TEXT_BLOCK_SIZE, velk.RECORD_SIZE, velk.PHOTO_BMP_SIZE, 0],
    [CARD_FIELDS.text_block_size, CARD_FIELDS.record_size, CARD_FIELDS.photo_bmp_size, CARD_FIELDS.kind_offset]);
});

test('every kind and record field matches the generated layout', () => {
  const generated = Object.fromEntries(CARD_FIELDS.kinds.map((k) => [k.kind, {
    key: k.key, label: k.label, offset: k.sub_record_offset, size: k.sub_record_size,
    fields: k.fields.filter((f) => f.record_size !== 0)
      .map((f) => ({ key: f.key, offset: f.record_offset, size: f.record_size })),
  }]));
  assert.deepEqual(JSON.parse(JSON.stringify(velk.KIND_LAYOUTS)), JSON.parse(JSON.stringify(generated)));
});

test('fields tile their sub-record with no gap or overlap', () => {
  for (const layout of Object.values(velk.KIND_LAYOUTS)) {
    let end = layout.offset;
    for (const field of layout.fields) {
      assert.equal(field.offset, end, field.key);
      end += field.size;
    }
    assert.equal(end, layout.offset + layout.size);
  }
});
