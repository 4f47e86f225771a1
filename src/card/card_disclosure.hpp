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

#include "card_checks.hpp"
#include "card_json.hpp"

namespace velk::card {

// An item is a field key of card_json()'s "fields" (of any kind: "name",
// "id_number", "card_number", "address", ...) or one of
//   photo, fingerprint  the photo and the fingerprint data
//   dates, checks, validity  those parts of card_json()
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
    // Nothing: everything card_json() holds, as without a choice.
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

// card_json() with only the disclosed items (card_json() itself when
// nothing is chosen or masked): "kind", "kind_key",
// "kind_name", "status", "status_text" and "today" always; "fields" with
// the disclosed field keys of the card's kind (left out when none is);
// "dates", "validity", "checks", "age" and "adult" when disclosed. The
// photo and fingerprint are the caller's.
//
// Nothing in the answer rebuilds what it leaves out or masks. Masking
// takes the birth date too (the field, and "****-**-**" in "dates"), and
// what else shows a part of a masked number's hidden middle. The checks
// are worked out on the real values, but a result whose code and params
// would show what the answer does not give (a masked or left-out number,
// birth date, gender, nationality or validity date) becomes withheld():
// its outcome stays.
Json disclosed_card_json(const Card &card, std::int32_t status, CivilDate today,
                         const Disclosure &disclosure);

} // namespace velk::card

#endif
