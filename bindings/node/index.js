'use strict';
// Reads Chinese identity cards through the VelkDecompose library.
//
//   const velk = require('velkdecompose');
//   const card = velk.decode(textBlock);          // a text block from elsewhere
//   const reader = new velk.CardReader(1001);     // or the card on the reader
//   if (reader.findCard()) console.log(reader.read().name);
//   reader.close();
//
// The library is found by an explicit path (new Library(path)), the
// environment variable VELK_LIBRARY or its platform name, and loaded once
// per process; the card core beside it (libVelkCard.so.1, VelkCard.dll)
// answers for the card's dates, validity, checks, labels, masking and JSON.

const card = require('./lib/card');
const errors = require('./lib/errors');
const layout = require('./lib/layout');
const library = require('./lib/library');
const reader = require('./lib/reader');

module.exports = {
  Card: card.Card,
  decode: card.decode,
  fieldText: card.fieldText,
  maskText: card.maskText,
  CardReader: reader.CardReader,
  DEFAULT_PORT: reader.DEFAULT_PORT,
  Library: library.Library,
  defaultLibrary: library.defaultLibrary,
  LIBRARY_ENV: library.LIBRARY_ENV,
  VelkError: errors.VelkError,
  LibraryLoadError: errors.LibraryLoadError,
  statusText: errors.statusText,
  OK: errors.OK,
  CARD_FOUND: errors.CARD_FOUND,
  NO_CARD: errors.NO_CARD,
  ERR_ARGUMENT: errors.ERR_ARGUMENT,
  ERR_GENDER: errors.ERR_GENDER,
  ERR_NATION: errors.ERR_NATION,
  ERR_PREVIOUS_NUMBER: errors.ERR_PREVIOUS_NUMBER,
  ERR_DECODER_MISSING: errors.ERR_DECODER_MISSING,
  ERR_DECODER_FAILED: errors.ERR_DECODER_FAILED,
  CardKind: layout.CardKind,
  KIND_LAYOUTS: layout.KIND_LAYOUTS,
  TEXT_BLOCK_SIZE: layout.TEXT_BLOCK_SIZE,
  RECORD_SIZE: layout.RECORD_SIZE,
  PHOTO_BMP_SIZE: layout.PHOTO_BMP_SIZE,
  FINGERPRINT_SIZE: layout.FINGERPRINT_SIZE,
  CHECKS: card.CHECKS,
  LONG_TERM: card.LONG_TERM,
  LANGUAGES: card.LANGUAGES,
};
