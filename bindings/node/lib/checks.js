'use strict';
// The card checks of the tools, advisory: does the number's check character
// hold, do birth date and gender agree with the number, does the number
// name a real region, is the card valid today. Results and reasons are the
// tools' word for word, so that a card's JSON is the one velk-read prints.
//
// Days are whole calendar days: a date is [year, month, day] and compared
// through its day number, so that no time zone comes into it.

const COUNTRIES = require('./countries');
const { CardKind } = require('./layout');

/** The end date of a resident identity card that never expires, as the card writes it. */
const LONG_TERM = '长期';

/** Every check's key, in the order the tools list them. */
const CHECKS = Object.freeze(['number_check', 'previous_number_check', 'birth_date', 'gender',
  'region', 'validity']);

const PROVINCES = new Map([
  [11, '北京市'], [12, '天津市'], [13, '河北省'], [14, '山西省'], [15, '内蒙古自治区'],
  [21, '辽宁省'], [22, '吉林省'], [23, '黑龙江省'],
  [31, '上海市'], [32, '江苏省'], [33, '浙江省'], [34, '安徽省'], [35, '福建省'], [36, '江西省'],
  [37, '山东省'],
  [41, '河南省'], [42, '湖北省'], [43, '湖南省'], [44, '广东省'], [45, '广西壮族自治区'],
  [46, '海南省'],
  [50, '重庆市'], [51, '四川省'], [52, '贵州省'], [53, '云南省'], [54, '西藏自治区'],
  [61, '陕西省'], [62, '甘肃省'], [63, '青海省'], [64, '宁夏回族自治区'], [65, '新疆维吾尔自治区'],
]);
// Residence permits of Hong Kong, Macao and Taiwan residents.
const PERMIT_REGIONS = [['810000', 'Hong Kong', 'region_hong_kong'], ['820000', 'Macao', 'region_macao'],
  ['830000', 'Taiwan', 'region_taiwan']];
const MOD11_WEIGHTS = [7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2];
const LONG_NUMBER = 18;
const SHORT_NUMBER = 15;
const MS_PER_DAY = 86400000;

const isDigit = (ch) => ch >= '0' && ch <= '9';
const isCapital = (ch) => ch >= 'A' && ch <= 'Z';
const allDigits = (text) => [...text].every(isDigit);

/** A calendar day: its ISO text and its day number since 1970-01-01. */
function day(year, month, date) {
  const at = new Date(0);
  at.setUTCFullYear(year, month - 1, date);
  at.setUTCHours(0, 0, 0, 0);
  if (at.getUTCFullYear() !== year || at.getUTCMonth() !== month - 1 || at.getUTCDate() !== date) {
    return null;
  }
  const iso = `${String(year).padStart(4, '0')}-${String(month).padStart(2, '0')}-` +
    `${String(date).padStart(2, '0')}`;
  return { iso, number: at.getTime() / MS_PER_DAY };
}

/** A real date written as the card writes it, "YYYYMMDD"; null for anything else. */
function parseCardDate(text) {
  if (text.length !== 8 || !allDigits(text)) return null;
  const year = Number(text.slice(0, 4));
  if (year < 1) return null;
  return day(year, Number(text.slice(4, 6)), Number(text.slice(6)));
}

/** The day of a Date (its local calendar date) or of "YYYY-MM-DD" text. */
function dayOf(today) {
  if (today === undefined || today === null || today === '') today = new Date();
  if (today instanceof Date) {
    if (Number.isNaN(today.getTime())) throw new RangeError('today is an invalid Date');
    return day(today.getFullYear(), today.getMonth() + 1, today.getDate());
  }
  if (typeof today === 'string') {
    const match = /^(\d{4})-(\d{2})-(\d{2})$/.exec(today);
    const parsed = match && day(Number(match[1]), Number(match[2]), Number(match[3]));
    if (!parsed) throw new RangeError(`today '${today}' is no date YYYY-MM-DD`);
    return parsed;
  }
  throw new TypeError(`today is a Date or "YYYY-MM-DD" text, not ${typeof today}`);
}

function cardDate(text, longTermAllowed) {
  return { text, date: parseCardDate(text), longTerm: longTermAllowed && text === LONG_TERM };
}

function numberBirthDigits(number) {
  return number.length >= 14 ? number.slice(6, 14) : '';
}

