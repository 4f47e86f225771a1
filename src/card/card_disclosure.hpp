// What of a card is handed out: a chosen set of items instead of the whole
// card, the age without the birth date, and masked numbers, names and
// addresses. velk-read --fields/--mask, velk-serve and the bindings all
// shape the card's JSON through here, so that a masked value looks the
// same in each.
#ifndef VELK_CARD_CARD_DISCLOSURE_HPP
#define VELK_CARD_CARD_DISCLOSURE_HPP

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <utility>

#include "card_checks.hpp"
#include "card_value.hpp"

namespace velk::card {

// An item is a field key of the card JSON's "fields" (of any kind: "name",
// "id_number", "card_number", "address", ...) or one of
//   photo, fingerprint  the photo and the fingerprint data
//   dates, checks, validity  those parts of the card JSON
//   age                 whole years on `today`, from the birth date
//   adult               age >= 18
bool is_known_item(std::string_view item);

// "name,age,photo" as a list; a message naming the first unknown or empty
// item instead.
struct ItemList {
    std::vector<std::string> items;
    std::string problem; // empty when the list is good
};
ItemList parse_item_list(std::string_view text);

struct Disclosure {
    // Nothing: the whole card, as without a choice.
    std::optional<std::vector<std::string>> items;
    bool mask = false;
};

bool discloses(const Disclosure &disclosure, std::string_view item);

// The number masked as its first 6 and last 4 characters with '*' for each
// character between; a value of 10 characters or fewer is all '*'.
std::string mask_number(std::string_view utf8);
// The first character, then '*' for each further one.
std::string mask_name(std::string_view utf8);
// The first 6 characters, then '*' for each further one.
std::string mask_address(std::string_view utf8);

// Whole years from the card's birth date to `today`; nothing when the card
// has no real birth date.
std::optional<int> age_on(const Card &card, CivilDate today);

// A field's value as a masked answer shows it: numbers, names and
// addresses masked, and what else would rebuild a masked part (the birth
// date, the first layout's authority code) all '*'; other fields as they
// are.
std::string masked_field(CardKind kind, std::string_view key, std::string_view value);

// What an answer shows: its fields (as shown, masked or not) and parts.
struct Shown {
    std::vector<std::pair<const char *, std::string>> fields;
    bool dates = false;
    bool validity = false;

    const std::string *field(std::string_view key) const;
};

// What of the card the answer `shown` gives, as check_fact bits: what a
// check's params may show in it. The checks are worked out on the real
// values, but a result whose code and params would show more than this
// (a masked or left-out number, birth date, gender, nationality or
// validity date) is withheld(): its outcome stays.
unsigned facts_given(const Card &card, const Shown &shown, bool mask, ValidityState state);

} // namespace velk::card

#endif
