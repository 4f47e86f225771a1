// The page's texts in English. Every key here is in zh.js too (the page's
// tests compare the two).
"use strict";
(() => {
  const day = (iso) => iso || "";
  const country = (code) => {
    const names = (globalThis.VELK_COUNTRIES || {})[code];
    return names ? `${names[0]} (${code})` : code;
  };
  const plural = (count, one, many) => `${count} ${count === 1 ? one : many}`;
  const dateField = (field) =>
    ({ birth_date: "date of birth", valid_from: "start of validity",
       valid_until: "end of validity" })[field] || field;

  (globalThis.VELK_PAGE_TEXTS = globalThis.VELK_PAGE_TEXTS || {}).en = {
    htmlLang: "en",
    title: "Read an identity card",
    otherLanguage: "中文",
    read: "Read card",
    shortcut: "F2",
    shortcutHint: "shortcut F2",
    wait: "Wait for a card (up to 30 seconds)",
    auto: "Read automatically",
    clear: "Clear",
    cancel: "Cancel",
    idle: "Place the card on the reader and press “Read card”.",
    reading: "Reading the card…",
    waiting: (seconds) => `Waiting for a card: ${plural(seconds, "second", "seconds")} left.`,
    cancelled: "The read was cancelled.",
    cardRead: "Card read.",
    cleared: "The card was cleared from the screen.",
    clearsIn: (seconds) => `Clears in ${seconds} s`,
    photoAlt: "Photo on the card",
    photoEnlarge: "Enlarge the photo",
    photoShrink: "Make the photo smaller",
    checksHeading: "Checks",
    checksNote: "Advisory: the checks look at the card's own data and never change it.",
    details: "Technical details",
    datesHeading: "Dates (ISO 8601)",
    isoDates: { birth_date: "Date of birth", valid_from: "Valid from", valid_until: "Valid until" },
    settings: "Settings",
    serviceLabel: "Service address",
    tokenLabel: "Access token",
    tokenPlaceholder: "only if the card service asks for one",
    simulated: "Simulated reader: the cards read here are not real, for tests and training only.",
    permissionPrompt:
      "At the first read the browser asks whether this page may reach devices on this computer: choose “Allow”.",
    errorCode: (code) => `Error code: ${code}`,
    // The guide of docs/<docsLanguage>/, and the name of the link to a code's entry.
    docsLanguage: "en",
    troubleshooting: (code) => `Troubleshooting: ${code}`,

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
    date: day,
    country,
    dateRange: (from, until) => `${from} to ${until}`,

    verdicts: {
      valid: "Valid",
      expiring: "Expires soon",
      expired: "Expired",
      not_yet_valid: "Not yet valid",
      checks_failed: "Checks failed",
    },
    verdictReasons: {
      validityUnknown: "the card's validity period cannot be read",
      moreFailed: (count) => `; ${plural(count, "more check", "more checks")} failed`,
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
        failed: () =>
          "The number's check character is wrong: the number is not right, check the card",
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
        failed: ({ validity }) =>
          ({ expired: "Expired", not_yet_valid: "Not yet valid" })[validity] ||
          "The validity period cannot be read",
      },
    },

    codes: {
      kind_unknown: () => "unknown kind of card",
      not_applicable: () => "nothing to check on this kind of card",
      withheld: () => "details withheld: this answer leaves out what they would show",
      number_missing: () => "no number on the card",
      number_length: ({ length, expected }) =>
        `the number has ${plural(length, "character", "characters")}, not ${expected}`,
      number_not_digit: ({ position, character }) =>
        `character ${position} is “${character}”, not a digit`,
      number_not_digit_or_capital: ({ position, character }) =>
        `character ${position} is “${character}”, neither a digit nor a capital letter`,
      check_character_ok: ({ character }) => `check character “${character}”`,
      check_character_lowercase_x: () => "the check character is a lower-case “x”; it must be “X”",
      check_character_mismatch: ({ found, expected }) =>
        `the check character is “${found}”, the number's first 17 characters give “${expected}”`,
      check_digit_ok: ({ digit }) => `check digit “${digit}”`,
      check_digit_mismatch: ({ found, expected }) =>
        `the check digit is “${found}”, the number gives “${expected}”`,
      no_previous_number: () => "the card has no previous number",
      number_too_short: () => "the number is too short to hold the birth date or the gender digit",
      date_missing: ({ field }) => `no ${dateField(field)} on the card`,
      date_invalid: ({ field, text }) => `the ${dateField(field)} “${text}” is no date`,
      number_birth_date_invalid: ({ text }) => `the number's birth date “${text}” is no date`,
      birth_date_in_future: ({ date, today }) => `${day(date)} is after today, ${day(today)}`,
      birth_date_ok: ({ date }) => `born ${day(date)}`,
      birth_date_matches_number: ({ date }) => `born ${day(date)}, as in the number`,
      birth_date_from_number: ({ date }) => `born ${day(date)}, from the card number`,
      birth_date_mismatch: ({ in_number: inNumber, on_card: onCard }) =>
        `the number holds “${inNumber}”, the card “${onCard}”`,
      gender_not_compared: ({ gender }) => `the gender “${gender}” is not compared`,
      gender_matches: ({ digit, gender }) =>
        `digit 17 is ${digit} (${gender === "male" ? "odd, male" : "even, female"})`,
      gender_mismatch: ({ digit, number_gender: numberGender, card_gender: cardGender }) =>
        `digit 17 is ${digit} (${numberGender}), the card says ${cardGender}`,
      region_province: ({ code, province }) => `${code} ${province}`,
      region_unknown_province: ({ code }) => `“${code}” is no province-level code`,
      region_hong_kong: ({ code }) => `${code}, residents of Hong Kong`,
      region_macao: ({ code }) => `${code}, residents of Macao`,
      region_taiwan: ({ code }) => `${code}, residents of Taiwan`,
      region_not_permit: ({ prefix }) =>
        `the number starts with “${prefix}”, not 810000, 820000 or 830000`,
      region_not_foreigner: ({ character }) => `the number starts with “${character}”, not “9”`,
      region_foreigner: ({
        province_code: provinceCode, province, country_numeric: numeric, nationality,
      }) => `${provinceCode} ${province}; ${numeric} ${country(nationality)}`,
      nationality_unknown: ({ nationality }) => `the nationality “${nationality}” is no country code`,
      nationality_mismatch: ({ in_number: inNumber, country_numeric: numeric, nationality }) =>
        `characters 4 to 6 are “${inNumber}”, the nationality is ${numeric} ${country(nationality)}`,
      long_term_not_allowed: () => "only a resident identity card can be valid long-term",
      validity_dates_reversed: ({ from, until }) =>
        `valid from ${day(from)} is after valid until ${day(until)}`,
      not_yet_valid: ({ from, days }) => `valid from ${day(from)}, in ${plural(days, "day", "days")}`,
      expired: ({ until, days }) => `expired on ${day(until)}, ${plural(days, "day", "days")} ago`,
      valid: ({ until, days }) => days === 0
        ? `valid until ${day(until)}: today is the last day`
        : `valid until ${day(until)}, ${plural(days, "day", "days")} left`,
      valid_long_term: ({ from }) => `valid since ${day(from)}, long-term`,
    },

    failures: {
      no_card: { say: "Place the card on the reader and try again." },
      reader_unavailable: { say: "Plug in the card reader and try again." },
      card_removed: { say: "The card was moved during the read: leave it on the reader and try again." },
      reader_busy: { say: "The reader is busy: try again in a moment." },
      unreadable_card: {
        say: "The card's data could not be read: try again; if it keeps failing, the card may be damaged.",
      },
      decoder_missing: {
        say: "The card's photo cannot be shown: ask your administrator.",
        detail: () => "The photo decoder library is not installed on the service's computer.",
      },
      reader_library_missing: {
        say: "The card reader's software is not installed: ask your administrator.",
        detail: () =>
          "The service cannot find the reader's own library: install the reader's driver on this computer.",
      },
      token_missing: {
        say: "This page has no access token: ask your administrator.",
        detail: () =>
          "The service was started with --token-file and asks for a token; add ?settings=1 to the " +
          "page's address to enter it.",
      },
      token_wrong: {
        say: "This page's access token is wrong: ask your administrator.",
        detail: () =>
          "The token is not the service's; add ?settings=1 to the page's address to check it.",
      },
      not_running: {
        say: "The card service is not running: ask your administrator.",
        detail: ({ address }) => `Start velk-serve on this computer, at ${address}.`,
      },
      origin_refused: {
        say: "This page may not use the card service: ask your administrator.",
        detail: ({ origin }) => `Start velk-serve with --allow-origin ${origin}.`,
      },
      local_network_blocked: {
        say: "The browser keeps this page from the card service: ask your administrator.",
        detail: ({ origin }) =>
          "The administrator must allow this site to reach the card reader service: add " +
          `${origin} to the browser policy LocalNetworkAccessAllowedForUrls.`,
      },
      not_loopback: {
        say: "This page is set to a card service on another computer: ask your administrator.",
        detail: ({ address }) =>
          `The token goes only to the service on this computer; ${address} is not. Set "service" ` +
          "in the page's config.json to http://127.0.0.1:PORT.",
      },
      bad_answer: {
        say: "The card service's answer cannot be read: ask your administrator.",
        detail: ({ address, status }) =>
          `The answer from ${address} is not the card service's (HTTP ${status}).`,
      },
      file: {
        say: "This page must be opened from a web server: ask your administrator.",
        detail: () =>
          "This page was opened as a file (file://), and the card service accepts no such page. " +
          "Run python3 -m http.server 8080 in the page's folder and open http://localhost:8080/ " +
          "(with velk-serve started with --allow-origin http://localhost:8080).",
      },
      other: {
        say: "The card service refused the read: ask your administrator.",
        detail: ({ status, message }) => `HTTP ${status}: ${message}`,
      },
    },
    steps: {
      "opening the port": "opening the port",
      "finding the card": "finding the card",
      "reading the card": "reading the card",
    },
    readerDetail: (step, status, text) => `Reader: ${step}, status ${status} (${text})`,

    autoWaiting: "Reading automatically: place the card on the reader.",
    autoConnecting: "Reading automatically: connecting to the card service…",
    autoReaderGone: "The card reader is not connected: plug it in, and the page goes on by itself.",
    autoServiceGone:
      "The card service is not running: ask your administrator; the page goes on by itself when it is back.",
    // Automatic mode reads a card when it is placed: what to do is to place it again.
    autoFailures: {
      no_card: "No card was read: lift the card and put it back, or press F2.",
      card_removed: "The card was moved during the read: lift the card and put it back, or press F2.",
      reader_busy: "The reader is busy: lift the card and put it back, or press F2.",
      unreadable_card:
        "The card's data could not be read: lift the card and put it back, or press F2; if it keeps failing, the card may be damaged.",
    },
    autoRemembered:
      "This browser remembers whether this page reads automatically; nothing of any card is stored.",

    // The card on the reader, as the page follows it in every mode.
    cardLeft: "The card was taken off the reader, and its details were cleared from the screen.",
    cardLeftKept:
      "The card was taken off the reader: the details on the screen are for reference, not the card on the reader.",
    cardGone: "Card removed",
    cardPlaced: "A card is on the reader: press Read card.",
    stillOnReader: "The card is still on the reader: to see it again, press Read card (F2).",
    stillOnReaderAuto:
      "The card is still on the reader: to see it again, lift the card and put it back, or press F2.",
  };
})();
