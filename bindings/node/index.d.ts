// Type declarations of the velkdecompose package.

/** The kind of a card, as the record's first four bytes give it. */
export declare const CardKind: Readonly<{
  RESIDENT_ID: 1;
  RESIDENCE_PERMIT: 2;
  PERMANENT_RESIDENCE: 3;
  PERMANENT_RESIDENCE_V2: 4;
}>;
export type CardKind = 1 | 2 | 3 | 4;

export type KindKey = 'resident-id' | 'residence-permit' | 'permanent-residence' | 'permanent-residence-v2';

export interface FieldLayout {
  readonly key: string;
  /** Offset in the 1072-byte record, in bytes. */
  readonly offset: number;
  /** Width in bytes: two per UCS-2 character. */
  readonly size: number;
}

export interface KindLayout {
  readonly key: KindKey;
  readonly label: string;
  readonly offset: number;
  readonly size: number;
  readonly fields: readonly FieldLayout[];
}

export declare const KIND_LAYOUTS: Readonly<Record<CardKind, KindLayout>>;
export declare const TEXT_BLOCK_SIZE: 256;
export declare const RECORD_SIZE: 1072;
export declare const PHOTO_BMP_SIZE: 38862;
export declare const FINGERPRINT_SIZE: 1024;
export declare const DEFAULT_PORT: 1001;
export declare const LIBRARY_ENV: 'VELK_LIBRARY';
/** The end date of a resident identity card that never expires. */
export declare const LONG_TERM: '长期';

export declare const OK: 144;
export declare const CARD_FOUND: 159;
export declare const NO_CARD: 128;
export declare const ERR_ARGUMENT: 161;
export declare const ERR_GENDER: 162;
export declare const ERR_NATION: 163;
export declare const ERR_PREVIOUS_NUMBER: 164;
export declare const ERR_DECODER_MISSING: 165;
export declare const ERR_DECODER_FAILED: 166;

export type CheckKey = 'number_check' | 'previous_number_check' | 'birth_date' | 'gender' | 'region' | 'validity';
/** Every check's key, in the order the tools list them. */
export declare const CHECKS: readonly CheckKey[];

export interface CheckResult {
  result: 'ok' | 'failed' | 'not_applicable';
  /** Why, in the tools' English words, for logs. */
  reason: string;
  /** What was found, stable and language-neutral ("check_character_ok", "expired", ...; every code is in tests/data/check_codes.json), to word the result in the application's language. */
  code: string;
  /** The code's params: texts, counts and dates as "YYYY-MM-DD"; {} for a code without any. */
  params: Record<string, string | number>;
}

export interface Validity {
  state: 'valid' | 'expired' | 'not_yet_valid' | 'unknown';
  /** Days left, past or until the start, as the state says; null for long-term and unknown. */
  days: number | null;
}

/** A day: a Date (its local calendar date) or "YYYY-MM-DD"; absent for this computer's date. */
export type Day = Date | string;

export interface CardDates {
  birth_date: string | null;
  valid_from: string | null;
  valid_until: string | null;
}

/** The card in one word on a day: valid (and every check holds), expired, not yet valid, a check failed, or unknown. */
export type Verdict = 'valid' | 'expired' | 'not_yet_valid' | 'checks_failed' | 'unknown';

/** The languages of labels and names. */
export type Language = 'zh-CN' | 'en';
export declare const LANGUAGES: Readonly<Record<Language, number>>;

/** What of the card toJSON() hands out: field keys and parts ("dates", "validity", "checks", "age", "adult"), and masking. */
export interface Disclosure {
  items?: readonly string[];
  mask?: boolean;
}

/** The object velk-read --json --today prints; cut down by a Disclosure, it holds only what was asked for. */
export interface CardJson {
  kind: CardKind;
  kind_key: KindKey;
  kind_name: string;
  status: 144;
  status_text: 'success';
  fields: Record<string, string>;
  today: string;
  dates: CardDates;
  validity: { state: Validity['state']; days_left?: number | null; days_past?: number; days_until_start?: number };
  checks: Record<CheckKey, CheckResult>;
  /** Whole years on the day, when asked for. */
  age?: number | null;
  /** Whether 18 or older on the day, when asked for. */
  adult?: boolean | null;
}

