'use strict';
// Where each field of each kind of card lies in the 1072-byte record. The
// record crosses the library boundary byte for byte, so these offsets are
// part of the library's interface; the suite holds them against the layout
// the C++ build writes out (card_fields.json).

const TEXT_BLOCK_SIZE = 256;
const RECORD_SIZE = 1072;
const PHOTO_BMP_SIZE = 38862;
const FINGERPRINT_SIZE = 1024;
const CARD_INFO_SIZE = 8;
const SAM_ID_SIZE = 64;

/** The kind of a card, as the record's first four bytes give it. */
const CardKind = Object.freeze({
  RESIDENT_ID: 1,
  RESIDENCE_PERMIT: 2,
  PERMANENT_RESIDENCE: 3,
  PERMANENT_RESIDENCE_V2: 4,
});

function kind(key, label, offset, size, rows) {
  const fields = Object.freeze(
    rows.map(([fieldKey, fieldOffset, fieldSize]) =>
      Object.freeze({ key: fieldKey, offset: fieldOffset, size: fieldSize })));
  return Object.freeze({ key, label, offset, size, fields });
}

/** Per kind number: key and label as in velk-read --json, sub-record and fields. */
const KIND_LAYOUTS = Object.freeze({
  [CardKind.RESIDENT_ID]: kind('resident-id', 'Resident identity card', 4, 264, [
    ['name', 4, 30], ['gender', 34, 6], ['nation', 40, 8], ['birth_date', 48, 16],
    ['address', 64, 70], ['id_number', 134, 36], ['authority', 170, 30],
    ['valid_from', 200, 16], ['valid_until', 216, 16], ['trailer', 232, 36],
  ]),
  [CardKind.RESIDENCE_PERMIT]: kind('residence-permit', 'Residence permit', 268, 260, [
    ['name', 268, 30], ['gender', 298, 6], ['reserved1', 304, 4], ['birth_date', 308, 16],
    ['address', 324, 70], ['id_number', 394, 36], ['authority', 430, 30],
    ['valid_from', 460, 16], ['valid_until', 476, 16], ['pass_number', 492, 18],
    ['issue_count', 510, 4], ['reserved2', 514, 6], ['card_type', 520, 2],
    ['reserved3', 522, 6],
  ]),
  [CardKind.PERMANENT_RESIDENCE]: kind('permanent-residence', 'Permanent residence card', 528,
    260, [
      ['latin_name', 528, 120], ['gender', 648, 6], ['card_number', 654, 30],
      ['nationality', 684, 6], ['chinese_name', 690, 30], ['valid_from', 720, 16],
      ['valid_until', 736, 16], ['birth_date', 752, 16], ['card_version', 768, 4],
      ['authority_code', 772, 8], ['card_type', 780, 2], ['reserved', 782, 6],
    ]),
  [CardKind.PERMANENT_RESIDENCE_V2]: kind('permanent-residence-v2',
    'Permanent residence card (second layout)', 788, 284, [
      ['name', 788, 30], ['gender', 818, 6], ['field1', 824, 4], ['block1', 828, 86],
      ['card_number', 914, 36], ['field2', 950, 30], ['block2', 980, 48],
      ['field3', 1028, 4], ['field4', 1032, 2], ['code', 1034, 6], ['card_type', 1040, 2],
      ['previous_number', 1042, 30],
    ]),
});

module.exports = {
  TEXT_BLOCK_SIZE, RECORD_SIZE, PHOTO_BMP_SIZE, FINGERPRINT_SIZE, CARD_INFO_SIZE, SAM_ID_SIZE,
  CardKind, KIND_LAYOUTS,
};
