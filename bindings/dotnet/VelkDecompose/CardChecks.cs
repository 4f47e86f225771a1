using System;
using System.Collections.Generic;
using System.Globalization;

namespace VelkDecompose
{
    // The advisory checks and dates of the tools, rule for rule and word for
    // word: does the number's check character hold, do birth date and gender
    // agree with the number, does it name a real region, is the card valid
    // on a given day. They read only the card's field texts.
    internal static class CardChecks
    {
        internal const string LongTerm = "长期";

        private const int LongNumber = 18;
        private const int ShortNumber = 15;

        private static readonly int[] Mod11Weights = { 7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2 };
        private static readonly int[] Weights731 = { 7, 3, 1 };

        private static readonly string[] CheckKeys =
        {
            "number_check", "previous_number_check", "birth_date", "gender", "region", "validity",
        };

        private static readonly string[] CheckTitles =
        {
            "Number check character", "Previous number check", "Birth date", "Gender", "Region", "Validity",
        };

        // The province-level divisions, by the first two digits of a number.
        private static readonly KeyValuePair<int, string>[] Provinces =
        {
            Province(11, "北京市"), Province(12, "天津市"), Province(13, "河北省"), Province(14, "山西省"),
            Province(15, "内蒙古自治区"), Province(21, "辽宁省"), Province(22, "吉林省"), Province(23, "黑龙江省"),
            Province(31, "上海市"), Province(32, "江苏省"), Province(33, "浙江省"), Province(34, "安徽省"),
            Province(35, "福建省"), Province(36, "江西省"), Province(37, "山东省"), Province(41, "河南省"),
            Province(42, "湖北省"), Province(43, "湖南省"), Province(44, "广东省"), Province(45, "广西壮族自治区"),
            Province(46, "海南省"), Province(50, "重庆市"), Province(51, "四川省"), Province(52, "贵州省"),
            Province(53, "云南省"), Province(54, "西藏自治区"), Province(61, "陕西省"), Province(62, "甘肃省"),
            Province(63, "青海省"), Province(64, "宁夏回族自治区"), Province(65, "新疆维吾尔自治区"),
        };

        // Residence permits of Hong Kong, Macao and Taiwan residents.
        private static readonly string[][] PermitRegions =
        {
            new[] { "810000", "Hong Kong", "region_hong_kong" },
            new[] { "820000", "Macao", "region_macao" },
            new[] { "830000", "Taiwan", "region_taiwan" },
        };

        // A date of the card: its text, the date it is (if it is one), and
        // whether it is the long-term end of a resident identity card.
        internal struct CardDate
        {
            internal string Text;
            internal DateTime? Date;
            internal bool LongTerm;
        }

        internal struct CardDates
        {
            internal CardDate Birth;
            internal CardDate ValidFrom;
            internal CardDate ValidUntil;
        }

        // The second permanent-residence layout has no date fields of its own:
        // its birth date is the one its number holds, and its validity dates
        // open its second text block.
        internal static CardDates DatesOf(Card card)
        {
            if (card.Kind == CardKind.PermanentResidenceV2)
            {
                string block = card.Text("block2");
                return new CardDates
                {
                    Birth = MakeDate(NumberBirthDigits(card.Text("card_number")), false),
                    ValidFrom = MakeDate(Part(block, 0, 8), false),
                    ValidUntil = MakeDate(Part(block, Math.Min(8, block.Length), 8), false),
                };
            }
            return new CardDates
            {
                Birth = MakeDate(card.Text("birth_date"), false),
                ValidFrom = MakeDate(card.Text("valid_from"), false),
                ValidUntil = MakeDate(card.Text("valid_until"), card.Kind == CardKind.ResidentId),
            };
        }

        internal static CardValidity ValidityOf(Card card, DateTime today)
        {
            CardDates dates = DatesOf(card);
            CardDate from = dates.ValidFrom, until = dates.ValidUntil;
            if (ValidityFault(from, until) != null)
                return new CardValidity(ValidityState.Unknown, null);
            if (today < from.Date.Value)
                return new CardValidity(ValidityState.NotYetValid, DaysBetween(today, from.Date.Value));
            if (until.LongTerm)
                return new CardValidity(ValidityState.Valid, null);
            if (today > until.Date.Value)
                return new CardValidity(ValidityState.Expired, DaysBetween(until.Date.Value, today));
            return new CardValidity(ValidityState.Valid, DaysBetween(today, until.Date.Value));
        }

