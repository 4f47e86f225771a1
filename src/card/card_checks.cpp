/*
 * Judges one decoded card against itself and against a given day: the check character of its
 * number, its previous number, birth date, gender, region code and validity period. check_card
 * runs the six checks in a fixed order, and each builds a Finding that ok, failed or
 * not_applicable turns into a CheckResult. A check stops at its first fault, so the earlier tests
 * also guard the indexing and arithmetic of the later ones. Each result carries a code with
 * parameters, an English sentence and a bit set of the card facts it shows, which withheld can
 * blank out. Apart from constant tables nothing is shared between calls, and today comes in as an
 * argument.
 */
#include "card_checks.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "card_fields.hpp"
#include "card_value.hpp"
#include "ucs2_utf8.hpp"

namespace velk::card {
namespace {

using Chars = std::u16string;

// One row of the country table. The numeric code is an int and so has lost its leading zeros;
// three_digits puts them back before it is compared with a card number.
struct Country {
    const char *alpha3;
    int numeric;
    const char *name;
};

// ISO 3166-1, generated from the iso-codes package at build time.
constexpr Country kCountries[] = {
#include "iso_countries.inc"
};

// One row of the province table. The code is a plain number, so province_of has to turn its two
// characters into a value before it searches.
struct Province {
    int code;
    const char *name;
};

// The province-level divisions, by the first two digits of a number.
constexpr Province kProvinces[] = {
    {11, "北京市"},       {12, "天津市"},         {13, "河北省"},           {14, "山西省"},
    {15, "内蒙古自治区"}, {21, "辽宁省"},         {22, "吉林省"},           {23, "黑龙江省"},
    {31, "上海市"},       {32, "江苏省"},         {33, "浙江省"},           {34, "安徽省"},
    {35, "福建省"},       {36, "江西省"},         {37, "山东省"},           {41, "河南省"},
    {42, "湖北省"},       {43, "湖南省"},         {44, "广东省"},           {45, "广西壮族自治区"},
    {46, "海南省"},       {50, "重庆市"},         {51, "四川省"},           {52, "贵州省"},
    {53, "云南省"},       {54, "西藏自治区"},     {61, "陕西省"},           {62, "甘肃省"},
    {63, "青海省"},       {64, "宁夏回族自治区"}, {65, "新疆维吾尔自治区"},
};

// One kind of residence permit, told apart by the first six characters of the number. The prefix
// is UTF-16 so that it compares directly with the number, without conversion.
struct PermitRegion {
    const char16_t *prefix;
    const char *name;
    const char *code; // of the region check's result
};

// Residence permits of Hong Kong, Macao and Taiwan residents.
constexpr PermitRegion kPermitRegions[] = {
    {u"810000", "Hong Kong", "region_hong_kong"},
    {u"820000", "Macao", "region_macao"},
    {u"830000", "Taiwan", "region_taiwan"},
};

// The weight at index i is 2 to the power 17 - i, modulo 11: index 0 gives 2^17 mod 11 = 7 and
// index 16 gives 2. The order therefore matters as much as the values.
constexpr int kMod11Weights[17] = {7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
// Used in rotation by index modulo 3, so characters 1, 4, 7 and so on weigh 7.
constexpr int k731Weights[3] = {7, 3, 1};

// 17 digits and a check character in the long form, 14 characters and a check digit in the short
// one. The loops and indexes below rely on these lengths.
constexpr std::size_t kLongNumber = 18;
constexpr std::size_t kShortNumber = 15;

// Accepts the ASCII digits only, so a full-width digit is refused. digit_value subtracts '0'
// without a test of its own and needs this one to have passed first.
bool is_digit(char16_t ch) { return ch >= u'0' && ch <= u'9'; }
bool is_capital(char16_t ch) { return ch >= u'A' && ch <= u'Z'; }
int digit_value(char16_t ch) { return ch - u'0'; }

// A character for a message, quoted: 'x'.
std::string quoted(char16_t ch) { return "'" + utf8(Chars(1, ch)) + "'"; }

// Only adds an "s", so the unit must be a word with a regular plural: 1 gives "1 day", 0 gives "0
// days".
std::string plural(long count, const char *unit)
{
    return std::to_string(count) + " " + unit + (count == 1 ? "" : "s");
}

// "character 5" counts from 1, as people count.
std::string character_at(std::size_t index) { return "character " + std::to_string(index + 1); }

using Params = std::vector<CheckParam>;

// What one check found: its code, params and English reason, and what of
// the card they show.
struct Finding {
    // Stable name of the finding for programs, while detail is the same finding as a sentence for
    // people.
    const char *code;
    Params params;
    // Bits of check_fact, joined with |. They must cover whatever params and detail give away,
    // including what a reader could work out from them; 0 means nothing of the card is shown.
    unsigned reveals;
    std::string detail;
};

// Builds the result by position. CheckResult takes detail before reveals, the reverse of Finding,
// so the two lists must not be aligned by habit. The finding is taken by value so that its strings
// and params can be moved on.
CheckResult result(const char *key, CheckOutcome outcome, Finding finding)
{
    return {key,
            outcome,
            finding.code,
            std::move(finding.params),
            std::move(finding.detail),
            finding.reveals};
}

CheckResult ok(const char *key, Finding finding)
{
    return result(key, CheckOutcome::ok, std::move(finding));
}

CheckResult failed(const char *key, Finding finding)
{
    return result(key, CheckOutcome::failed, std::move(finding));
}

CheckResult not_applicable(const char *key, Finding finding)
{
    return result(key, CheckOutcome::notApplicable, std::move(finding));
}

// A check that has nothing to judge on this kind of card.
CheckResult does_not_apply(const char *key, const char *why)
{
    // The params are empty and reveals is 0 because the reason depends on the kind of card alone,
    // not on anything printed on it.
    return not_applicable(key, {"not_applicable", {}, 0, why});
}

// True for the kinds whose number has 18 characters. Any other kind counts as having a
// 15-character number, which holds for the first permanent-residence layout; check_card has
// already turned unknown kinds away.
bool has_long_number(CardKind kind)
{
    return kind == VELK_KIND_RESIDENT_ID || kind == VELK_KIND_RESIDENCE_PERMIT ||
           kind == VELK_KIND_PERMANENT_RESIDENCE_V2;
}

// The first of the first `end` characters that `fits` rejects.
template <typename Fits>
std::optional<std::size_t> first_misfit(const Chars &chars, std::size_t end, Fits fits)
{
    // Indexes without looking at the size, so the caller must have made sure of at least `end`
    // characters, as the number checks do with wrong_length. The index returned counts from 0.
    for (std::size_t i = 0; i < end; ++i)
        if (!fits(chars[i]))
            return i;
    return std::nullopt;
}

// ISO 7064 MOD 11-2 over the 17 digits; 10 is written 'X'.
char16_t mod11_check_character(const Chars &number)
{
    // Needs at least 17 characters, all digits: anything else would add a meaningless value to the
    // sum rather than be reported.
    int sum = 0;
    for (std::size_t i = 0; i < 17; ++i)
        sum += digit_value(number[i]) * kMod11Weights[i];
    // The outer modulo folds 11 and 12 back into range. A sum of 167 leaves 2, and 12 - 2 = 10 is
    // written 'X'; remainder 0 gives 12, thus '1'; remainder 1 gives 11, thus '0'.
    const int check = (12 - sum % 11) % 11;
    return check == 10 ? u'X' : static_cast<char16_t>(u'0' + check);
}

// The 7-3-1 check digit over the first 14 characters: digits as their
// value, capitals as 10 to 35.
char16_t check_digit_731(const Chars &number)
{
    // Example: "CHN" followed by eleven zeros has the values 12, 17 and 23, so the sum is 12*7 +
    // 17*3 + 23*1 = 158 and the check digit is '8'.
    int sum = 0;
    for (std::size_t i = 0; i < 14; ++i) {
        const char16_t ch = number[i];
        // Whatever is not a digit is treated as a capital letter, so the caller must have refused
        // all other characters before.
        const int value = is_digit(ch) ? digit_value(ch) : ch - u'A' + 10;
        sum += value * k731Weights[i % 3];
    }
    return static_cast<char16_t>(u'0' + sum % 10);
}

std::string one(char16_t ch) { return utf8(Chars(1, ch)); }

// Returns nothing when the length is right, so callers can go on to index the number up to that
// length. The caller supplies reveals because the same test serves the card number and the
// previous number.
std::optional<Finding> wrong_length(const Chars &number, std::size_t length, unsigned reveals)
{
    // Tested before the length so that an absent number is reported as missing and not as one of 0
    // characters.
    if (number.empty())
        return Finding{"number_missing", {}, reveals, "no number on the card"};
    if (number.size() != length) {
        const long size = static_cast<long>(number.size());
        return Finding{"number_length",
                       {{"length", size}, {"expected", static_cast<long>(length)}},
                       reveals,
                       "the number has " + plural(size, "character") + ", not " +
                           std::to_string(length)};
    }
    return std::nullopt;
}

// A character of the number that is none of what belongs there.
Finding misfit(const char *code, const Chars &number, std::size_t at, const char *wanted,
               unsigned reveals)
{
    // `at` counts from 0 and must lie within the number; the position given out counts from 1, so
    // index 16 is reported as 17.
    return {code,
            {{"position", static_cast<long>(at + 1)}, {"character", one(number[at])}},
            reveals,
            character_at(at) + " is " + quoted(number[at]) + ", " + wanted};
}

Finding check_mismatch(const char *code, char16_t found, char16_t expected, const char *what,
                       unsigned reveals)
{
    return {code,
            {{"found", one(found)}, {"expected", one(expected)}},
            reveals,
            std::string(what) + " is " + quoted(found) + ", the number's characters give " +
                quoted(expected)};
}

// The order of the steps is fixed: the length makes indexes 0 to 17 valid, the digit test makes
// the weighted sum meaningful, and only then is the last character compared.
CheckResult check_long_number(const char *key, const Chars &number)
{
    constexpr unsigned reveals = check_fact::number;
    if (auto fault = wrong_length(number, kLongNumber, reveals))
        return failed(key, std::move(*fault));
    // Covers the first 17 characters only, since the 18th may rightly be 'X'.
    if (auto at = first_misfit(number, 17, is_digit))
        return failed(key, misfit("number_not_digit", number, *at, "not a digit", reveals));
    const char16_t expected = mod11_check_character(number);
    const char16_t found = number[17];
    if (found == expected)
        return ok(key, {"check_character_ok",
                        {{"character", one(found)}},
                        reveals,
                        "check character " + quoted(found)});
    // A lower-case 'x' gets its own code only where 'X' would have been right. If the digits call
    // for another character, it is reported below as an ordinary mismatch.
    if (found == u'x' && expected == u'X')
        return failed(key, {"check_character_lowercase_x",
                            {},
                            reveals,
                            "check character is a lower-case 'x'; it must be 'X'"});
    return failed(key, check_mismatch("check_character_mismatch", found, expected,
                                      "check character", reveals));
}

// Shared by the 15-character card number and the previous number of the second permanent-residence
// layout, which differ only in key and in the fact they reveal.
CheckResult check_short_number(const char *key, const Chars &number, unsigned reveals)
{
    if (auto fault = wrong_length(number, kShortNumber, reveals))
        return failed(key, std::move(*fault));
    const auto digit_or_capital = [](char16_t ch) { return is_digit(ch) || is_capital(ch); };
    if (auto at = first_misfit(number, 14, digit_or_capital))
        return failed(key, misfit("number_not_digit_or_capital", number, *at,
                                  "neither a digit nor a capital letter", reveals));
    // The 15th character needs no test of its own: the expected one is always a digit, so a letter
    // there simply ends as a mismatch.
    const char16_t expected = check_digit_731(number);
    const char16_t found = number[14];
    if (found == expected)
        return ok(
            key,
            {"check_digit_ok", {{"digit", one(found)}}, reveals, "check digit " + quoted(found)});
    return failed(key,
                  check_mismatch("check_digit_mismatch", found, expected, "check digit", reveals));
}

CheckResult check_number(const Card &card)
{
    constexpr const char *key = "number_check";
    const CardKind kind = card.kind;
    const Chars number = card.number();
    if (has_long_number(kind))
        return check_long_number(key, number);
    return check_short_number(key, number, check_fact::number);
}

CheckResult check_previous_number(const Card &card)
{
    constexpr const char *key = "previous_number_check";
    if (card.kind != VELK_KIND_PERMANENT_RESIDENCE_V2)
        return does_not_apply(key, "only the second permanent-residence layout has one");
    const Chars number = card.chars("previous_number");
    // Having no previous number is a normal state of the card, not a fault. It must be caught
    // here, because check_short_number would fail an empty number as missing.
    if (number.empty())
        return not_applicable(key, {"no_previous_number",
                                    {},
                                    check_fact::previousNumber,
                                    "the card has no previous number"});
    return check_short_number(key, number, check_fact::previousNumber);
}

// A date that is missing or no date: `field` names it as card_dates() does,
// `what` in words.
Finding no_date(const char *field, const std::string &text, const char *what, unsigned reveals)
{
    // Expects a text that has already failed to parse as a date, and only sorts out why: empty
    // means missing, anything else is quoted as invalid.
    if (text.empty())
        return {"date_missing",
                {{"field", std::string(field)}},
                reveals,
                std::string("no ") + what + " on the card"};
    return {"date_invalid",
            {{"field", std::string(field)}, {"text", text}},
            reveals,
            std::string(what) + " '" + text + "' is no date YYYYMMDD"};
}

// `how` is appended directly to the ISO date, so it brings its own comma and space, or is empty
// when the date was compared with nothing.
Finding birth_date_found(const char *code, CivilDate date, const char *how)
{
    return {code, {{"date", to_iso(date)}}, check_fact::birthDate, to_iso(date) + how};
}

// For the layout that has no birth date field: the date is taken from the number itself, so there
// is nothing to compare it with, and it can only be absent, impossible or in the future.
CheckResult check_number_birth_date(const char *key, const Chars &number, CivilDate today)
{
    // Keeps a shorter number from reaching number_birth_digits. Here the finding reveals the
    // number, whereas the later ones show only the birth date.
    if (number.size() < 14)
        return failed(key, {"number_too_short",
                            {},
                            check_fact::number,
                            "the number is too short to hold a birth date"});
    const std::string text = utf8(number_birth_digits(number));
    const auto date = parse_civil_date(text);
    if (!date)
        return failed(key, {"number_birth_date_invalid",
                            {{"text", text}},
                            check_fact::birthDate,
                            "the number's birth date '" + text + "' is no date YYYYMMDD"});
    // Strictly later, so a card holder born today passes.
    if (*date > today)
        return failed(key, {"birth_date_in_future",
                            {{"date", to_iso(*date)}, {"today", to_iso(today)}},
                            check_fact::birthDate,
                            to_iso(*date) + " is after today, " + to_iso(today)});
    return ok(key, birth_date_found("birth_date_from_number", *date, ", from the card number"));
}

// Judges the printed date by itself first, and then, for kinds with an 18-character number,
// compares it with the digits inside the number. A printed date that is missing, invalid or in the
// future is therefore reported before any disagreement with the number.
CheckResult check_birth_date(const Card &card, CivilDate today)
{
    constexpr const char *key = "birth_date";
    const CardKind kind = card.kind;
    const Chars number = card.number();
    // Must come before the field is read: the record of this layout has no birth date.
    if (kind == VELK_KIND_PERMANENT_RESIDENCE_V2)
        return check_number_birth_date(key, number, today);
    const std::string text = card.text("birth_date");
    const auto date = parse_civil_date(text);
    if (!date)
        return failed(key, no_date("birth_date", text, "birth date", check_fact::birthDate));
    if (*date > today)
        return failed(key, {"birth_date_in_future",
                            {{"date", to_iso(*date)}, {"today", to_iso(today)}},
                            check_fact::birthDate,
                            to_iso(*date) + " is after today, " + to_iso(today)});
    // The 15-character number takes no part in this check, so a valid printed date is all that is
    // asked.
    if (!has_long_number(kind))
        return ok(key, birth_date_found("birth_date_ok", *date, ""));
    if (number.size() < 14)
        return failed(key, {"number_too_short",
                            {},
                            check_fact::number,
                            "the number is too short to hold the birth date"});
    const std::string inNumber = utf8(number_birth_digits(number));
    // Compared as text. The printed date has already parsed, so the number's part needs no
    // parsing: an impossible date or a stray letter there differs from it and shows up as a
    // mismatch.
    if (inNumber != text)
        return failed(key, {"birth_date_mismatch",
                            {{"in_number", inNumber}, {"on_card", text}},
                            check_fact::birthDate | check_fact::number,
                            "the number holds '" + inNumber + "', the card " + text});
    return ok(key, birth_date_found("birth_date_matches_number", *date, ", as in the number"));
}

// Compares the printed gender with the parity of the number's 17th character: odd is male, even is
// female. A '3' there with 男 on the card matches; with 女 it fails.
CheckResult check_gender(const Card &card)
{
    constexpr const char *key = "gender";
    const CardKind kind = card.kind;
    if (!has_long_number(kind))
        return does_not_apply(key, "a 15-character card number holds no gender");
    const std::string gender = card.text("gender");
    const bool male = gender == "男";
    // Parity can express only two values, so any other gender text, an empty one included, is set
    // aside as not applicable instead of failed.
    if (!male && gender != "女")
        return not_applicable(key, {"gender_not_compared",
                                    {{"gender", gender}},
                                    check_fact::gender,
                                    "gender '" + gender + "' is not compared"});
    const Chars number = card.number();
    // 17 characters are enough, as the check character is not used here; its absence is for
    // check_number to report.
    if (number.size() < 17)
        return failed(key, {"number_too_short",
                            {},
                            check_fact::number,
                            "the number is too short to hold the gender digit"});
    const char16_t digit = number[16];
    if (!is_digit(digit))
        return failed(key,
                      misfit("number_not_digit", number, 16, "not a digit", check_fact::number));
    const bool odd = digit_value(digit) % 2 == 1;
    const std::string found =
        "digit 17 is " + one(digit) + (odd ? " (odd, male)" : " (even, female)");
    const std::string numberGender = odd ? "male" : "female";
    // Both facts are marked even on a match, because the digit gives away the gender and the
    // finding also quotes a part of the number.
    constexpr unsigned reveals = check_fact::number | check_fact::gender;
    if (odd != male)
        return failed(key, {"gender_mismatch",
                            {{"digit", one(digit)},
                             {"number_gender", numberGender},
                             {"card_gender", std::string(male ? "male" : "female")}},
                            reveals,
                            found + ", the card says " + gender});
    return ok(
        key, {"gender_matches", {{"digit", one(digit)}, {"gender", numberGender}}, reveals, found});
}

// Null unless given exactly two digits that have a row in the table; "44" becomes 4*10 + 4 = 44
// and finds 广东省. The size is tested first because callers pass substrings, which can come out
// shorter. The pointer leads into the constant table and stays valid.
const Province *province_of(const Chars &twoDigits)
{
    if (twoDigits.size() != 2 || !is_digit(twoDigits[0]) || !is_digit(twoDigits[1]))
        return nullptr;
    const int code = digit_value(twoDigits[0]) * 10 + digit_value(twoDigits[1]);
    for (const Province &province : kProvinces)
        if (province.code == code)
            return &province;
    return nullptr;
}

// Once this returns nothing, province_of is known to find the same code, and the callers then
// dereference its result without a test of their own.
std::optional<Finding> check_province(const Chars &code)
{
    if (province_of(code) == nullptr)
        return Finding{"region_unknown_province",
                       {{"code", utf8(code)}},
                       check_fact::numberHead,
                       "'" + utf8(code) + "' is no province-level code"};
    return std::nullopt;
}

// Call only with a code that check_province has passed, as the null result of province_of is not
// handled here.
std::string province_text(const Chars &code) { return utf8(code) + " " + province_of(code)->name; }

CheckResult check_resident_region(const char *key, const Chars &number)
{
    // On an empty number substr yields an empty string and does not throw, so a missing number is
    // reported as an unknown province code.
    const Chars code = number.substr(0, 2);
    if (auto fault = check_province(code))
        return failed(key, std::move(*fault));
    return ok(key, {"region_province",
                    {{"code", utf8(code)}, {"province", std::string(province_of(code)->name)}},
                    check_fact::numberHead,
                    province_text(code)});
}

CheckResult check_permit_region(const char *key, const Chars &number)
{
    // compare takes at most six characters, so a number shorter than the prefix is merely unequal.
    for (const PermitRegion &region : kPermitRegions)
        if (number.compare(0, 6, region.prefix) == 0)
            return ok(key, {region.code,
                            {{"code", utf8(region.prefix)}},
                            check_fact::numberHead,
                            utf8(region.prefix) + ", residents of " + region.name});
    const std::string prefix = utf8(number.substr(0, 6));
    // The message spells out the three prefixes by hand; a new row in kPermitRegions has to be
    // added here too.
    return failed(key, {"region_not_permit",
                        {{"prefix", prefix}},
                        check_fact::numberHead,
                        "the number starts with '" + prefix + "', not 810000, 820000 or 830000"});
}

// An exact comparison, so a code in lower case or with padding finds no country.
const Country *country_of(const std::string &alpha3)
{
    for (const Country &country : kCountries)
        if (alpha3 == country.alpha3)
            return &country;
    return nullptr;
}

// Pads to the width used in a card number: 36 becomes "036". Without the zeros a country with a
// code below 100 would never match.
std::string three_digits(int value)
{
    char text[8];
    std::snprintf(text, sizeof text, "%03d", value);
    return text;
}

// Reads the head of the number as '9', two digits of province and three of country, and compares
// the last part with the nationality on the card. For "931036" with AUS, "31" is 上海市 and "036" is
// Australia's numeric code, so it passes.
CheckResult check_foreigner_region(const char *key, const Chars &number,
                                   const std::string &nationality)
{
    // Has to come first, since the next test reads character 0, and substr(1, 2) would throw on an
    // empty number.
    if (number.empty())
        return failed(key, {"number_missing", {}, check_fact::numberHead, "no number on the card"});
    if (number[0] != u'9')
        return failed(key, {"region_not_foreigner",
                            {{"character", one(number[0])}},
                            check_fact::numberHead,
                            "the number starts with " + quoted(number[0]) + ", not '9'"});
    const Chars province = number.substr(1, 2);
    if (auto fault = check_province(province))
        return failed(key, std::move(*fault));
    const Country *country = country_of(nationality);
    if (country == nullptr)
        return failed(key, {"nationality_unknown",
                            {{"nationality", nationality}},
                            check_fact::nationality,
                            "nationality '" + nationality + "' is no ISO 3166-1 country code"});
    const std::string numeric = three_digits(country->numeric);
    // Starting at index 3 cannot throw: a province of two digits was found after the '9', so there
    // are at least three characters. A number cut short there gives fewer than three characters
    // and fails the comparison.
    const std::string inNumber = utf8(number.substr(3, 3));
    const std::string countryText = numeric + " " + country->name + " (" + country->alpha3 + ")";
    if (inNumber != numeric)
        return failed(
            key,
            {"nationality_mismatch",
             {{"in_number", inNumber}, {"country_numeric", numeric}, {"nationality", nationality}},
             check_fact::numberHead | check_fact::nationality,
             "characters 4-6 are '" + inNumber + "', the nationality is " + countryText});
    // The number's country code names the nationality: its head says it all.
    return ok(key, {"region_foreigner",
                    {{"province_code", utf8(province)},
                     {"province", std::string(province_of(province)->name)},
                     {"country_numeric", numeric},
                     {"nationality", nationality}},
                    check_fact::numberHead,
                    province_text(province) + "; " + countryText});
}

// Which part of the number names a region depends on the kind of card, hence one function per
// layout. The default branch serves the first permanent-residence layout.
CheckResult check_region(const Card &card)
{
    constexpr const char *key = "region";
    const CardKind kind = card.kind;
    const Chars number = card.number();
    switch (kind) {
    case VELK_KIND_RESIDENT_ID:
        return check_resident_region(key, number);
    case VELK_KIND_RESIDENCE_PERMIT:
        return check_permit_region(key, number);
    case VELK_KIND_PERMANENT_RESIDENCE_V2:
        return check_foreigner_region(key, number, card.text("code"));
    default:
        return does_not_apply(key, "the first layout's card number has no region code");
    }
}

// Why the validity dates cannot be judged, if they cannot.
std::optional<Finding> validity_fault(const CardDate &from, const CardDate &until)
{
    using namespace check_fact;
    // The start is judged first and must be a real date; long-term is accepted only for the end.
    if (!from.date)
        return no_date("valid_from", from.text, "valid from", validFrom);
    if (!until.date && !until.longTerm) {
        // The text says long-term but the longTerm flag is not set, so this kind of card may not
        // use it. Without this case it would be reported as an invalid date.
        if (until.text == kLongTerm)
            return Finding{"long_term_not_allowed",
                           {},
                           validUntil,
                           "long-term (长期) ends only a resident identity card"};
        return no_date("valid_until", until.text, "valid until", validUntil);
    }
    // Equal dates pass, so a card may be valid for a single day. A long-term end has no date and
    // is not compared.
    if (until.date && *from.date > *until.date)
        return Finding{"validity_dates_reversed",
                       {{"from", to_iso(*from.date)}, {"until", to_iso(*until.date)}},
                       validFrom | validUntil,
                       "valid from " + to_iso(*from.date) + " is after valid until " +
                           to_iso(*until.date)};
    return std::nullopt;
}

CheckResult check_validity(const Card &card, CivilDate today)
{
    using namespace check_fact;
    constexpr const char *key = "validity";
    const CardDate &from = card.dates[kValidFrom];
    const CardDate &until = card.dates[kValidUntil];
    // After this test from.date is set, and until holds a date or is long-term; the dereferences
    // below depend on that.
    if (auto fault = validity_fault(from, until))
        return failed(key, std::move(*fault));
    const Validity validity = card_validity(card, today);
    // The count is absent only for a valid long-term card, whose finding does not use it, so the 0
    // never shows.
    const long days = validity.days.value_or(0);
    switch (validity.state) {
    case ValidityState::notYetValid:
        return failed(key, {"not_yet_valid",
                            {{"from", to_iso(*from.date)}, {"days", days}},
                            validFrom,
                            "not yet valid: valid from " + to_iso(*from.date) + ", in " +
                                plural(days, "day")});
    case ValidityState::expired:
        return failed(key,
                      {"expired",
                       {{"until", to_iso(*until.date)}, {"days", days}},
                       validUntil,
                       "expired on " + to_iso(*until.date) + ", " + plural(days, "day") + " ago"});
    // Only the valid state gets here: check_card has refused unknown kinds, and card_validity
    // finds no fault where validity_fault found none above.
    default:
        break;
    }
    // Must precede the last return, which dereferences until.date; a long-term card has none.
    if (until.longTerm)
        return ok(key, {"valid_long_term",
                        {{"from", to_iso(*from.date)}},
                        validFrom | validUntil,
                        "valid since " + to_iso(*from.date) + ", long-term"});
    return ok(key, {"valid",
                    {{"until", to_iso(*until.date)}, {"days", days}},
                    validUntil,
                    "valid until " + to_iso(*until.date) + ", " + plural(days, "day") + " left"});
}

} // namespace

// Places a day relative to the validity period and counts the days to the next limit or since the
// last one. It can be called without check_card and therefore tests the kind and the dates itself,
// answering unknown where they cannot be judged.
Validity card_validity(const Card &card, CivilDate today)
{
    if (!card.knownKind)
        return {ValidityState::unknown, std::nullopt};
    const CardDate &from = card.dates[kValidFrom];
    const CardDate &until = card.dates[kValidUntil];
    if (validity_fault(from, until))
        return {ValidityState::unknown, std::nullopt};
    // Tested before long-term, so a long-term card whose start lies ahead is still not yet valid.
    // The earlier date is passed first to days_between here and below.
    if (today < *from.date)
        return {ValidityState::notYetValid, days_between(today, *from.date)};
    if (until.longTerm)
        return {ValidityState::valid, std::nullopt};
    // The last day still counts as valid: with an end of 2030-01-01, that day gives valid with 0
    // days left, and 2030-01-02 gives expired by 1 day.
    if (today > *until.date)
        return {ValidityState::expired, days_between(*until.date, today)};
    return {ValidityState::valid, days_between(today, *until.date)};
}

const char *validity_key(ValidityState state)
{
    // Without a default label, compilers can warn when a new state is not handled. The return
    // after the switch also covers a value outside the enumeration.
    switch (state) {
    case ValidityState::valid:
        return "valid";
    case ValidityState::expired:
        return "expired";
    case ValidityState::notYetValid:
        return "not_yet_valid";
    case ValidityState::unknown:
        break;
    }
    return "unknown";
}

// Same pattern as validity_key: notApplicable and any value outside the enumeration leave the
// switch and share the last return.
const char *outcome_key(CheckOutcome outcome)
{
    switch (outcome) {
    case CheckOutcome::ok:
        return "ok";
    case CheckOutcome::failed:
        return "failed";
    case CheckOutcome::notApplicable:
        break;
    }
    return "not_applicable";
}

// Runs every check even when earlier ones fail, so one fault does not hide another. The results
// depend only on the card and on today.
std::vector<CheckResult> check_card(const Card &card, CivilDate today)
{
    // The checks choose their rules by kind, so none may run on an unknown one. Each title still
    // gets a result, and callers find the usual keys.
    if (!card.knownKind) {
        std::vector<CheckResult> results;
        for (const CheckTitle &check : kCheckTitles)
            results.push_back(
                not_applicable(check.key, {"kind_unknown", {}, 0, "unknown kind of card"}));
        return results;
    }
    // Moved in one by one: a braced list would copy each result.
    std::vector<CheckResult> results;
    results.reserve(std::size(kCheckTitles));
    results.push_back(check_number(card));
    results.push_back(check_previous_number(card));
    results.push_back(check_birth_date(card, today));
    results.push_back(check_gender(card));
    results.push_back(check_region(card));
    results.push_back(check_validity(card, today));
    return results;
}

// Keeps the key and the outcome, so a reader still learns whether the check passed. Code, params
// and detail are all replaced, as each can carry card data, and reveals becomes 0 to match.
// Whether to withhold is the caller's decision.
CheckResult withheld(const CheckResult &check)
{
    return {check.key,
            check.outcome,
            "withheld",
            {},
            "details withheld: they would show what this answer leaves out",
            0};
}

const CheckTitle *check_title(std::string_view key)
{
    // The string_view makes this a comparison of characters, not of pointers, so a key from any
    // source can be looked up. An unknown key gives null, which the caller has to handle.
    for (const CheckTitle &check : kCheckTitles)
        if (key == check.key)
            return &check;
    return nullptr;
}

} // namespace velk::card
