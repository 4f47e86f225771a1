// Printing a decoded card record: a readable table or one JSON object,
// both as the card core (VelkCard.h) makes them. Both tools print through
// here, so a card looks the same whichever way it was obtained.
#ifndef VELK_TOOLS_CARD_PRINTER_HPP
#define VELK_TOOLS_CARD_PRINTER_HPP

#include <cstdint>
#include <iosfwd>

#include "VelkDecompose.h"

namespace velk::tools {

enum class CardFormat { table, json };

// The kind's name, then one line per field of the kind: its label and its
// text with the trailing fill dropped, dates as YYYY-MM-DD. Then the
// checks on `today` (YYYYMMDD), one line each: name, result, reason.
// Control characters are shown as \uXXXX so that card data cannot drive
// the terminal. A status other than success ends the table.
void print_card_table(std::ostream &out, const CardRecord &record, std::int32_t status,
                      std::int32_t today);

// velk_card_json() in its pretty form.
void print_card_json(std::ostream &out, const CardRecord &record, std::int32_t status,
                     std::int32_t today);

void print_card(std::ostream &out, const CardRecord &record, std::int32_t status, CardFormat format,
                std::int32_t today);

} // namespace velk::tools

#endif
