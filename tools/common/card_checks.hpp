// Advisory checks of a decoded card for the tools: does the number's check
// character hold, do birth date and gender agree with the number, does the
// number name a real region, is the card valid today. They only read the
// record; what the library decoded stays as it is.
#ifndef VELK_TOOLS_CARD_CHECKS_HPP
#define VELK_TOOLS_CARD_CHECKS_HPP

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "VelkDecompose.h"

namespace velk::tools {

// A day of the proleptic Gregorian calendar.
struct CivilDate {
    int year;
    int month;
    int day;
};

bool operator==(const CivilDate &a, const CivilDate &b);
bool operator!=(const CivilDate &a, const CivilDate &b);
bool operator<(const CivilDate &a, const CivilDate &b);
bool operator<=(const CivilDate &a, const CivilDate &b);
bool operator>(const CivilDate &a, const CivilDate &b);
bool operator>=(const CivilDate &a, const CivilDate &b);

// A real date written as the card writes it, "YYYYMMDD"; nothing else.
std::optional<CivilDate> parse_civil_date(std::string_view yyyymmdd);

// "YYYY-MM-DD", as given to --today; nothing else.
std::optional<CivilDate> parse_iso_date(std::string_view text);

// "YYYY-MM-DD".
std::string to_iso(CivilDate date);

// Days from `from` to `to`: negative when `to` comes first.
long days_between(CivilDate from, CivilDate to);

// The date on this computer's clock, in its time zone.
CivilDate today_local();

// The end date of a resident identity card that never expires.
constexpr std::string_view kLongTerm = "长期";

// A date of the card as the tools show it: `key` is "birth_date",
// "valid_from" or "valid_until"; `date` is empty for long-term and for text
// that is no date.
struct CardDate {
    const char *key;
    std::string text; // as the card has it
    std::optional<CivilDate> date;
    bool longTerm;
};

// The kind's dates in that order. The second permanent-residence layout
// has no date fields of its own: its birth date is the one its number
// holds, and its validity dates open its second text block.
std::vector<CardDate> card_dates(const CardRecord &record);

enum class ValidityState { valid, expired, notYetValid, unknown };

// Where today falls in the card's validity. `days` counts the days left
// until the end date (0 on the last valid day; empty for long-term), the
// days past it when expired, the days until the start when not yet valid.
struct Validity {
    ValidityState state;
    std::optional<long> days;
};

Validity card_validity(const CardRecord &record, CivilDate today);

// "valid", "expired", "not_yet_valid", "unknown"
const char *validity_key(ValidityState state);

enum class CheckOutcome { ok, failed, notApplicable };

// "ok", "failed", "not_applicable"
const char *outcome_key(CheckOutcome outcome);

// What a result's params and reason show of the card, one bit each, so
// that an answer without some of it can withhold them (card_disclosure).
namespace check_fact {
constexpr unsigned number = 1U << 0;         // the card's number, whole
constexpr unsigned numberHead = 1U << 1;     // the number's first six characters
constexpr unsigned previousNumber = 1U << 2; // the rebuilt previous number
constexpr unsigned birthDate = 1U << 3;
constexpr unsigned gender = 1U << 4;      // the gender field
constexpr unsigned nationality = 1U << 5; // the nationality field
constexpr unsigned validFrom = 1U << 6;
constexpr unsigned validUntil = 1U << 7;
} // namespace check_fact

// A param of a result: text, or a count (days, characters, a position).
struct CheckParam {
    std::string name;
    std::variant<std::string, long> value;
};

struct CheckResult {
    std::string key; // "number_check", ...
    CheckOutcome outcome;
    // A stable, language-neutral name of what was found ("expired",
    // "check_character_ok", ...; tests/data/check_codes.json lists them
    // all) and its params, from which an interface words the result in
    // its own language.
    std::string code;
    std::vector<CheckParam> params;
    std::string detail; // the reason in plain English, for logs and tools
    unsigned reveals;   // check_fact bits
};

// What a result becomes where its params would show what an answer does
// not hold: the outcome stays, the code is "withheld", no params, a
// neutral reason.
CheckResult withheld(const CheckResult &check);

// Every check, in this order, whatever the kind:
//   number_check           the number's check character
//   previous_number_check  the rebuilt previous number's check digit
//   birth_date             a real past date, the number's date
//   gender                 the number's gender digit
//   region                 the number's region (and nationality) code
//   validity               real dates in order, today within them
std::vector<CheckResult> check_card(const CardRecord &record, CivilDate today);

// Readable name of a check ("Number check character"); empty for a key
// that names none.
const char *check_title(std::string_view key);

// A record of `kind` with the given fields set from UTF-8 text, as the
// tools' JSON shows them (gender and ethnic group as text). For tests and
// for interfaces that start from field texts. Throws std::invalid_argument
// for a key the kind lacks or text too long for its field.
CardRecord record_from_fields(CardKind kind,
                              const std::vector<std::pair<std::string, std::string>> &fields);

} // namespace velk::tools

#endif
