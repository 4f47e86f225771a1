'use strict';
// Status values, their meanings in the tools' words, and the errors.

const OK = 144;
const CARD_FOUND = 159;
const ERR_ARGUMENT = 161;
const ERR_GENDER = 162;
const ERR_NATION = 163;
const ERR_PREVIOUS_NUMBER = 164;
const ERR_DECODER_MISSING = 165;
const ERR_DECODER_FAILED = 166;
const NO_CARD = 128;
const NO_CARD_TO_SELECT = 129;

// The texts velk-read and velk-decode print beside a status; the suite
// holds this table against their output.
const STATUS_TEXTS = new Map([
  [OK, 'success'],
  [CARD_FOUND, 'card found'],
  [ERR_ARGUMENT, 'null argument or read mode not 0 or 1'],
  [ERR_GENDER, 'gender code not "0" to "3" or "9"'],
  [ERR_NATION, 'nation code not "01" to "56"'],
  [ERR_PREVIOUS_NUMBER, 'previous card number cannot be rebuilt'],
  [ERR_DECODER_MISSING, 'photo decoder library or its unpack not found'],
  [ERR_DECODER_FAILED, 'photo decoder failed'],
  [1, 'port number not served by the reader'],
  [2, 'port not open'],
  [3, 'port already open'],
  [4, 'baud rate not supported'],
  [5, 'reader given a null buffer'],
  [6, 'simulated card file unusable'],
  [65, 'no card selected'],
  [NO_CARD, 'no card on the reader'],
  [NO_CARD_TO_SELECT, 'no card found to select'],
  [4099, 'no reader answers (unplugged?)'],
]);

/** The meaning of a status value in the words of the tools; "reader status" if unknown. */
function statusText(status) {
  return STATUS_TEXTS.get(status) ?? 'reader status';
}

/** A call into the library or the reader failed; reads as the tools print it. */
class VelkError extends Error {
  constructor(status, step) {
    const meaning = statusText(status);
    super(`${step} failed: status ${status} (${meaning})`);
    this.name = 'VelkError';
    this.status = status;
    this.meaning = meaning;
    this.step = step;
  }
}

/** The library could not be loaded; the message names every place tried. */
class LibraryLoadError extends Error {
  constructor(message, tried) {
    super(message);
    this.name = 'LibraryLoadError';
    this.tried = Object.freeze([...tried]);
  }
}

module.exports = {
  OK, CARD_FOUND, ERR_ARGUMENT, ERR_GENDER, ERR_NATION, ERR_PREVIOUS_NUMBER,
  ERR_DECODER_MISSING, ERR_DECODER_FAILED, NO_CARD, NO_CARD_TO_SELECT, STATUS_TEXTS,
  statusText, VelkError, LibraryLoadError,
};
