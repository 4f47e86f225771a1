'use strict';
// A card reader port, open until close().

const { Card } = require('./card');
const { NO_CARD, NO_CARD_TO_SELECT, OK, VelkError } = require('./errors');
const { FINGERPRINT_SIZE, PHOTO_BMP_SIZE, RECORD_SIZE, SAM_ID_SIZE } = require('./layout');
const { defaultLibrary } = require('./library');

/** The usual port of a desktop USB reader; 1 to 16 are serial ports. */
const DEFAULT_PORT = 1001;

function integer(value, what, min, max) {
  if (typeof value !== 'number' || !Number.isInteger(value)) {
    throw new TypeError(`${what} is an integer, not ${typeof value === 'number' ? value : typeof value}`);
  }
  if (value < min || value > max) throw new RangeError(`${what} ${value} does not fit in 32 bits`);
  return value;
}

const int32 = (value, what) => integer(value, what, -(2 ** 31), 2 ** 31 - 1);
const uint32 = (value, what) => integer(value, what, 0, 2 ** 32 - 1);

function check(status, step) {
  if (status !== OK) throw new VelkError(status, step);
}

// A card taken away between the search and the selection is no card
// either: a caller waiting for one simply looks again.
function found(status) {
  if (status === NO_CARD || status === NO_CARD_TO_SELECT) return false;
  check(status, 'finding the card');
  return true;
}

/**
 * The card reader on one port, opened by the constructor and open until
 * close() (or the end of a `using` block). Every failing call throws a
 * VelkError naming the step; calls on a closed reader throw an Error.
 */
class CardReader {
  constructor(port = DEFAULT_PORT, { library } = {}) {
    /** The reader's port number. */
    this.port = int32(port, 'port');
    this._lib = library ?? defaultLibrary();
    this._fn = this._lib.functions;
    this._open = false;
    check(this._fn.VELK_OpenPort(this.port, 0), `opening port ${this.port}`);
    this._open = true;
  }

  /** Whether the port has been closed. */
  get closed() {
    return !this._open;
  }

  /** Closes the port; VelkError (step "closing the port") if the reader refuses. Again: nothing. */
  close() {
    if (!this._open) return;
    this._open = false;
    check(this._fn.VELK_ClosePort(this.port, 0), 'closing the port');
  }

  /** Finds and selects the card on the reader: true, or false when there is none. */
  findCard() {
    return found(this._fn.VELK_FindIDCard(this._port()));
  }

  /**
   * Looks for a card every `intervalMs` until one is found and selected
   * (true) or `timeoutMs` have passed (false). Each look runs on a worker
   * thread, and the pauses are timers: the event loop keeps running.
   */
  async waitForCard(timeoutMs, { intervalMs = 200 } = {}) {
    if (typeof timeoutMs !== 'number' || !(timeoutMs >= 0)) throw new RangeError('timeoutMs must be a number >= 0');
    if (typeof intervalMs !== 'number' || !(intervalMs > 0)) throw new RangeError('intervalMs must be a number > 0');
    const deadline = Date.now() + timeoutMs;
    const findAsync = (port) => new Promise((resolve, reject) => {
      this._fn.VELK_FindIDCard.async(port, (error, status) => (error ? reject(error) : resolve(status)));
    });
    for (;;) {
      if (found(await findAsync(this._port()))) return true;
      const left = deadline - Date.now();
      if (left <= 0) return false;
      await new Promise((resolve) => { setTimeout(resolve, Math.min(intervalMs, left)); });
    }
  }

  /**
   * Reads the selected card: text and photo and, with {fingerprint: true},
   * its fingerprint data (read mode 1). VelkError (step "reading the card")
   * with the reader's status, the decoder's (162-164) or the photo
   * decoder's (165, 166).
   */
  read({ fingerprint = false } = {}) {
    if (typeof fingerprint !== 'boolean') throw new TypeError('fingerprint is true or false');
    const port = this._port();
    const record = Buffer.alloc(RECORD_SIZE);
    const photo = Buffer.alloc(PHOTO_BMP_SIZE);
    const photoLength = new Int32Array(1);
    const prints = fingerprint ? Buffer.alloc(FINGERPRINT_SIZE) : null;
    const printsLength = fingerprint ? new Uint32Array(1) : null;
    check(this._fn.VELK_ReadIDCard(port, record, photo, photoLength, prints, printsLength,
      fingerprint ? 1 : 0), 'reading the card');
    // The reader reports the lengths; never trust them past the buffers.
    const photoBytes = photo.subarray(0, Math.max(0, Math.min(photoLength[0], PHOTO_BMP_SIZE)));
    const printBytes = prints && prints.subarray(0, Math.min(printsLength[0], FINGERPRINT_SIZE));
    return new Card(record, { photo: photoBytes, fingerprint: printBytes, library: this._lib });
  }

  /** The port's baud rate. */
  baudRate() {
    const baud = new Uint32Array(1);
    check(this._fn.VELK_GetCOMBaud(this._port(), baud, 0), 'getting the baud rate');
    return baud[0];
  }

  /** Changes the port's baud rate (the simulated reader takes 9600 to 115200). */
  setBaudRate(baud) {
    uint32(baud, 'baud rate');
    const current = this.baudRate();
    check(this._fn.VELK_SetCOMBaud(this.port, current, baud, 0), `setting the baud rate to ${baud}`);
  }

  /** The identity of the reader's security module (SAM), as text. */
  samId() {
    const buffer = Buffer.alloc(SAM_ID_SIZE);
    check(this._fn.VELK_GetSAMIDToStr(this._port(), buffer, 0), "getting the security module's identity");
    const end = buffer.indexOf(0);
    return buffer.subarray(0, end < 0 ? buffer.length : end).toString('latin1');
  }

  /** Queries the security module; VelkError if it is not in order. */
  samStatus() {
    check(this._fn.VELK_GetSAMStatus(this._port(), 0), 'querying the security module');
  }

  /** Resets the reader's security module. */
  resetSam() {
    check(this._fn.VELK_ResetSAM(this._port(), 0), 'resetting the security module');
  }

  _port() {
    if (!this._open) throw new Error('the reader is closed');
    return this.port;
  }
}

if (typeof Symbol.dispose === 'symbol') {
  /** Closes the port at the end of a `using` block. */
  CardReader.prototype[Symbol.dispose] = function dispose() {
    this.close();
  };
}

module.exports = { CardReader, DEFAULT_PORT };