const field = (fields, key) => fields[key] ?? '';

/**
 * Birth date, validity start and end of a card. The second
 * permanent-residence layout has no date fields of its own: its birth date
 * is the one its number holds, and its validity dates open its second text
 * block. Only a resident identity card may be long-term.
 */
function cardDates(kind, fields) {
  if (kind === CardKind.PERMANENT_RESIDENCE_V2) {
    const block = field(fields, 'block2');
    return {
      birth_date: cardDate(numberBirthDigits(field(fields, 'card_number')), false),
      valid_from: cardDate(block.slice(0, 8), false),
      valid_until: cardDate(block.slice(8, 16), false),
    };
  }
  return {
    birth_date: cardDate(field(fields, 'birth_date'), false),
    valid_from: cardDate(field(fields, 'valid_from'), false),
    valid_until: cardDate(field(fields, 'valid_until'), kind === CardKind.RESIDENT_ID),
  };
}

const plural = (count, unit) => `${count} ${unit}${count === 1 ? '' : 's'}`;
// A check's result: its outcome, the reason in plain English, and the same
// as a stable code with its params (tests/data/check_codes.json).
const result = (outcome) => (code, reason, params = {}) => ({ result: outcome, reason, code, params });
const ok = result('ok');
const failed = result('failed');
const notApplicable = result('not_applicable');

function noDate(field, text, what) {
  if (!text) return failed('date_missing', `no ${what} on the card`, { field });
  return failed('date_invalid', `${what} '${text}' is no date YYYYMMDD`, { field, text });
}

function validityFault(start, end) {
  if (start.date === null) return noDate('valid_from', start.text, 'valid from');
  if (end.date === null && !end.longTerm) {
    if (end.text === LONG_TERM) {
      return failed('long_term_not_allowed', 'long-term (长期) ends only a resident identity card');
    }
    return noDate('valid_until', end.text, 'valid until');
  }
  if (end.date !== null && start.date.number > end.date.number) {
    return failed('validity_dates_reversed',
      `valid from ${start.date.iso} is after valid until ${end.date.iso}`,
      { from: start.date.iso, until: end.date.iso });
  }
  return null;
}

/** Where `today` falls in the card's validity: {state, days}. */
function cardValidity(kind, fields, today) {
  const { valid_from: start, valid_until: end } = cardDates(kind, fields);
  if (validityFault(start, end) !== null) return { state: 'unknown', days: null };
  if (today.number < start.date.number) {
    return { state: 'not_yet_valid', days: start.date.number - today.number };
  }
  if (end.date === null) return { state: 'valid', days: null }; // long-term
  if (today.number > end.date.number) return { state: 'expired', days: today.number - end.date.number };
  return { state: 'valid', days: end.date.number - today.number };
}

function numberOf(kind, fields) {
  const holdsIdNumber = kind === CardKind.RESIDENT_ID || kind === CardKind.RESIDENCE_PERMIT;
  return field(fields, holdsIdNumber ? 'id_number' : 'card_number');
}

const hasLongNumber = (kind) => kind !== CardKind.PERMANENT_RESIDENCE;

function mod11CheckCharacter(number) {
  let total = 0;
  for (let i = 0; i < MOD11_WEIGHTS.length && i < number.length; i += 1) {
    total += Number(number[i]) * MOD11_WEIGHTS[i];
  }
  const check = (12 - (total % 11)) % 11;
  return check === 10 ? 'X' : String(check);
}

function checkDigit731(number) {
  let total = 0;
  [...number.slice(0, 14)].forEach((ch, i) => {
    const value = isDigit(ch) ? Number(ch) : ch.charCodeAt(0) - 65 + 10;
    total += value * [7, 3, 1][i % 3];
  });
  return String(total % 10);
}

function wrongLength(number, length) {
  if (!number) return failed('number_missing', 'no number on the card');
  if (number.length !== length) {
    return failed('number_length', `the number has ${plural(number.length, 'character')}, not ${length}`,
      { length: number.length, expected: length });
  }
  return null;
}

const mismatch = (code, found, expected, what) => failed(code,
  `${what} is '${found}', the number's characters give '${expected}'`, { found, expected });