        internal static CardCheck[] Check(Card card, DateTime today)
        {
            return new[]
            {
                CheckNumber(card), CheckPreviousNumber(card), CheckBirthDate(card, today), CheckGender(card),
                CheckRegion(card), CheckValidity(card, today),
            };
        }

        internal static string TitleOf(string key)
        {
            int index = Array.IndexOf(CheckKeys, key);
            return index >= 0 ? CheckTitles[index] : "";
        }

        internal static string OutcomeKey(CheckOutcome outcome)
        {
            switch (outcome)
            {
                case CheckOutcome.Ok:
                    return "ok";
                case CheckOutcome.Failed:
                    return "failed";
            }
            return "not_applicable";
        }

        internal static string ValidityKey(ValidityState state)
        {
            switch (state)
            {
                case ValidityState.Valid:
                    return "valid";
                case ValidityState.Expired:
                    return "expired";
                case ValidityState.NotYetValid:
                    return "not_yet_valid";
            }
            return "unknown";
        }

        // A real date written as the card writes it, "YYYYMMDD"; nothing else.
        internal static DateTime? ParseCardDate(string text)
        {
            if (text.Length != 8)
                return null;
            return DateOf(NumberOf(text, 0, 4), NumberOf(text, 4, 2), NumberOf(text, 6, 2));
        }

        // "YYYY-MM-DD", as the tools take --today; nothing else.
        internal static DateTime? ParseIsoDate(string text)
        {
            if (text.Length != 10 || text[4] != '-' || text[7] != '-')
                return null;
            return DateOf(NumberOf(text, 0, 4), NumberOf(text, 5, 2), NumberOf(text, 8, 2));
        }

        internal static string Iso(DateTime date)
        {
            return date.ToString("yyyy-MM-dd", CultureInfo.InvariantCulture);
        }

        private static KeyValuePair<int, string> Province(int code, string name)
        {
            return new KeyValuePair<int, string>(code, name);
        }

        private static bool IsDigit(char ch)
        {
            return ch >= '0' && ch <= '9';
        }

        private static bool IsCapital(char ch)
        {
            return ch >= 'A' && ch <= 'Z';
        }

        private static int DigitValue(char ch)
        {
            return ch - '0';
        }

        // As much of `text` from `start` as there is, up to `length` characters.
        private static string Part(string text, int start, int length)
        {
            return start >= text.Length ? "" : text.Substring(start, Math.Min(length, text.Length - start));
        }

        private static string Quoted(char ch)
        {
            return "'" + ch + "'";
        }

        private static string Plural(long count, string unit)
        {
            return count.ToString(CultureInfo.InvariantCulture) + " " + unit + (count == 1 ? "" : "s");
        }

        // "character 5" counts from 1, as people count.
        private static string CharacterAt(int index)
        {
            return "character " + (index + 1);
        }

        private static int? NumberOf(string text, int start, int length)
        {
            int value = 0;
            for (int i = start; i < start + length; i++)
            {
                if (!IsDigit(text[i]))
                    return null;
                value = value * 10 + DigitValue(text[i]);
            }
            return value;
        }

        private static DateTime? DateOf(int? year, int? month, int? day)
        {
            if (year == null || month == null || day == null || year < 1 || month < 1 || month > 12 || day < 1 ||
                day > DateTime.DaysInMonth(year.Value, month.Value))
                return null;
            return new DateTime(year.Value, month.Value, day.Value);
        }

        private static int DaysBetween(DateTime from, DateTime to)
        {
            return (int)(to.Date - from.Date).TotalDays;
        }

        private static CardDate MakeDate(string text, bool longTermAllowed)
        {
            return new CardDate
            {
                Text = text, Date = ParseCardDate(text), LongTerm = longTermAllowed && text == LongTerm,
            };
        }

        private static CardCheck Result(string key, CheckOutcome outcome, string code, string reason,
                                        object[] parameters)
        {
            var named = new List<KeyValuePair<string, object>>();
            for (int i = 0; i < parameters.Length; i += 2)
                named.Add(new KeyValuePair<string, object>((string)parameters[i], parameters[i + 1]));
            return new CardCheck(key, outcome, code, reason, named);
        }

        // `parameters` are the code's params, name then value.
        private static CardCheck Ok(string key, string code, string reason, params object[] parameters)
        {
            return Result(key, CheckOutcome.Ok, code, reason, parameters);
        }

        private static CardCheck Failed(string key, string code, string reason, params object[] parameters)
        {
            return Result(key, CheckOutcome.Failed, code, reason, parameters);
        }

