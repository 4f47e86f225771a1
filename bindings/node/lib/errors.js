'use strict';
// Status values, their meanings (the card core's) and the errors.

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

// What a status means is the card core's word (velk_card_status_text), the
// text the tools and velk-serve print. The first core loaded answers for
// every error after it: each core has the same one table.
let coreStatusText = null;

function useCoreStatusText(fn) {
  if (coreStatusText === null) coreStatusText = fn;
}

/**
 * The meaning of a status value in the words of the tools; "reader status"
 * if unknown. The text is the card core's: with no library loaded yet, this
 * loads the default library (and throws LibraryLoadError if it cannot).
 */
function statusText(status) {
  if (coreStatusText === null) require('./library').defaultLibrary();
  return coreStatusText(status);
}

/** A call into the library or the reader failed; reads as the tools print it. */
class VelkError extends Error {
  constructor(status, step) {
    // An error the application makes before any library is loaded names only
    // its status: an error does not load a library to word itself.
    const meaning = coreStatusText === null ? null : coreStatusText(status);
    super(meaning === null ? `${step} failed: status ${status}` : `${step} failed: status ${status} (${meaning})`);
    this.name = 'VelkError';
    this.status = status;
    this.meaning = meaning ?? `status ${status}`;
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
  ERR_DECODER_MISSING, ERR_DECODER_FAILED, NO_CARD, NO_CARD_TO_SELECT,
  statusText, useCoreStatusText, VelkError, LibraryLoadError,
};
