'use strict';
// The decoded card: its kind, its fields as text, and what the card core
// makes of it: dates, validity, checks, labels, masking and JSON.

const { check } = require('./core');
const { OK, VelkError } = require('./errors');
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

/** Every check's key, in the order the tools list them (the core's order). */
const CHECKS = Object.freeze(['number_check', 'previous_number_check', 'birth_date', 'gender',
  'region', 'validity']);
/** The end date of a resident identity card that never expires, as the card writes it. */
const LONG_TERM = '长期';
/** The languages of labels and names, by the core's numbers. */
const LANGUAGES = Object.freeze({ en: 0, 'zh-CN': 1 });
// The core's numbers of validity states, verdicts, dates and mask styles.
const VALIDITY_STATES = ['unknown', 'valid', 'expired', 'not_yet_valid'];
const VERDICTS = ['valid', 'expired', 'not_yet_valid', 'checks_failed', 'unknown'];
const DATE_KEYS = ['birth_date', 'valid_from', 'valid_until'];
const DATE_DAY = 0;
const DATE_LONG_TERM = 1;
const MASK_STYLES = Object.freeze({ number: 0, name: 1, address: 2 });
const JSON_COMPACT = 0;

function languageNumber(language) {
  const number = LANGUAGES[language];
  if (typeof number !== 'number') {
    throw new RangeError(`no labels in ${JSON.stringify(language)}: ${Object.keys(LANGUAGES).join(', ')}`);
  }
  return number;
}

/**
 * The day of a Date (its local calendar date) or of "YYYY-MM-DD" text, as
 * the core takes it: YYYYMMDD. The core refuses a day that is none.
 */
function dayNumber(today) {
  if (today === undefined || today === null || today === '') today = new Date();
  if (today instanceof Date) {
    if (Number.isNaN(today.getTime())) throw new RangeError('today is an invalid Date');
    return today.getFullYear() * 10000 + (today.getMonth() + 1) * 100 + today.getDate();
  }
  if (typeof today === 'string') {
    const match = /^(\d{4})-(\d{2})-(\d{2})$/.exec(today);
    if (!match) throw new RangeError(`today '${today}' is no date YYYY-MM-DD`);
    return Number(match[1] + match[2] + match[3]);
  }
  throw new TypeError(`today is a Date or "YYYY-MM-DD" text, not ${typeof today}`);
}

// A date as VelkCardDate holds it: state, year, month, day.
function isoOf([state, year, month, day]) {
  if (state !== DATE_DAY) return null;
  const two = (n) => String(n).padStart(2, '0');
  return `${String(year).padStart(4, '0')}-${two(month)}-${two(day)}`;
}

function utcDate([state, year, month, day]) {
  return state === DATE_DAY ? new Date(Date.UTC(year, month - 1, day)) : null;
}

/**
 * The checks from velk_card_checks_text's parts: key, result, code, reason,
 * then name, type and value of each param up to an empty name.
 */
function checksOf(parts) {
  const checks = {};
  for (let at = 0; at + 4 <= parts.length;) {
    const [key, result, code, reason] = parts.slice(at, at + 4);
    const params = {};
    for (at += 4; at < parts.length && parts[at] !== ''; at += 3) {
      params[parts[at]] = parts[at + 1] === 'i' ? Number(parts[at + 2]) : parts[at + 2];
    }
    at += 1;
    checks[key] = { result, reason, code, params };
  }
  return checks;
}

/** Items as the core's list; RangeError naming what is wrong with it. */
function itemList(core, items) {
  if (!Array.isArray(items)) throw new TypeError('items is an array of item names');
  const listed = items.join(',');
  const problem = Buffer.alloc(256);
  const needed = [0];
  if (core.fn.check_items(listed, problem, problem.length, needed) !== OK) {
    throw new RangeError(`items ${JSON.stringify(items)}: ${problem.toString('utf8', 0, Math.max(0, needed[0] - 1))}`);
  }
  return listed;
}

/** One card as the library decoded it. */
class Card {
  /**
   * A card from a 1072-byte record that the library decoded successfully.
   * RangeError for a record of another length or of no known kind.
   */
  constructor(record, { photo = Buffer.alloc(0), fingerprint = null, library } = {}) {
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
    // The library whose card core answers for the card, the card's dates
    // once asked for (they never change), and the core's last text of its
    // checks and of its JSON with what they were asked for: the same
    // question again gets the same answer, parsed afresh, without the core
    // judging the card again. Not part of its JSON.
    Object.defineProperty(this, '_library', { value: library ?? null });
    Object.defineProperty(this, '_found', { value: { dates: null, checks: null, json: null } });
    Object.freeze(this);
  }

  /**
   * A card of `kind` whose record holds the texts `fields` (by key) and
   * nothing else, as the shared tables of cases give cards. RangeError for
   * a key the kind has not or a text that does not fit.
   */
  static fromFields(kind, fields, { library } = {}) {
    const lib = library ?? defaultLibrary();
    const record = Buffer.alloc(RECORD_SIZE);
    record.writeInt32LE(kind, 0);
    for (const [key, text] of Object.entries(fields)) {
      const status = lib.card.fn.set_field(record, key, text);
      if (status !== OK) throw new RangeError(`a card of kind ${kind} has no field '${key}' that holds '${text}' (status ${status})`);
    }
    return new Card(record, { library: lib });
  }

