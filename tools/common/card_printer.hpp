// Printing a decoded card record: a readable table or one JSON object.
// Both tools print through here, so a card looks the same whichever way
// it was obtained.
#ifndef VELK_TOOLS_CARD_PRINTER_HPP
#define VELK_TOOLS_CARD_PRINTER_HPP

#include <cstdint>
#include <iosfwd>

#include "VelkDecompose.h"
#include "card_checks.hpp"

namespace velk::tools {

enum class CardFormat { table, json };

// The kind's name, then one line per field of the kind: its label and its
// text with the trailing fill dropped, dates as YYYY-MM-DD. Then the
// checks against `today`, one line each: name, result, reason. Control
// characters are shown as \uXXXX so that card data cannot drive the
// terminal. A status other than success ends the table.
void print_card_table(std::ostream &out, const CardRecord &record, std::int32_t status,
                      CivilDate today);

// card_json() (card_json.hpp) as text.
void print_card_json(std::ostream &out, const CardRecord &record, std::int32_t status,
                     CivilDate today);

void print_card(std::ostream &out, const CardRecord &record, std::int32_t status, CardFormat format,
                CivilDate today);

} // namespace velk::tools

#endif
