'use strict';
// The card core, VelkCard (VelkCard.h): dates, validity, checks, labels,
// masking and the card's JSON, the library the tools and velk-serve call
// too. It ships beside the VelkDecompose library in every package and is
// loaded from the folder that one was loaded from (or by its platform name
// when that one was).

const path = require('node:path');
const koffi = require('koffi');
const { OK, VelkError, LibraryLoadError, useCoreStatusText } = require('./errors');

const CORE_NAME = process.platform === 'win32' ? 'VelkCard.dll' : 'libVelkCard.so.1';
const CALL = process.platform === 'win32' && process.arch === 'ia32' ? '__stdcall ' : '';
const ERR_BUFFER_TOO_SMALL = 180;
const ERR_DAY = 183;

// What the core writes, read out before the next call: JavaScript runs one
// call at a time on a thread, and a worker has its own copy of this module.
// 8192 bytes: the largest size VelkCard.h names (a card's JSON).
const BUFFER = Buffer.allocUnsafe(8192);

const TEXT_OUT = '_Out_ uint8_t *out, size_t outSize, _Out_ size_t *outNeeded';
const PROTOTYPES = [
  'const char *velk_card_version()',
  'const char *velk_card_status_text(int32_t status)',
  'const char *velk_card_kind_name(int32_t kind, int32_t language)',
  'const char *velk_card_field_label(int32_t kind, const char *key, int32_t language)',
  // The small structs of int32_t (VelkCardDate, VelkCardValidity,
  // VelkCardVerdict) as an Int32Array each: no struct to convert.
  'int32_t velk_card_date(const uint8_t *record, int32_t which, int32_t *date)',
  'int32_t velk_card_validity(const uint8_t *record, int32_t today, int32_t *validity)',
  'int32_t velk_card_verdict(const uint8_t *record, int32_t today, int32_t *verdict)',
  `int32_t velk_card_checks_text(const uint8_t *record, int32_t today, ${TEXT_OUT})`,
  `int32_t velk_card_check_items(const char *items, ${TEXT_OUT})`,
  `int32_t velk_card_mask_text(int32_t style, const char *text, ${TEXT_OUT})`,
  'int32_t velk_card_set_field(_Inout_ uint8_t *record, const char *key, const char *text)',
  'int32_t velk_card_json(const uint8_t *record, int32_t status, int32_t today, const char *items, ' +
    `int32_t mask, int32_t format, ${TEXT_OUT})`,
];

/** Where the core is for a VelkDecompose library loaded from `libraryPath`. */
function corePath(libraryPath) {
  const named = path.basename(libraryPath) === libraryPath;
  return named ? CORE_NAME : `${path.dirname(libraryPath)}${path.sep}${CORE_NAME}`;
}

/** The loaded card core: its functions by their names without velk_card_. */
class Core {
  constructor(libraryPath) {
    this.path = corePath(libraryPath);
    const functions = {};
    try {
      const handle = koffi.load(this.path);
      for (const prototype of PROTOTYPES) {
        const name = /velk_card_(\w+)\(/.exec(prototype)[1];
        const [type, rest] = prototype.split(/ (?=\**velk_card_)/);
        functions[name] = handle.func(`${type} ${CALL}${rest}`);
      }
    } catch (error) {
      throw new LibraryLoadError(
        `cannot load the card core ${CORE_NAME} for ${libraryPath} from ${this.path}: ${error.message}. ` +
        'It ships beside the VelkDecompose library in every package; copy it there with the library.', [this.path]);
    }
    this.fn = Object.freeze(functions);
    useCoreStatusText(functions.status_text);
    Object.freeze(this);
  }

  /**
   * What a function writes into a buffer of its caller's, as text (its
   * last byte, a NUL, left out); VelkError with `step` when it fails.
   */
  text(step, fn, args) {
    const needed = [0];
    let out = BUFFER;
    let status = fn(...args, out, out.length, needed);
    if (status === ERR_BUFFER_TOO_SMALL) { // never with the sizes VelkCard.h promises
      out = Buffer.allocUnsafe(needed[0]);
      status = fn(...args, out, needed[0], needed);
    }
    check(status, step);
    return out.toString('utf8', 0, needed[0] - 1);
  }
}

/** A VelkError with `step` unless `status` is success; a day the core refuses is a RangeError. */
function check(status, step) {
  if (status === ERR_DAY) throw new RangeError('today is no real day');
  if (status !== OK) throw new VelkError(status, step);
}

module.exports = { CORE_NAME, Core, check };
