// The card as the JSON object the tools and the service print
// (velk_card_json in VelkCard.h), with its readable dates and the checks'
// results beside the card's own fields, whole or as a disclosure shapes it.
#ifndef VELK_CARD_CARD_JSON_HPP
#define VELK_CARD_CARD_JSON_HPP

#include <cstdint>
#include <string>
#include <vector>

#include "card_checks.hpp"
#include "card_disclosure.hpp"
#include "card_value.hpp"

namespace velk::card {

// The card on `today` as velk_card_json() describes it; `checks` are
// check_card()'s results for it. Compact, or indented by two spaces with a
// line feed at the end.
std::string card_json(const Card &card, std::int32_t status, CivilDate today,
                      const std::vector<CheckResult> &checks, const Disclosure &disclosure,
                      bool pretty);

// The checks alone, keyed by check, compact: the "checks" of card_json().
std::string checks_json(const std::vector<CheckResult> &checks);

// What the library prints as status_text.
const char *status_meaning(std::int32_t status);

} // namespace velk::card

#endif
