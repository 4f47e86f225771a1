'use strict';
// Finding, loading and declaring the VelkDecompose library.

const fs = require('node:fs');
const path = require('node:path');
const koffi = require('koffi');
const { Core } = require('./core');
const { LibraryLoadError } = require('./errors');

/** Environment variable naming the library file to load. */
const LIBRARY_ENV = 'VELK_LIBRARY';

const PLATFORM_NAME = process.platform === 'win32' ? 'VelkDecompose.dll' : 'libVelkDecompose.so.1';
/** The reader vendor's library, which the library imports. */
const READER_NAME = process.platform === 'win32' ? 'moxapi.dll' : 'libmoxapi.so';
// The 32-bit DLL exports standard-call functions; elsewhere there is one
// convention.
const CALL = process.platform === 'win32' && process.arch === 'ia32' ? '__stdcall ' : '';

const PROTOTYPES = [
  'cardInfoDecode(const uint8_t *text, _Out_ uint8_t *record)',
  'VELK_OpenPort(int32_t port, int32_t flag)',
  'VELK_ClosePort(int32_t port, int32_t flag)',
  'VELK_GetCOMBaud(int32_t port, _Out_ uint32_t *baud, int32_t flag)',
  'VELK_SetCOMBaud(int32_t port, uint32_t currentBaud, uint32_t newBaud, int32_t flag)',
  'VELK_ResetSAM(int32_t port, int32_t flag)',
  'VELK_GetSAMStatus(int32_t port, int32_t flag)',
  'VELK_GetSAMIDToStr(int32_t port, _Out_ uint8_t *id, int32_t flag)',
  'VELK_StartFindIDCard(int32_t port, _Out_ uint8_t *info, int32_t flag)',
  'VELK_SelectIDCard(int32_t port, _Out_ uint8_t *info, int32_t flag)',
  'VELK_FindIDCard(int32_t port)',
  'VELK_ReadIDCard(int32_t port, _Out_ uint8_t *record, _Out_ uint8_t *photo, ' +
    '_Out_ int32_t *photoLength, _Out_ uint8_t *fingerprint, _Out_ uint32_t *fingerprintLength, ' +
    'int32_t mode)',
];

// The packages carry the library of each platform they support in a folder
// of its own, named by Node's platform and architecture (linux-x64,
// win32-ia32, ...).
const PLATFORM_FOLDER = `${process.platform}-${process.arch}`;
const CARRIED_FILE = path.join(__dirname, '..', 'native', PLATFORM_FOLDER, PLATFORM_NAME);
// The simulated reader and the stand-in photo decoder come in a package of
// their own, for development and tests, never as a dependency of this one.
const STAND_INS_PACKAGE = 'velkdecompose-stand-ins';

/**
 * The stand-ins' folder for this platform when their package is installed
 * beside this one, else null.
 */
function standInsFolder() {
  let main;
  try {
    main = require.resolve(STAND_INS_PACKAGE);
  } catch {
    return null;
  }
  const folder = path.join(path.dirname(main), 'native', PLATFORM_FOLDER);
  return fs.existsSync(folder) ? folder : null;
}

// The carried library imports the reader library by name and looks for the
// photo decoder by name. Loaded first, the stand-ins are the ones both
// lookups find (the system's loader matches a loaded library by name).
// They stay loaded for the life of the process, as the library does.
const preloaded = [];
function preloadStandIns() {
  const folder = standInsFolder();
  if (folder === null) return;
  const names = process.platform === 'win32' ? ['moxapi.dll', 'DLL_File.dll'] : ['libmoxapi.so', 'libDLL_File.so'];
  for (const name of names) preloaded.push(koffi.load(path.join(folder, name)));
}

/**
 * Whether `candidate` was found and it is the reader vendor's library it
 * imports that is missing. Linux's loader names the missing library;
 * Windows says only that a module was not found, which for a file that is
 * there is a library it imports: the reader's, the only one it has beyond
 * the system's.
 */
