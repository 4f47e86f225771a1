package org.velkdecompose;

import java.io.BufferedReader;
import java.io.IOException;
import java.io.InputStream;
import java.io.InputStreamReader;
import java.io.UncheckedIOException;
import java.nio.charset.StandardCharsets;
import java.time.LocalDate;
import java.time.temporal.ChronoUnit;
import java.util.ArrayList;
import java.util.HashMap;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Locale;
import java.util.Map;
import java.util.Optional;
import java.util.OptionalLong;

/**
 * The tools' advisory checks of a decoded card, rule for rule and reason for reason, so that a
 * card's checks and JSON read the same here as in velk-read.
 */
final class CardChecks {
    private static final int[] MOD11_WEIGHTS = {7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
    private static final int[] WEIGHTS_731 = {7, 3, 1};
    private static final int LONG_NUMBER = 18;
    private static final int SHORT_NUMBER = 15;

    private static final Map<Integer, String> PROVINCES = provinces();
    private static final String[][] PERMIT_REGIONS = {
        {"810000", "Hong Kong", "region_hong_kong"}, {"820000", "Macao", "region_macao"},
        {"830000", "Taiwan", "region_taiwan"},
    };

    private CardChecks() {}

    /** A date of the card: the text it has, the date it means, and whether it reads long-term. */
    static final class CardDate {
        final String key;
        final String text;
        final Optional<LocalDate> date;
        final boolean longTerm;

        CardDate(String key, String text, boolean longTermAllowed) {
            this.key = key;
            this.text = text;
            this.date = Card.parseDate(text);
            this.longTerm = longTermAllowed && Card.LONG_TERM.equals(text);
        }
    }

    // ISO 3166-1 from Debian's iso-codes: alpha-3 code to {numeric, name}.
    private static final class Countries {
        static final Map<String, String[]> TABLE = load();

        private static Map<String, String[]> load() {
            Map<String, String[]> table = new HashMap<>();
            try (InputStream in = CardChecks.class.getResourceAsStream("iso_3166-1.tsv");
                    BufferedReader lines = new BufferedReader(new InputStreamReader(in, StandardCharsets.UTF_8))) {
                for (String line = lines.readLine(); line != null; line = lines.readLine()) {
                    String[] columns = line.split("\t", 3);
                    table.put(columns[0], new String[] {columns[1], columns[2]});
                }
            } catch (IOException error) {
                throw new UncheckedIOException(error);
            }
            return table;
        }
    }

    private static Map<Integer, String> provinces() {
        Object[][] rows = {
            {11, "北京市"}, {12, "天津市"}, {13, "河北省"}, {14, "山西省"}, {15, "内蒙古自治区"},
            {21, "辽宁省"}, {22, "吉林省"}, {23, "黑龙江省"}, {31, "上海市"}, {32, "江苏省"},
            {33, "浙江省"}, {34, "安徽省"}, {35, "福建省"}, {36, "江西省"}, {37, "山东省"},
            {41, "河南省"}, {42, "湖北省"}, {43, "湖南省"}, {44, "广东省"}, {45, "广西壮族自治区"},
            {46, "海南省"}, {50, "重庆市"}, {51, "四川省"}, {52, "贵州省"}, {53, "云南省"},
            {54, "西藏自治区"}, {61, "陕西省"}, {62, "甘肃省"}, {63, "青海省"},
            {64, "宁夏回族自治区"},
            {65, "新疆维吾尔自治区"},
        };
        Map<Integer, String> provinces = new HashMap<>();
        for (Object[] row : rows) {
            provinces.put((Integer) row[0], (String) row[1]);
        }
        return provinces;
    }

    // ----------------------------------------------------------------------------------------
    // Dates and validity.

    static List<CardDate> dates(Card card) {
        if (card.kind() == CardKind.PERMANENT_RESIDENCE_V2) {
            String block = card.field("block2");
            String number = card.field("card_number");
            return List.of(new CardDate("birth_date", numberBirthDigits(number), false),
                    new CardDate("valid_from", sub(block, 0, 8), false),
                    new CardDate("valid_until", sub(block, Math.min(8, block.length()), 8), false));
        }
        return List.of(new CardDate("birth_date", card.field("birth_date"), false),
                new CardDate("valid_from", card.field("valid_from"), false),
                new CardDate("valid_until", card.field("valid_until"), card.kind() == CardKind.RESIDENT_ID));
    }

    static Validity validity(Card card, LocalDate today) {
        List<CardDate> dates = dates(card);
        CardDate from = dates.get(1);
        CardDate until = dates.get(2);
        if (validityFault(from, until) != null) {
            return new Validity(Validity.State.UNKNOWN, OptionalLong.empty());
        }
        if (today.isBefore(from.date.get())) {
            return new Validity(Validity.State.NOT_YET_VALID, OptionalLong.of(daysBetween(today, from.date.get())));
        }
        if (until.longTerm) {
            return new Validity(Validity.State.VALID, OptionalLong.empty());
        }
        if (today.isAfter(until.date.get())) {
            return new Validity(Validity.State.EXPIRED, OptionalLong.of(daysBetween(until.date.get(), today)));
        }
        return new Validity(Validity.State.VALID, OptionalLong.of(daysBetween(today, until.date.get())));
    }

    private static long daysBetween(LocalDate from, LocalDate to) {
        return ChronoUnit.DAYS.between(from, to);
    }

    // Why the validity dates cannot be judged, or null if they can.
    private static Check validityFault(CardDate from, CardDate until) {
        String key = "validity";
        if (from.date.isEmpty()) {
            return noDate(key, "valid_from", from.text, "valid from");
        }
        if (until.date.isEmpty() && !until.longTerm) {
            return Card.LONG_TERM.equals(until.text)
                    ? failed(key, "long_term_not_allowed", "long-term (长期) ends only a resident identity card")
                    : noDate(key, "valid_until", until.text, "valid until");
        }
        if (until.date.isPresent() && from.date.get().isAfter(until.date.get())) {
            String start = from.date.get().toString();
            String end = until.date.get().toString();
            return failed(key, "validity_dates_reversed", "valid from " + start + " is after valid until " + end,
                    "from", start, "until", end);
        }
        return null;
    }

    // ----------------------------------------------------------------------------------------
    // The checks, in the tools' order.

    static List<Check> check(Card card, LocalDate today) {
        List<Check> checks = new ArrayList<>();
        checks.add(checkNumber(card));
        checks.add(checkPreviousNumber(card));
        checks.add(checkBirthDate(card, today));
        checks.add(checkGender(card));
        checks.add(checkRegion(card));
        checks.add(checkValidity(card, today));
        return checks;
    }

    private static Check result(String key, Check.Outcome outcome, String code, String reason, Object... params) {
        Map<String, Object> named = new LinkedHashMap<>();
        for (int i = 0; i < params.length; i += 2) {
            named.put((String) params[i], params[i + 1]);
        }
        return new Check(key, outcome, code, named, reason);
    }

    private static Check ok(String key, String code, String reason, Object... params) {
        return result(key, Check.Outcome.OK, code, reason, params);
    }

    private static Check failed(String key, String code, String reason, Object... params) {
        return result(key, Check.Outcome.FAILED, code, reason, params);
    }

    private static Check notApplicable(String key, String code, String reason, Object... params) {
        return result(key, Check.Outcome.NOT_APPLICABLE, code, reason, params);
    }

    private static boolean isDigit(char ch) {
        return ch >= '0' && ch <= '9';
    }

    private static boolean isCapital(char ch) {
        return ch >= 'A' && ch <= 'Z';
    }

    private static boolean hasLongNumber(CardKind kind) {
        return kind != CardKind.PERMANENT_RESIDENCE;
    }

    // As C++'s substr: at most `length` characters from `begin` on.
    private static String sub(String text, int begin, int length) {
        return text.substring(begin, Math.min(text.length(), begin + length));
    }

    private static String quoted(char ch) {
        return "'" + ch + "'";
    }

    private static String plural(long count, String unit) {
        return count + " " + unit + (count == 1 ? "" : "s");
    }

    // Counted from 1, as people count.
    private static String characterAt(int index) {
        return "character " + (index + 1);
    }

    private static Check wrongLength(String key, String number, int length) {
        if (number.isEmpty()) {
            return failed(key, "number_missing", "no number on the card");
        }
        if (number.length() != length) {
            return failed(key, "number_length", "the number has " + plural(number.length(), "character") + ", not " + length,
                    "length", (long) number.length(), "expected", (long) length);
        }
        return null;
    }

    private static Check misfit(String key, String code, String number, int at, String wanted) {
        char ch = number.charAt(at);
        return failed(key, code, characterAt(at) + " is " + quoted(ch) + ", " + wanted,
                "position", (long) at + 1, "character", String.valueOf(ch));
    }

    private static Check checkMismatch(String key, String code, char found, char expected, String what) {
        return failed(key, code, what + " is " + quoted(found) + ", the number's characters give " + quoted(expected),
                "found", String.valueOf(found), "expected", String.valueOf(expected));
    }

    // ISO 7064 MOD 11-2 over the first 17 digits; 10 is written 'X'.
    private static char mod11CheckCharacter(String number) {
        int sum = 0;
        for (int i = 0; i < 17; i++) {
            sum += (number.charAt(i) - '0') * MOD11_WEIGHTS[i];
        }
        int check = (12 - sum % 11) % 11;
        return check == 10 ? 'X' : (char) ('0' + check);
    }

    // The 7-3-1 check digit over the first 14 characters: digits as their value, capitals 10 to 35.
    private static char checkDigit731(String number) {
        int sum = 0;
        for (int i = 0; i < 14; i++) {
            char ch = number.charAt(i);
            int value = isDigit(ch) ? ch - '0' : ch - 'A' + 10;
            sum += value * WEIGHTS_731[i % 3];
        }
        return (char) ('0' + sum % 10);
    }

    private static Check checkLongNumber(String key, String number) {
        Check fault = wrongLength(key, number, LONG_NUMBER);
        if (fault != null) {
            return fault;
        }
        for (int i = 0; i < 17; i++) {
            if (!isDigit(number.charAt(i))) {
                return misfit(key, "number_not_digit", number, i, "not a digit");
            }
        }
        char expected = mod11CheckCharacter(number);
        char found = number.charAt(17);
        if (found == expected) {
            return ok(key, "check_character_ok", "check character " + quoted(found), "character", String.valueOf(found));
        }
        if (found == 'x' && expected == 'X') {
            return failed(key, "check_character_lowercase_x", "check character is a lower-case 'x'; it must be 'X'");
        }
        return checkMismatch(key, "check_character_mismatch", found, expected, "check character");
    }

    private static Check checkShortNumber(String key, String number) {
        Check fault = wrongLength(key, number, SHORT_NUMBER);
        if (fault != null) {
            return fault;
        }
        for (int i = 0; i < 14; i++) {
            char ch = number.charAt(i);
            if (!isDigit(ch) && !isCapital(ch)) {
                return misfit(key, "number_not_digit_or_capital", number, i, "neither a digit nor a capital letter");
            }
        }
        char expected = checkDigit731(number);
        char found = number.charAt(14);
        if (found == expected) {
            return ok(key, "check_digit_ok", "check digit " + quoted(found), "digit", String.valueOf(found));
        }
        return checkMismatch(key, "check_digit_mismatch", found, expected, "check digit");
    }

    private static Check checkNumber(Card card) {
        String key = "number_check";
        return hasLongNumber(card.kind()) ? checkLongNumber(key, card.number()) : checkShortNumber(key, card.number());
    }

    private static Check checkPreviousNumber(Card card) {
        String key = "previous_number_check";
        if (card.kind() != CardKind.PERMANENT_RESIDENCE_V2) {
            return notApplicable(key, "not_applicable", "only the second permanent-residence layout has one");
        }
        String number = card.field("previous_number");
        if (number.isEmpty()) {
            return notApplicable(key, "no_previous_number", "the card has no previous number");
        }
        return checkShortNumber(key, number);
    }

    // Characters 7 to 14 of an 18-character number: the birth date.
    private static String numberBirthDigits(String number) {
        return number.length() >= 14 ? sub(number, 6, 8) : "";
    }

    // A date that is missing or no date; `field` names it as the dates do.
    private static Check noDate(String key, String field, String text, String what) {
        if (text.isEmpty()) {
            return failed(key, "date_missing", "no " + what + " on the card", "field", field);
        }
        return failed(key, "date_invalid", what + " '" + text + "' is no date YYYYMMDD", "field", field, "text", text);
    }

    private static Check checkBirthDate(Card card, LocalDate today) {
        String key = "birth_date";
        CardKind kind = card.kind();
        String number = card.number();
        boolean fromNumber = kind == CardKind.PERMANENT_RESIDENCE_V2;
        String text = fromNumber ? numberBirthDigits(number) : card.field("birth_date");
        Optional<LocalDate> date = Card.parseDate(text);
        if (date.isEmpty()) {
            if (fromNumber && number.length() < 14) {
                return failed(key, "number_too_short", "the number is too short to hold a birth date");
            }
            if (fromNumber) {
                return failed(key, "number_birth_date_invalid", "the number's birth date '" + text + "' is no date YYYYMMDD",
                        "text", text);
            }
            return noDate(key, "birth_date", text, "birth date");
        }
        String iso = date.get().toString();
        if (date.get().isAfter(today)) {
            return failed(key, "birth_date_in_future", iso + " is after today, " + today,
                    "date", iso, "today", today.toString());
        }
        if (fromNumber) {
            return ok(key, "birth_date_from_number", iso + ", from the card number", "date", iso);
        }
        if (!hasLongNumber(kind)) {
            return ok(key, "birth_date_ok", iso, "date", iso);
        }
        if (number.length() < 14) {
            return failed(key, "number_too_short", "the number is too short to hold the birth date");
        }
        String inNumber = numberBirthDigits(number);
        if (!inNumber.equals(text)) {
            return failed(key, "birth_date_mismatch", "the number holds '" + inNumber + "', the card " + text,
                    "in_number", inNumber, "on_card", text);
        }
        return ok(key, "birth_date_matches_number", iso + ", as in the number", "date", iso);
    }

    private static Check checkGender(Card card) {
        String key = "gender";
        if (!hasLongNumber(card.kind())) {
            return notApplicable(key, "not_applicable", "a 15-character card number holds no gender");
        }
        String gender = card.gender();
        boolean male = gender.equals("男");
        if (!male && !gender.equals("女")) {
            return notApplicable(key, "gender_not_compared", "gender '" + gender + "' is not compared", "gender", gender);
        }
        String number = card.number();
        if (number.length() < 17) {
            return failed(key, "number_too_short", "the number is too short to hold the gender digit");
        }
        char digit = number.charAt(16);
        if (!isDigit(digit)) {
            return misfit(key, "number_not_digit", number, 16, "not a digit");
        }
        boolean odd = (digit - '0') % 2 == 1;
        String found = "digit 17 is " + digit + (odd ? " (odd, male)" : " (even, female)");
        String numberGender = odd ? "male" : "female";
        if (odd != male) {
            return failed(key, "gender_mismatch", found + ", the card says " + gender, "digit", String.valueOf(digit),
                    "number_gender", numberGender, "card_gender", male ? "male" : "female");
        }
        return ok(key, "gender_matches", found, "digit", String.valueOf(digit), "gender", numberGender);
    }

    private static String provinceOf(String twoDigits) {
        if (twoDigits.length() != 2 || !isDigit(twoDigits.charAt(0)) || !isDigit(twoDigits.charAt(1))) {
            return null;
        }
        return PROVINCES.get(Integer.parseInt(twoDigits));
    }

    private static Check checkRegion(Card card) {
        String key = "region";
        String number = card.number();
        switch (card.kind()) {
            case RESIDENT_ID:
                return checkResidentRegion(key, number);
            case RESIDENCE_PERMIT:
                return checkPermitRegion(key, number);
            case PERMANENT_RESIDENCE_V2:
                return checkForeignerRegion(key, number, card.field("code"));
            default:
                return notApplicable(key, "not_applicable", "the first layout's card number has no region code");
        }
    }

    private static Check unknownProvince(String key, String code) {
        return failed(key, "region_unknown_province", "'" + code + "' is no province-level code", "code", code);
    }

    private static Check checkResidentRegion(String key, String number) {
        String code = sub(number, 0, 2);
        String province = provinceOf(code);
        if (province == null) {
            return unknownProvince(key, code);
        }
        return ok(key, "region_province", code + " " + province, "code", code, "province", province);
    }

    private static Check checkPermitRegion(String key, String number) {
        for (String[] region : PERMIT_REGIONS) {
            if (number.startsWith(region[0])) {
                return ok(key, region[2], region[0] + ", residents of " + region[1], "code", region[0]);
            }
        }
        String prefix = sub(number, 0, 6);
        return failed(key, "region_not_permit", "the number starts with '" + prefix + "', not 810000, 820000 or 830000",
                "prefix", prefix);
    }

    private static Check checkForeignerRegion(String key, String number, String nationality) {
        if (number.isEmpty()) {
            return failed(key, "number_missing", "no number on the card");
        }
        if (number.charAt(0) != '9') {
            return failed(key, "region_not_foreigner", "the number starts with " + quoted(number.charAt(0)) + ", not '9'",
                    "character", String.valueOf(number.charAt(0)));
        }
        String code = sub(number, 1, 2);
        String province = provinceOf(code);
        if (province == null) {
            return unknownProvince(key, code);
        }
        String[] country = Countries.TABLE.get(nationality);
        if (country == null) {
            return failed(key, "nationality_unknown", "nationality '" + nationality + "' is no ISO 3166-1 country code",
                    "nationality", nationality);
        }
        String numeric = String.format(Locale.ROOT, "%03d", Integer.parseInt(country[0]));
        String inNumber = sub(number, 3, 3);
        String countryText = numeric + " " + country[1] + " (" + nationality + ")";
        if (!inNumber.equals(numeric)) {
            return failed(key, "nationality_mismatch", "characters 4-6 are '" + inNumber + "', the nationality is " + countryText,
                    "in_number", inNumber, "country_numeric", numeric, "nationality", nationality);
        }
        return ok(key, "region_foreigner", code + " " + province + "; " + countryText, "province_code", code,
                "province", province, "country_numeric", numeric, "nationality", nationality);
    }

    private static Check checkValidity(Card card, LocalDate today) {
        String key = "validity";
        List<CardDate> dates = dates(card);
        CardDate from = dates.get(1);
        CardDate until = dates.get(2);
        Check fault = validityFault(from, until);
        if (fault != null) {
            return fault;
        }
        Validity validity = validity(card, today);
        String start = from.date.get().toString();
        switch (validity.state()) {
            case NOT_YET_VALID: {
                long days = validity.days().getAsLong();
                return failed(key, "not_yet_valid", "not yet valid: valid from " + start + ", in " + plural(days, "day"),
                        "from", start, "days", days);
            }
            case EXPIRED: {
                long days = validity.days().getAsLong();
                String end = until.date.get().toString();
                return failed(key, "expired", "expired on " + end + ", " + plural(days, "day") + " ago",
                        "until", end, "days", days);
            }
            default:
                break;
        }
        if (until.longTerm) {
            return ok(key, "valid_long_term", "valid since " + start + ", long-term", "from", start);
        }
        long days = validity.days().getAsLong();
        String end = until.date.get().toString();
        return ok(key, "valid", "valid until " + end + ", " + plural(days, "day") + " left", "until", end, "days", days);
    }
}
