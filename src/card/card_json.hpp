// A card as the JSON object the tools and the service print, with its
// readable dates and the checks' results beside the card's own fields.
#ifndef VELK_CARD_CARD_JSON_HPP
#define VELK_CARD_CARD_JSON_HPP

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "card_checks.hpp"
#include "card_value.hpp"

namespace velk::card {

// Keys keep the order they are added in, so that "fields" lists a card's
// fields as the card holds them.
using Json = nlohmann::ordered_json;

// The object velk_card_json() describes (VelkCard.h), for the whole card;
// `checks` are check_card()'s results for the card on `today`.
Json card_json(const Card &card, std::int32_t status, CivilDate today,
               const std::vector<CheckResult> &checks);

// One check result as "checks" holds it.
Json check_json(const CheckResult &check);

// All of them, keyed by check.
Json checks_json(const std::vector<CheckResult> &checks);

// What the library prints as status_text.
const char *status_meaning(std::int32_t status);

// Two-space indented with one line feed at the end, or compact; UTF-8 as
// it is.
std::string json_text(const Json &json, bool pretty);

} // namespace velk::card

#endif
