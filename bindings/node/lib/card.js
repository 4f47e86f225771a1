'use strict';
// The decoded card: its kind, its fields as text, dates, photo and JSON.

const checks = require('./checks');
const { OK, VelkError, statusText } = require('./errors');
const { KIND_LAYOUTS, RECORD_SIZE, TEXT_BLOCK_SIZE, CardKind } = require('./layout');
const { defaultLibrary } = require('./library');

const SURROGATE = /[\uD800-\uDFFF]/g;
const HAS_SURROGATE = /[\uD800-\uDFFF]/;

/** UCS-2 bytes as text, one character per two bytes, a surrogate value
 * (which UCS-2 text never holds) as U+FFFD. */
function ucs2Text(raw) {
  const text = Buffer.from(raw.buffer, raw.byteOffset, raw.byteLength & ~1).toString('utf16le');
  return HAS_SURROGATE.test(text) ? text.replace(SURROGATE, '\uFFFD') : text;
}

/** A field's text as the tools show it: up to the first U+0000, trailing spaces (the card's fill) dropped. */
function shown(text) {
  const end = text.indexOf('\0');
  const cut = end < 0 ? text : text.slice(0, end);
  let last = cut.length;
  while (last > 0 && cut.charCodeAt(last - 1) === 0x20) last -= 1;
  return last === cut.length ? cut : cut.slice(0, last);
}

/** UCS-2 bytes as the tools show them (ucs2Text, then shown). */
function fieldText(raw) {
  return shown(ucs2Text(raw));
}

// Per kind: each field as a range of characters within the sub-record
// (every field starts at an even offset), so that a record is converted
// once and each field is a slice of it.
const SLICES = Object.fromEntries(Object.entries(KIND_LAYOUTS).map(([kind, layout]) => [kind,
  layout.fields.map((f) => [f.key, (f.offset - layout.offset) / 2, (f.offset - layout.offset + f.size) / 2])]));

function utcDate(day) {
  return day === null ? null : new Date(day.number * 86400000);
}

/** One card as the library decoded it. */
class Card {
  /**
   * A card from a 1072-byte record that the library decoded successfully.
   * RangeError for a record of another length or of no known kind.
   */
  constructor(record, { photo = Buffer.alloc(0), fingerprint = null } = {}) {
    if (!(record instanceof Uint8Array)) throw new TypeError('a card record is a Buffer or Uint8Array');
    if (record.length !== RECORD_SIZE) {
      throw new RangeError(`a card record is ${RECORD_SIZE} bytes, not ${record.length}`);
    }
    const raw = Buffer.from(record); // a copy of its own: the caller's buffer may change
    const kind = raw.readInt32LE(0);
    const layout = KIND_LAYOUTS[kind];
    if (layout === undefined) throw new RangeError(`card record of unknown kind ${kind}`);
    const text = ucs2Text(raw.subarray(layout.offset, layout.offset + layout.size));
    const fields = {};
    for (const [key, first, last] of SLICES[kind]) fields[key] = shown(text.slice(first, last));
    /** The kind: a CardKind value, 1 to 4. */
    this.kind = kind;
    /** The kind's short name, as kind_key in velk-read --json. */
    this.kindKey = layout.key;
    /** The kind's readable name, as kind_name in velk-read --json. */
    this.kindName = layout.label;
    /** Every field of the kind in record order, keyed as in velk-read --json. */
    this.fields = Object.freeze(fields);
    /** The 1072-byte record as the library wrote it. */
    this.record = raw;
    /** The photo, a 102 x 126 24-bit BMP file; empty after decode(). */
    this.photo = photo;
    /** The fingerprint data of a read({fingerprint: true}); null otherwise. */
    this.fingerprint = fingerprint;
    this._dates = checks.cardDates(kind, this.fields);
    Object.freeze(this);
  }

  /** The holder's name: the Chinese name on a permanent residence card of the first layout. */
  get name() {
    return this.fields[this.kind === CardKind.PERMANENT_RESIDENCE ? 'chinese_name' : 'name'];
  }

  /** The identity number of a resident card or permit, the card number of a permanent residence card. */
  get number() {
    return this.fields.id_number ?? this.fields.card_number;
  }