        private static CardCheck NotApplicable(string key, string code, string reason, params object[] parameters)
        {
            return Result(key, CheckOutcome.NotApplicable, code, reason, parameters);
        }

        private static string NumberKey(CardKind kind)
        {
            return kind == CardKind.ResidentId || kind == CardKind.ResidencePermit ? "id_number" : "card_number";
        }

        private static bool HasLongNumber(CardKind kind)
        {
            return kind != CardKind.PermanentResidence;
        }

        // The first of the first `count` characters that `fits` rejects, or -1.
        private static int FirstMisfit(string text, int count, Func<char, bool> fits)
        {
            for (int i = 0; i < count; i++)
                if (!fits(text[i]))
                    return i;
            return -1;
        }

        // ISO 7064 MOD 11-2 over the 17 digits; 10 is written 'X'.
        private static char Mod11CheckCharacter(string number)
        {
            int sum = 0;
            for (int i = 0; i < 17; i++)
                sum += DigitValue(number[i]) * Mod11Weights[i];
            int check = (12 - sum % 11) % 11;
            return check == 10 ? 'X' : (char)('0' + check);
        }

        // The 7-3-1 check digit over the first 14 characters: digits as their
        // value, capitals as 10 to 35.
        private static char CheckDigit731(string number)
        {
            int sum = 0;
            for (int i = 0; i < 14; i++)
            {
                char ch = number[i];
                int value = IsDigit(ch) ? DigitValue(ch) : ch - 'A' + 10;
                sum += value * Weights731[i % 3];
            }
            return (char)('0' + sum % 10);
        }

        private static CardCheck WrongLength(string key, string number, int length)
        {
            if (number.Length == 0)
                return Failed(key, "number_missing", "no number on the card");
            if (number.Length != length)
                return Failed(key, "number_length",
                              "the number has " + Plural(number.Length, "character") + ", not " + length, "length",
                              number.Length, "expected", length);
            return null;
        }

        private static CardCheck Misfit(string key, string code, string number, int at, string wanted)
        {
            return Failed(key, code, CharacterAt(at) + " is " + Quoted(number[at]) + ", " + wanted, "position", at + 1,
                          "character", number[at].ToString());
        }

        private static CardCheck CheckMismatch(string key, string code, char found, char expected, string what)
        {
            return Failed(key, code, what + " is " + Quoted(found) + ", the number's characters give " + Quoted(expected),
                          "found", found.ToString(), "expected", expected.ToString());
        }

        private static CardCheck CheckLongNumber(string key, string number)
        {
            CardCheck fault = WrongLength(key, number, LongNumber);
            if (fault != null)
                return fault;
            int at = FirstMisfit(number, 17, IsDigit);
            if (at >= 0)
                return Misfit(key, "number_not_digit", number, at, "not a digit");
            char expected = Mod11CheckCharacter(number);
            char found = number[17];
            if (found == expected)
                return Ok(key, "check_character_ok", "check character " + Quoted(found), "character", found.ToString());
            if (found == 'x' && expected == 'X')
                return Failed(key, "check_character_lowercase_x", "check character is a lower-case 'x'; it must be 'X'");
            return CheckMismatch(key, "check_character_mismatch", found, expected, "check character");
        }

        private static CardCheck CheckShortNumber(string key, string number)
        {
            CardCheck fault = WrongLength(key, number, ShortNumber);
            if (fault != null)
                return fault;
            int at = FirstMisfit(number, 14, ch => IsDigit(ch) || IsCapital(ch));
            if (at >= 0)
                return Misfit(key, "number_not_digit_or_capital", number, at, "neither a digit nor a capital letter");
            char expected = CheckDigit731(number);
            char found = number[14];
            if (found == expected)
                return Ok(key, "check_digit_ok", "check digit " + Quoted(found), "digit", found.ToString());
            return CheckMismatch(key, "check_digit_mismatch", found, expected, "check digit");
        }

        private static CardCheck CheckNumber(Card card)
        {
            const string key = "number_check";
            string number = card.Text(NumberKey(card.Kind));
            return HasLongNumber(card.Kind) ? CheckLongNumber(key, number) : CheckShortNumber(key, number);
        }

        private static CardCheck CheckPreviousNumber(Card card)
        {
            const string key = "previous_number_check";
            if (card.Kind != CardKind.PermanentResidenceV2)
                return NotApplicable(key, "not_applicable", "only the second permanent-residence layout has one");
            string number = card.Text("previous_number");
            if (number.Length == 0)
                return NotApplicable(key, "no_previous_number", "the card has no previous number");
            return CheckShortNumber(key, number);
        }

