// The advisory checks of a card: does the number's check character hold,
// do birth date and gender agree with the number, does the number name a
// real region, is the card valid on the day. They judge the decoded card
// value; what the library decoded stays as it is.
#ifndef VELK_CARD_CARD_CHECKS_HPP
#define VELK_CARD_CARD_CHECKS_HPP

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "card_value.hpp"
#include "civil_date.hpp"

namespace velk::card {

enum class ValidityState { valid, expired, notYetValid, unknown };

// Where today falls in the card's validity. `days` counts the days left
// until the end date (0 on the last valid day; empty for long-term), the
// days past it when expired, the days until the start when not yet valid.
struct Validity {
    ValidityState state;
    std::optional<long> days;
};

Validity card_validity(const Card &card, CivilDate today);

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
    const char *key; // "number_check", ...
    CheckOutcome outcome;
    // A stable, language-neutral name of what was found ("expired",
    // "check_character_ok", ...; tests/data/check_codes.json lists them
    // all) and its params, from which an interface words the result in
    // its own language.
    const char *code;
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
std::vector<CheckResult> check_card(const Card &card, CivilDate today);

struct CheckTitle {
    const char *key;
    const char *english; // "Number check character"
    const char *chinese; // "号码校验位"
};

// The checks in the order check_card() gives them.
constexpr CheckTitle kCheckTitles[] = {
    {"number_check", "Number check character", "号码校验位"},
    {"previous_number_check", "Previous number check", "旧证件号码校验位"},
    {"birth_date", "Birth date", "出生日期"},
    {"gender", "Gender", "性别"},
    {"region", "Region", "地区代码"},
    {"validity", "Validity", "有效期"},
};

// The title of check `key`; null for a key that names none.
const CheckTitle *check_title(std::string_view key);

} // namespace velk::card

#endif