  /** Gender as text: "男", "女", "未知" or "未说明". */
  get gender() {
    return this.fields.gender;
  }

  /** The ethnic group of a resident identity card ("汉", ...); null for other kinds. */
  get ethnicGroup() {
    return this.fields.nation ?? null;
  }

  /**
   * birth_date, valid_from and valid_until as "YYYY-MM-DD", as "dates" in
   * velk-read --json: null for long-term and for text that is no date.
   */
  get dates() {
    const { birth_date: birth, valid_from: from, valid_until: until } = this._dates;
    const iso = (d) => (d.date === null ? null : d.date.iso);
    return { birth_date: iso(birth), valid_from: iso(from), valid_until: iso(until) };
  }

  /** Date of birth as a Date at 00:00 UTC; null if the card holds no date for it. */
  get birthDate() {
    return utcDate(this._dates.birth_date.date);
  }

  /** First valid day as a Date at 00:00 UTC; null if the card holds no date for it. */
  get validFrom() {
    return utcDate(this._dates.valid_from.date);
  }

  /** Last valid day as a Date at 00:00 UTC; null for long-term and if the card holds no date. */
  get validUntil() {
    return utcDate(this._dates.valid_until.date);
  }

  /** Whether the card never expires: a resident identity card ending "长期". */
  get longTerm() {
    return this._dates.valid_until.longTerm;
  }

  /**
   * Where `today` (a Date, "YYYY-MM-DD"; default this computer's date) falls
   * in the card's validity: {state, days}, state one of "valid", "expired",
   * "not_yet_valid", "unknown".
   */
  validity(today) {
    return checks.cardValidity(this.kind, this.fields, checks.dayOf(today));
  }

  /** The tools' advisory checks of the card on `today`, by key in the tools' order. */
  checks(today) {
    return checks.checkCard(this.kind, this.fields, checks.dayOf(today));
  }

  /**
   * The card as the JSON object that velk-read --json --today prints (today
   * a Date or "YYYY-MM-DD", by default this computer's date), so that
   * JSON.stringify(card, null, 2) prints what velk-read does. Text not
   * shaped YYYY-MM-DD is the property key JSON.stringify passes, and stands
   * for this computer's date as well.
   */
  toJSON(today) {
    const isKey = typeof today === 'string' && !/^\d{4}-\d{2}-\d{2}$/.test(today);
    const day = checks.dayOf(isKey ? undefined : today);
    return {
      kind: this.kind,
      kind_key: this.kindKey,
      kind_name: this.kindName,
      status: OK,
      status_text: statusText(OK),
      fields: { ...this.fields },
      today: day.iso,
      dates: this.dates,
      validity: checks.validityJson(checks.cardValidity(this.kind, this.fields, day)),
      checks: checks.checkCard(this.kind, this.fields, day),
    };
  }
}

function textBlock(text) {
  if (!(text instanceof Uint8Array)) {
    const what = text === null ? 'null' : typeof text === 'object' ? text.constructor.name : typeof text;
    throw new TypeError(`a text block is a Buffer or Uint8Array, not ${what}`);
  }
  if (text.length !== TEXT_BLOCK_SIZE) {
    throw new RangeError(`a text block is ${TEXT_BLOCK_SIZE} bytes, not ${text.length}`);
  }
  return text;
}

/**
 * Decodes a 256-byte text block, as the card reader returns it, into a Card.
 * TypeError for anything but a Buffer or Uint8Array, RangeError for another
 * length, VelkError (step "decoding the text block") when the library
 * refuses it: 162 gender code, 163 nation code, 164 previous card number.
 */
function decode(text, { library } = {}) {
  const block = textBlock(text);
  const lib = library ?? defaultLibrary();
  // The library zeroes the whole record before it fills it, so a pooled
  // buffer needs no clearing of its own.
  const record = Buffer.allocUnsafe(RECORD_SIZE);
  const status = lib.functions.cardInfoDecode(block, record);
  if (status !== OK) throw new VelkError(status, 'decoding the text block');
  return new Card(record);
}

module.exports = { Card, decode, fieldText };
