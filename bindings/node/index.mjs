// The package as an ES module: the CommonJS one (index.js) under the same
// named exports, so that both forms of import share one loaded library.
import velk from './index.js';

export const {
  Card,
  decode,
  fieldText,
  maskText,
  CardReader,
  DEFAULT_PORT,
  Library,
  defaultLibrary,
  LIBRARY_ENV,
  VelkError,
  LibraryLoadError,
  statusText,
  OK,
  CARD_FOUND,
  NO_CARD,
  ERR_ARGUMENT,
  ERR_GENDER,
  ERR_NATION,
  ERR_PREVIOUS_NUMBER,
  ERR_DECODER_MISSING,
  ERR_DECODER_FAILED,
  CardKind,
  KIND_LAYOUTS,
  TEXT_BLOCK_SIZE,
  RECORD_SIZE,
  PHOTO_BMP_SIZE,
  FINGERPRINT_SIZE,
  CHECKS,
  LONG_TERM,
  LANGUAGES,
} = velk;
export default velk;