        // Characters 7 to 14 of an 18-character number: the birth date.
        private static string NumberBirthDigits(string number)
        {
            return number.Length >= 14 ? Part(number, 6, 8) : "";
        }

        // A date that is missing or no date; `field` names it as the dates do.
        private static CardCheck NoDate(string key, string field, string text, string what)
        {
            if (text.Length == 0)
                return Failed(key, "date_missing", "no " + what + " on the card", "field", field);
            return Failed(key, "date_invalid", what + " '" + text + "' is no date YYYYMMDD", "field", field, "text",
                          text);
        }

        private static CardCheck CheckBirthDate(Card card, DateTime today)
        {
            const string key = "birth_date";
            string number = card.Text(NumberKey(card.Kind));
            bool fromNumber = card.Kind == CardKind.PermanentResidenceV2;
            string text = fromNumber ? NumberBirthDigits(number) : card.Text("birth_date");
            DateTime? date = ParseCardDate(text);
            if (date == null)
            {
                if (fromNumber && number.Length < 14)
                    return Failed(key, "number_too_short", "the number is too short to hold a birth date");
                if (fromNumber)
                    return Failed(key, "number_birth_date_invalid",
                                  "the number's birth date '" + text + "' is no date YYYYMMDD", "text", text);
                return NoDate(key, "birth_date", text, "birth date");
            }
            string iso = Iso(date.Value);
            if (date.Value > today)
                return Failed(key, "birth_date_in_future", iso + " is after today, " + Iso(today), "date", iso, "today",
                              Iso(today));
            if (fromNumber)
                return Ok(key, "birth_date_from_number", iso + ", from the card number", "date", iso);
            if (!HasLongNumber(card.Kind))
                return Ok(key, "birth_date_ok", iso, "date", iso);
            if (number.Length < 14)
                return Failed(key, "number_too_short", "the number is too short to hold the birth date");
            string inNumber = NumberBirthDigits(number);
            if (inNumber != text)
                return Failed(key, "birth_date_mismatch", "the number holds '" + inNumber + "', the card " + text,
                              "in_number", inNumber, "on_card", text);
            return Ok(key, "birth_date_matches_number", iso + ", as in the number", "date", iso);
        }

        private static CardCheck CheckGender(Card card)
        {
            const string key = "gender";
            if (!HasLongNumber(card.Kind))
                return NotApplicable(key, "not_applicable", "a 15-character card number holds no gender");
            string gender = card.Text("gender");
            bool male = gender == "男";
            if (!male && gender != "女")
                return NotApplicable(key, "gender_not_compared", "gender '" + gender + "' is not compared", "gender",
                                     gender);
            string number = card.Text(NumberKey(card.Kind));
            if (number.Length < 17)
                return Failed(key, "number_too_short", "the number is too short to hold the gender digit");
            char digit = number[16];
            if (!IsDigit(digit))
                return Misfit(key, "number_not_digit", number, 16, "not a digit");
            bool odd = DigitValue(digit) % 2 == 1;
            string found = "digit 17 is " + digit + (odd ? " (odd, male)" : " (even, female)");
            string numberGender = odd ? "male" : "female";
            if (odd != male)
                return Failed(key, "gender_mismatch", found + ", the card says " + gender, "digit", digit.ToString(),
                              "number_gender", numberGender, "card_gender", male ? "male" : "female");
            return Ok(key, "gender_matches", found, "digit", digit.ToString(), "gender", numberGender);
        }

        private static string ProvinceName(string twoDigits)
        {
            if (twoDigits.Length != 2 || !IsDigit(twoDigits[0]) || !IsDigit(twoDigits[1]))
                return null;
            int code = DigitValue(twoDigits[0]) * 10 + DigitValue(twoDigits[1]);
            foreach (KeyValuePair<int, string> province in Provinces)
                if (province.Key == code)
                    return province.Value;
            return null;
        }

        private static CardCheck ProvinceFault(string key, string code)
        {
            return ProvinceName(code) == null
                       ? Failed(key, "region_unknown_province", "'" + code + "' is no province-level code", "code", code)
                       : null;
        }

        private static string ProvinceText(string code)
        {
            return code + " " + ProvinceName(code);
        }

        private static CardCheck CheckResidentRegion(string key, string number)
        {
            string code = Part(number, 0, 2);
            return ProvinceFault(key, code) ??
                   Ok(key, "region_province", ProvinceText(code), "code", code, "province", ProvinceName(code));
        }