  get _core() {
    return (this._library ?? defaultLibrary()).card;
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

  /** The label of the field `key` in `language` ("zh-CN" or "en"); RangeError if the kind has no such field. */
  label(key, language = 'zh-CN') {
    const label = this._core.fn.field_label(this.kind, key, languageNumber(language));
    if (label === null) throw new RangeError(`a card of kind ${this.kindKey} has no field '${key}'`);
    return label;
  }

  /** The kind's name in `language` ("zh-CN" or "en"): "居民身份证", "Resident identity card", ... */
  kindLabel(language = 'zh-CN') {
    return this._core.fn.kind_name(this.kind, languageNumber(language));
  }

  _date(which) {
    if (this._found.dates === null) {
      const core = this._core;
      this._found.dates = DATE_KEYS.map((key, index) => {
        const date = new Int32Array(4);
        check(core.fn.date(this.record, index, date), "reading the card's dates");
        return date;
      });
    }
    return this._found.dates[which];
  }

  /**
   * birth_date, valid_from and valid_until as "YYYY-MM-DD", as "dates" in
   * velk-read --json: null for long-term and for text that is no date.
   */
  get dates() {
    return Object.fromEntries(DATE_KEYS.map((key, which) => [key, isoOf(this._date(which))]));
  }

  /** Date of birth as a Date at 00:00 UTC; null if the card holds no date for it. */
  get birthDate() {
    return utcDate(this._date(0));
  }

  /** First valid day as a Date at 00:00 UTC; null if the card holds no date for it. */
  get validFrom() {
    return utcDate(this._date(1));
  }

  /** Last valid day as a Date at 00:00 UTC; null for long-term and if the card holds no date. */
  get validUntil() {
    return utcDate(this._date(2));
  }

  /** Whether the card never expires: a resident identity card ending "长期". */
  get longTerm() {
    return this._date(2)[0] === DATE_LONG_TERM;
  }

  /** A struct of `count` int32_t that `fn` fills for the record on `day`. */
  _ints(fn, day, count, step) {
    const values = new Int32Array(count);
    check(fn(this.record, day, values), step);
    return values;
  }

  /**
   * Where `today` (a Date, "YYYY-MM-DD"; default this computer's date) falls
   * in the card's validity: {state, days}, state one of "valid", "expired",
   * "not_yet_valid", "unknown".
   */
  validity(today) {
    const [state, hasDays, days] = this._ints(this._core.fn.validity, dayNumber(today), 3, 'working out the validity');
    return { state: VALIDITY_STATES[state], days: hasDays ? days : null };
  }

  /**
   * The card on `today` in one word: "valid" (and every check holds),
   * "expired", "not_yet_valid", "checks_failed" or "unknown".
   */
  verdict(today) {
    return VERDICTS[this._ints(this._core.fn.verdict, dayNumber(today), 6, 'working out the verdict')[0]];
  }

  /** The tools' advisory checks of the card on `today`, by key in the tools' order. */
  checks(today) {
    const day = dayNumber(today);
    const found = this._found;
    if (found.checks === null || found.checks.day !== day) {
      const core = this._core;
      found.checks = { day, text: core.text('checking the card', core.fn.checks_text, [this.record, day]) };
    }
    return checksOf(found.checks.text.split('\0'));
  }

  /**
   * The card as the JSON object that velk-read --json --today prints (today
   * a Date or "YYYY-MM-DD", by default this computer's date), so that
   * JSON.stringify(card, null, 2) prints what velk-read does. Text not
   * shaped YYYY-MM-DD is the property key JSON.stringify passes, and stands
   * for this computer's date as well. `items` (field keys, "dates",
   * "validity", "checks", "age", "adult") cuts it down to those, as
   * velk-read --fields and velk-serve's policies do; `mask` masks numbers,
   * names, addresses and what would rebuild them, as --mask.
   */
  toJSON(today, { items, mask = false } = {}) {
    const isKey = typeof today === 'string' && !/^\d{4}-\d{2}-\d{2}$/.test(today);
    const core = this._core;
    const listed = items === undefined || items === null ? null : itemList(core, items);
    const day = dayNumber(isKey ? undefined : today);
    const masked = mask ? 1 : 0;
    const found = this._found;
    const last = found.json;
    if (last === null || last.day !== day || last.listed !== listed || last.masked !== masked) {
      const text = core.text("writing the card's JSON", core.fn.json, [this.record, OK, day, listed, masked, JSON_COMPACT]);
      found.json = { day, listed, masked, text };
    }
    return JSON.parse(found.json.text);
  }
}

/**
 * `text` masked as velk-read --mask and velk-serve mask a value of `style`:
 * "number" (first 6 and last 4 characters kept), "name" (the first kept) or
 * "address" (the first 6 kept), one "*" for each character hidden.
 */
function maskText(text, style, { library } = {}) {
  if (typeof text !== 'string') throw new TypeError('maskText masks a string');
  if (!Object.hasOwn(MASK_STYLES, style)) {
    throw new RangeError(`no mask style ${JSON.stringify(style)}: ${Object.keys(MASK_STYLES).join(', ')}`);
  }
  const core = (library ?? defaultLibrary()).card;
  return core.text('masking a text', core.fn.mask_text, [MASK_STYLES[style], text]);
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
  return new Card(record, { library: lib });
}

module.exports = { Card, decode, fieldText, maskText, CHECKS, LONG_TERM, LANGUAGES };