function lacksReaderLibrary(candidate, error) {
  if (error.message.includes(READER_NAME)) return true;
  return process.platform === 'win32' && fs.existsSync(candidate) &&
    /module could not be found|module not found|error 126\b/i.test(error.message); // Windows' words, Wine's
}

function howToPoint() {
  return `Point at the library with ${LIBRARY_ENV}=/path/to/${PLATFORM_NAME} ` +
    `(a source build has it in build/release/bin/) or new Library('/path/to/${PLATFORM_NAME}').`;
}

/**
 * The loaded VelkDecompose library and its twelve functions, each returning
 * a 32-bit status. `new Library(path)` loads exactly `path`; `new Library()`
 * the file named by VELK_LIBRARY if set, else the library the package
 * carries for this platform, else the platform name through the system's
 * search. Failing, it throws a LibraryLoadError naming each place tried.
 * The card core, VelkCard, is loaded from the same folder (or by its
 * platform name when the library was).
 */
class Library {
  constructor(path) {
    let tried;
    let source;
    if (path !== undefined && path !== null) {
      if (typeof path !== 'string') throw new TypeError(`a library path is a string, not ${typeof path}`);
      tried = [path];
      source = 'the path given';
    } else if (process.env[LIBRARY_ENV]) {
      tried = [process.env[LIBRARY_ENV]];
      source = LIBRARY_ENV;
    } else {
      tried = [CARRIED_FILE, PLATFORM_NAME];
      source = "the package's own library and the system's library search";
    }
    const failures = [];
    let lackingReader = null;
    let handle = null;
    for (const candidate of tried) {
      try {
        if (candidate === CARRIED_FILE) {
          if (!fs.existsSync(candidate)) throw new Error(`the package carries no library for ${PLATFORM_FOLDER}`);
          if (preloaded.length === 0) preloadStandIns();
        }
        handle = koffi.load(candidate);
        this.path = candidate;
        break;
      } catch (error) {
        failures.push(`${candidate} (${error.message})`);
        if (lackingReader === null && lacksReaderLibrary(candidate, error)) lackingReader = candidate;
      }
    }
    if (handle === null && lackingReader !== null) {
      throw new LibraryLoadError(
        `cannot load the VelkDecompose library: ${lackingReader} was found, but the reader vendor's ` +
        `library ${READER_NAME} that it needs is missing: install the reader vendor's ${READER_NAME}, ` +
        'which comes with the reader (where the system finds libraries, or beside the application ' +
        'on Windows); for development and tests, the stand-ins package velkdecompose-stand-ins ' +
        `(npm install --save-dev velkdecompose-stand-ins-<version>.tgz). Tried ${failures.join('; ')}`,
        tried);
    }
    if (handle === null) {
      throw new LibraryLoadError(
        `cannot load the VelkDecompose library from ${source}; tried ${failures.join('; ')}. ` +
        howToPoint(), tried);
    }
    const functions = {};
    try {
      for (const prototype of PROTOTYPES) {
        const fn = handle.func(`int32_t ${CALL}${prototype}`);
        functions[prototype.slice(0, prototype.indexOf('('))] = fn;
      }
    } catch (error) {
      throw new LibraryLoadError(
        `${this.path} is not the VelkDecompose library: ${error.message}. ${howToPoint()}`, tried);
    }
    /** The twelve functions by their C names; `.async` runs one off the main thread. */
    this.functions = Object.freeze(functions);
    /** The card core (VelkCard) from beside the library. */
    this.card = new Core(this.path);
    Object.freeze(this);
  }
}

let defaultLib = null;

/**
 * The library that decode() and CardReader use unless given one: loaded on
 * first use as `new Library()` does, then kept for the life of the process.
 * A failed load is tried again on the next call.
 */
function defaultLibrary() {
  if (defaultLib === null) defaultLib = new Library();
  return defaultLib;
}

module.exports = { LIBRARY_ENV, PLATFORM_NAME, CARRIED_FILE, Library, defaultLibrary };