/** A text masked as velk-read --mask and velk-serve do: "number" keeps the first 6 and last 4 characters, "name" the first, "address" the first 6. */
export declare function maskText(text: string, style: 'number' | 'name' | 'address', options?: { library?: Library }): string;

/** The meaning of a status value in the words of the tools (the card core's); "reader status" if unknown. Loads the default library if none is loaded yet. */
export declare function statusText(status: number): string;

/** A call into the library or the reader failed. */
export declare class VelkError extends Error {
  readonly name: 'VelkError';
  readonly status: number;
  /** What the status means (statusText); "status N" for an error made before any library was loaded. */
  readonly meaning: string;
  /** The step that failed, such as "opening port 1001" or "reading the card". */
  readonly step: string;
  constructor(status: number, step: string);
}

/** The library could not be loaded; the message names every place tried. */
export declare class LibraryLoadError extends Error {
  readonly name: 'LibraryLoadError';
  readonly tried: readonly string[];
}

/** The loaded library: an explicit path, else VELK_LIBRARY, else the platform name. */
export declare class Library {
  constructor(path?: string);
  readonly path: string;
  readonly functions: Readonly<Record<string, (...args: unknown[]) => number>>;
  /** The card core (VelkCard) loaded from beside the library. */
  readonly card: { readonly path: string };
}

/** The library decode() and CardReader use unless given one, loaded once per process. */
export declare function defaultLibrary(): Library;

/** A field's UCS-2 bytes as the tools show them. */
export declare function fieldText(raw: Uint8Array): string;

export declare class Card {
  constructor(record: Uint8Array, options?: { photo?: Buffer; fingerprint?: Buffer | null; library?: Library });
  /** A card of `kind` whose record holds the given field texts and nothing else. */
  static fromFields(kind: CardKind, fields: Readonly<Record<string, string>>, options?: { library?: Library }): Card;
  readonly kind: CardKind;
  readonly kindKey: KindKey;
  readonly kindName: string;
  /** Every field of the kind, keyed as in velk-read --json. */
  readonly fields: Readonly<Record<string, string>>;
  readonly record: Buffer;
  /** The photo as a 38862-byte BMP file; empty after decode(). */
  readonly photo: Buffer;
  /** Fingerprint data of read({fingerprint: true}); null otherwise. */
  readonly fingerprint: Buffer | null;
  readonly name: string;
  readonly number: string;
  readonly gender: string;
  readonly ethnicGroup: string | null;
  readonly dates: CardDates;
  readonly birthDate: Date | null;
  readonly validFrom: Date | null;
  readonly validUntil: Date | null;
  readonly longTerm: boolean;
  /** The label of a field in Chinese (the default) or English. */
  label(key: string, language?: Language): string;
  /** The kind's name in Chinese (the default) or English. */
  kindLabel(language?: Language): string;
  validity(today?: Day): Validity;
  verdict(today?: Day): Verdict;
  checks(today?: Day): Record<CheckKey, CheckResult>;
  toJSON(today?: Day, disclosure?: Disclosure): CardJson;
}

/** Decodes a 256-byte text block into a Card. */
export declare function decode(text: Uint8Array, options?: { library?: Library }): Card;

export declare class CardReader {
  constructor(port?: number, options?: { library?: Library });
  readonly port: number;
  readonly closed: boolean;
  close(): void;
  [Symbol.dispose](): void;
  findCard(): boolean;
  waitForCard(timeoutMs: number, options?: { intervalMs?: number }): Promise<boolean>;
  read(options?: { fingerprint?: boolean }): Card;
  baudRate(): number;
  setBaudRate(baud: number): void;
  samId(): string;
  samStatus(): void;
  resetSam(): void;
}