function checkLongNumber(number) {
  const fault = wrongLength(number, LONG_NUMBER);
  if (fault !== null) return fault;
  for (let i = 0; i < 17; i += 1) {
    if (!isDigit(number[i])) {
      return failed('number_not_digit', `character ${i + 1} is '${number[i]}', not a digit`,
        { position: i + 1, character: number[i] });
    }
  }
  const expected = mod11CheckCharacter(number);
  const found = number[17];
  if (found === expected) return ok('check_character_ok', `check character '${found}'`, { character: found });
  if (found === 'x' && expected === 'X') {
    return failed('check_character_lowercase_x', "check character is a lower-case 'x'; it must be 'X'");
  }
  return mismatch('check_character_mismatch', found, expected, 'check character');
}

function checkShortNumber(number) {
  const fault = wrongLength(number, SHORT_NUMBER);
  if (fault !== null) return fault;
  for (let i = 0; i < 14; i += 1) {
    const ch = number[i];
    if (!isDigit(ch) && !isCapital(ch)) {
      return failed('number_not_digit_or_capital',
        `character ${i + 1} is '${ch}', neither a digit nor a capital letter`,
        { position: i + 1, character: ch });
    }
  }
  const expected = checkDigit731(number);
  const found = number[14];
  if (found === expected) return ok('check_digit_ok', `check digit '${found}'`, { digit: found });
  return mismatch('check_digit_mismatch', found, expected, 'check digit');
}

function checkNumber(kind, fields) {
  const number = numberOf(kind, fields);
  return hasLongNumber(kind) ? checkLongNumber(number) : checkShortNumber(number);
}

function checkPreviousNumber(kind, fields) {
  if (kind !== CardKind.PERMANENT_RESIDENCE_V2) {
    return notApplicable('not_applicable', 'only the second permanent-residence layout has one');
  }
  const number = field(fields, 'previous_number');
  if (!number) return notApplicable('no_previous_number', 'the card has no previous number');
  return checkShortNumber(number);
}

function checkBirthDate(kind, fields, today) {
  const number = numberOf(kind, fields);
  const fromNumber = kind === CardKind.PERMANENT_RESIDENCE_V2;
  const text = fromNumber ? numberBirthDigits(number) : field(fields, 'birth_date');
  const date = parseCardDate(text);
  if (date === null) {
    if (fromNumber && number.length < 14) {
      return failed('number_too_short', 'the number is too short to hold a birth date');
    }
    if (fromNumber) {
      return failed('number_birth_date_invalid', `the number's birth date '${text}' is no date YYYYMMDD`,
        { text });
    }
    return noDate('birth_date', text, 'birth date');
  }
  if (date.number > today.number) {
    return failed('birth_date_in_future', `${date.iso} is after today, ${today.iso}`,
      { date: date.iso, today: today.iso });
  }
  if (fromNumber) return ok('birth_date_from_number', `${date.iso}, from the card number`, { date: date.iso });
  if (!hasLongNumber(kind)) return ok('birth_date_ok', date.iso, { date: date.iso });
  if (number.length < 14) return failed('number_too_short', 'the number is too short to hold the birth date');
  const inNumber = numberBirthDigits(number);
  if (inNumber !== text) {
    return failed('birth_date_mismatch', `the number holds '${inNumber}', the card ${text}`,
      { in_number: inNumber, on_card: text });
  }
  return ok('birth_date_matches_number', `${date.iso}, as in the number`, { date: date.iso });
}

function checkGender(kind, fields) {
  if (!hasLongNumber(kind)) return notApplicable('not_applicable', 'a 15-character card number holds no gender');
  const gender = field(fields, 'gender');
  const male = gender === '男';
  if (!male && gender !== '女') {
    return notApplicable('gender_not_compared', `gender '${gender}' is not compared`, { gender });
  }
  const number = numberOf(kind, fields);
  if (number.length < 17) return failed('number_too_short', 'the number is too short to hold the gender digit');
  const digit = number[16];
  if (!isDigit(digit)) {
    return failed('number_not_digit', `character 17 is '${digit}', not a digit`, { position: 17, character: digit });
  }
  const odd = Number(digit) % 2 === 1;
  const found = `digit 17 is ${digit}${odd ? ' (odd, male)' : ' (even, female)'}`;
  const numberGender = odd ? 'male' : 'female';
  if (odd !== male) {
    return failed('gender_mismatch', `${found}, the card says ${gender}`,
      { digit, number_gender: numberGender, card_gender: male ? 'male' : 'female' });
  }
  return ok('gender_matches', found, { digit, gender: numberGender });
}

