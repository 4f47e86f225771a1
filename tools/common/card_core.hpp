// The card core (VelkCard.h) as the tools call it from C++: the card's
// JSON as text or as a value to print from, and what of a card an answer
// gives.
#ifndef VELK_TOOLS_CARD_CORE_HPP
#define VELK_TOOLS_CARD_CORE_HPP

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "VelkCard.h"
#include "VelkDecompose.h"
#include "tool_json.hpp"

namespace velk::tools {

// What of the card an answer gives: the items of VelkCard.h ("name",
// "age", "photo", ...; nothing for the whole card) and masking.
struct Disclosure {
    std::optional<std::vector<std::string>> items;
    bool mask = false;
};

// "name,age,photo" as items; a message naming the first unknown or empty
// item instead (the card core's).
struct ItemList {
    std::vector<std::string> items;
    std::string problem; // empty when the list is good
};
ItemList parse_item_list(const std::string &text);

// A day of the card core (YYYYMMDD) as "YYYY-MM-DD".
std::string day_text(std::int32_t day);

// velk_card_json() as text, in VELK_CARD_JSON_COMPACT or _PRETTY. Throws
// std::invalid_argument for a bad item list or day, which the callers
// have checked before.
std::string card_json_text(const CardRecord &record, std::int32_t status, std::int32_t today,
                           const Disclosure &disclosure, std::int32_t format);

// The same, parsed.
Json card_json(const CardRecord &record, std::int32_t status, std::int32_t today,
               const Disclosure &disclosure = {});

// Whether `disclosure` hands out `item`: every item when no list is given.
bool discloses(const Disclosure &disclosure, std::string_view item);

} // namespace velk::tools

#endif
