// The page's texts in English. Every key here is in zh.js too (the page's
// tests compare the two).
"use strict";
(globalThis.VELK_PAGE_TEXTS = globalThis.VELK_PAGE_TEXTS || {}).en = {
  htmlLang: "en",
  title: "Read an identity card",
  otherLanguage: "中文",
  read: "Read card",
  wait: "Wait for a card (up to 30 seconds)",
  auto: "Read automatically",
  clear: "Clear",
  idle: "Place the card on the reader and press “Read card”.",
  fileNotice:
    "This page was opened as a file (file://), and the card service accepts no such page. " +
    "Open it from a web server on this computer instead: for example run " +
    "python3 -m http.server 8080 in the page's folder and open http://localhost:8080/ " +
    "(with velk-serve started with --allow-origin http://localhost:8080).",
  reading: "Reading the card…",
  waiting: "Waiting for a card…",
  cardRead: "Card read.",
  cleared: "The card was cleared from the screen.",
  clearsIn: (seconds) => `Clears in ${seconds} s`,
  photoAlt: "Photo on the card",
  checksHeading: "Checks",
  checksNote: "Advisory: the checks look at the card's own data and never change it.",
  details: "Technical details",
  settings: "Settings",
  serviceLabel: "Service address",
  tokenLabel: "Access token",
  tokenPlaceholder: "only if the service was started with --token-file",

  kinds: {
    "resident-id": "Resident identity card",
    "residence-permit": "Residence permit for Hong Kong, Macao and Taiwan residents",
    "permanent-residence": "Foreign permanent resident ID card",
    "permanent-residence-v2": "Foreign permanent resident ID card (second layout)",
  },
  fields: {
    name: "Name",
    gender: "Gender",
    nation: "Ethnic group",
    birth_date: "Date of birth",
    address: "Address",
    id_number: "Citizen identity number",
    authority: "Issuing authority",
    validity: "Validity period",
    pass_number: "Travel permit number",
    issue_count: "Times issued",
    latin_name: "Name in English",
    chinese_name: "Name in Chinese",
    card_number: "Card number",
    nationality: "Nationality",
    card_version: "Card version",
    authority_code: "Issuing authority code",
    previous_number: "Previous card number",
  },
  layouts: {
    "permanent-residence-v2": {
      name: "Name in Chinese",
      block1: "Name in English",
      field2: "Issuing authority",
      block2: "Validity period",
      field3: "Card version",
      code: "Nationality",
      field1: "Spare field 1",
      field4: "Spare field 4",
    },
  },
  genders: { 男: "Male", 女: "Female" },
  longTerm: "long-term",
  dateRange: (from, until) => `${from} to ${until}`,

  verdicts: {
    valid: "Valid",
    expired: "Expired",
    not_yet_valid: "Not yet valid",
    checks_failed: "Checks failed",
  },
  verdictReasons: {
    validUntil: (date, days) => `valid until ${date}, ${days} ${days === 1 ? "day" : "days"} left`,
    longTerm: (from) => `valid since ${from}, long-term`,
    expired: (date, days) => `expired on ${date}, ${days} ${days === 1 ? "day" : "days"} ago`,
    notYetValid: (date, days) => `valid from ${date}, in ${days} ${days === 1 ? "day" : "days"}`,
    validityUnknown: "the card's validity period cannot be read",
    moreFailed: (count) => `; ${count} more ${count === 1 ? "check" : "checks"} failed`,
  },

  checkTitles: {
    number_check: "Check character",
    previous_number_check: "Previous number's check digit",
    birth_date: "Date of birth",
    gender: "Gender",
    region: "Region code",
    validity: "Validity",
  },
  checks: {
    number_check: {
      ok: () => "The number's check character is right",
      failed: () => "The number's check character is wrong: the number is not right, check the card",
    },
    previous_number_check: {
      ok: () => "The previous card number's check digit is right",
      failed: () => "The previous card number's check digit is wrong",
    },
    birth_date: {
      ok: ({ kind }) => ({
        "permanent-residence": "The date of birth is a valid date",
        "permanent-residence-v2": "The date of birth in the card number is a valid date",
      })[kind] || "The date of birth matches the card number",
      failed: () => "The date of birth does not match the card number, or is no date",
    },
    gender: {
      ok: () => "The gender matches the card number",
      failed: () => "The gender does not match the card number",
    },
    region: {
      ok: () => "The number's region code is valid",
      failed: () => "The number's region code is not valid",
    },
    validity: {
      ok: () => "Valid today",
      failed: ({ validity }) => ({ expired: "Expired", not_yet_valid: "Not yet valid" })[validity] ||
        "The validity period cannot be read",
    },
  },
  notApplicable: "Not applicable",

  failures: {
    no_card: "No card found: place the card on the reader and try again.",
    reader_unavailable:
      "The card reader is not available: check that it is plugged in, then try again.",
    card_removed: "The card was moved during the read: leave it on the reader and try again.",
    reader_busy: "The reader is busy with another read: try again in a moment.",
    unreadable_card:
      "The card's data could not be decoded. Try again; if it keeps failing, the card may be damaged.",
    decoder_missing:
      "The service cannot decode photos: its photo decoder is not installed. Ask your administrator.",
    token_missing: "The service needs an access token: enter it under Settings.",
    token_wrong: "The access token is not the service's: check it under Settings.",
    not_running: (address) =>
      `The service is not running: start velk-serve on this computer (${address}).`,
    origin_refused: (origin) =>
      `The service is running but does not allow this page (${origin}). ` +
      `Start it with --allow-origin ${origin}.`,
    bad_answer: (status) => `The service gave an answer this page cannot read (HTTP ${status}).`,
    other: (message) => `The service refused the read: ${message}.`,
  },
  readerDetail: (step, status, text) => ` (${step}: status ${status}, ${text})`,

  autoWaiting: "Reading automatically: place the card on the reader.",
  autoConnecting: "Reading automatically: connecting to the service…",
  autoReaderGone: "The card reader is not connected: plug it in, and the page goes on by itself.",
  autoServiceGone: (address) =>
    `The service is not running (${address}): the page goes on by itself when it is back.`,
};