function province(code) {
  if (code.length !== 2 || !allDigits(code)) return undefined;
  return PROVINCES.get(Number(code));
}

const unknownProvince = (code) => failed('region_unknown_province', `'${code}' is no province-level code`, { code });

function checkResidentRegion(number) {
  const code = number.slice(0, 2);
  const name = province(code);
  if (name === undefined) return unknownProvince(code);
  return ok('region_province', `${code} ${name}`, { code, province: name });
}

function checkPermitRegion(number) {
  for (const [prefix, name, code] of PERMIT_REGIONS) {
    if (number.slice(0, 6) === prefix) return ok(code, `${prefix}, residents of ${name}`, { code: prefix });
  }
  const prefix = number.slice(0, 6);
  return failed('region_not_permit', `the number starts with '${prefix}', not 810000, 820000 or 830000`,
    { prefix });
}

function checkForeignerRegion(number, nationality) {
  if (!number) return failed('number_missing', 'no number on the card');
  if (number[0] !== '9') {
    return failed('region_not_foreigner', `the number starts with '${number[0]}', not '9'`,
      { character: number[0] });
  }
  const code = number.slice(1, 3);
  const name = province(code);
  if (name === undefined) return unknownProvince(code);
  const country = COUNTRIES.get(nationality);
  if (country === undefined) {
    return failed('nationality_unknown', `nationality '${nationality}' is no ISO 3166-1 country code`,
      { nationality });
  }
  const numeric = String(country[0]).padStart(3, '0');
  const countryText = `${numeric} ${country[1]} (${nationality})`;
  const inNumber = number.slice(3, 6);
  if (inNumber !== numeric) {
    return failed('nationality_mismatch', `characters 4-6 are '${inNumber}', the nationality is ${countryText}`,
      { in_number: inNumber, country_numeric: numeric, nationality });
  }
  return ok('region_foreigner', `${code} ${name}; ${countryText}`,
    { province_code: code, province: name, country_numeric: numeric, nationality });
}

function checkRegion(kind, fields) {
  const number = numberOf(kind, fields);
  if (kind === CardKind.RESIDENT_ID) return checkResidentRegion(number);
  if (kind === CardKind.RESIDENCE_PERMIT) return checkPermitRegion(number);
  if (kind === CardKind.PERMANENT_RESIDENCE_V2) return checkForeignerRegion(number, field(fields, 'code'));
  return notApplicable('not_applicable', "the first layout's card number has no region code");
}

function checkValidity(kind, fields, today) {
  const { valid_from: start, valid_until: end } = cardDates(kind, fields);
  const fault = validityFault(start, end);
  if (fault !== null) return fault;
  const { state, days } = cardValidity(kind, fields, today);
  if (state === 'not_yet_valid') {
    return failed('not_yet_valid', `not yet valid: valid from ${start.date.iso}, in ${plural(days, 'day')}`,
      { from: start.date.iso, days });
  }
  if (end.date === null) {
    return ok('valid_long_term', `valid since ${start.date.iso}, long-term`, { from: start.date.iso });
  }
  if (state === 'expired') {
    return failed('expired', `expired on ${end.date.iso}, ${plural(days, 'day')} ago`, { until: end.date.iso, days });
  }
  return ok('valid', `valid until ${end.date.iso}, ${plural(days, 'day')} left`, { until: end.date.iso, days });
}

/** Every check of CHECKS, in that order, on `today`. */
function checkCard(kind, fields, today) {
  return {
    number_check: checkNumber(kind, fields),
    previous_number_check: checkPreviousNumber(kind, fields),
    birth_date: checkBirthDate(kind, fields, today),
    gender: checkGender(kind, fields),
    region: checkRegion(kind, fields),
    validity: checkValidity(kind, fields, today),
  };
}

/** The "validity" object of velk-read --json. */
function validityJson(validity) {
  const daysKey = { valid: 'days_left', expired: 'days_past', not_yet_valid: 'days_until_start' }[validity.state];
  const json = { state: validity.state };
  if (daysKey !== undefined) json[daysKey] = validity.days;
  return json;
}

module.exports = {
  LONG_TERM, CHECKS, parseCardDate, dayOf, cardDates, cardValidity, checkCard, validityJson,
};