        private static CardCheck CheckPermitRegion(string key, string number)
        {
            string prefix = Part(number, 0, 6);
            foreach (string[] region in PermitRegions)
                if (prefix == region[0])
                    return Ok(key, region[2], region[0] + ", residents of " + region[1], "code", region[0]);
            return Failed(key, "region_not_permit",
                          "the number starts with '" + prefix + "', not 810000, 820000 or 830000", "prefix", prefix);
        }

        private static CardCheck CheckForeignerRegion(string key, string number, string nationality)
        {
            if (number.Length == 0)
                return Failed(key, "number_missing", "no number on the card");
            if (number[0] != '9')
                return Failed(key, "region_not_foreigner", "the number starts with " + Quoted(number[0]) + ", not '9'",
                              "character", number[0].ToString());
            string province = Part(number, 1, 2);
            CardCheck fault = ProvinceFault(key, province);
            if (fault != null)
                return fault;
            Countries.Country country = Array.Find(Countries.All, c => c.Alpha3 == nationality);
            if (country == null)
                return Failed(key, "nationality_unknown",
                              "nationality '" + nationality + "' is no ISO 3166-1 country code", "nationality",
                              nationality);
            string numeric = country.Numeric.ToString("D3", CultureInfo.InvariantCulture);
            string inNumber = Part(number, 3, 3);
            string countryText = numeric + " " + country.Name + " (" + country.Alpha3 + ")";
            if (inNumber != numeric)
                return Failed(key, "nationality_mismatch",
                              "characters 4-6 are '" + inNumber + "', the nationality is " + countryText, "in_number",
                              inNumber, "country_numeric", numeric, "nationality", nationality);
            return Ok(key, "region_foreigner", ProvinceText(province) + "; " + countryText, "province_code", province,
                      "province", ProvinceName(province), "country_numeric", numeric, "nationality", nationality);
        }

        private static CardCheck CheckRegion(Card card)
        {
            const string key = "region";
            string number = card.Text(NumberKey(card.Kind));
            switch (card.Kind)
            {
                case CardKind.ResidentId:
                    return CheckResidentRegion(key, number);
                case CardKind.ResidencePermit:
                    return CheckPermitRegion(key, number);
                case CardKind.PermanentResidenceV2:
                    return CheckForeignerRegion(key, number, card.Text("code"));
            }
            return NotApplicable(key, "not_applicable", "the first layout's card number has no region code");
        }

        // Why the validity dates cannot be judged, if they cannot.
        private static CardCheck ValidityFault(CardDate from, CardDate until)
        {
            const string key = "validity";
            if (from.Date == null)
                return NoDate(key, "valid_from", from.Text, "valid from");
            if (until.Date == null && !until.LongTerm)
                return until.Text == LongTerm
                           ? Failed(key, "long_term_not_allowed", "long-term (长期) ends only a resident identity card")
                           : NoDate(key, "valid_until", until.Text, "valid until");
            if (until.Date != null && from.Date.Value > until.Date.Value)
            {
                string start = Iso(from.Date.Value), end = Iso(until.Date.Value);
                return Failed(key, "validity_dates_reversed", "valid from " + start + " is after valid until " + end,
                              "from", start, "until", end);
            }
            return null;
        }

        private static CardCheck CheckValidity(Card card, DateTime today)
        {
            const string key = "validity";
            CardDates dates = DatesOf(card);
            CardDate from = dates.ValidFrom, until = dates.ValidUntil;
            CardCheck fault = ValidityFault(from, until);
            if (fault != null)
                return fault;
            CardValidity validity = ValidityOf(card, today);
            string start = Iso(from.Date.Value);
            switch (validity.State)
            {
                case ValidityState.NotYetValid:
                    return Failed(key, "not_yet_valid",
                                  "not yet valid: valid from " + start + ", in " + Plural(validity.Days.Value, "day"),
                                  "from", start, "days", validity.Days.Value);
                case ValidityState.Expired:
                {
                    string end = Iso(until.Date.Value);
                    return Failed(key, "expired", "expired on " + end + ", " + Plural(validity.Days.Value, "day") + " ago",
                                  "until", end, "days", validity.Days.Value);
                }
            }
            if (until.LongTerm)
                return Ok(key, "valid_long_term", "valid since " + start + ", long-term", "from", start);
            string last = Iso(until.Date.Value);
            return Ok(key, "valid", "valid until " + last + ", " + Plural(validity.Days.Value, "day") + " left", "until",
                      last, "days", validity.Days.Value);
        }
    }
}
