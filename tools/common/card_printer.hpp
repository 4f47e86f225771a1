// Printing a decoded card record: a readable table or one JSON object.
// Both tools print through here, so a card looks the same whichever way
// it was obtained.
#ifndef VELK_TOOLS_CARD_PRINTER_HPP
#define VELK_TOOLS_CARD_PRINTER_HPP

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

#include "VelkDecompose.h"

namespace velk::tools {

enum class CardFormat { table, json };

// The kind's name, then one line per field of the kind: its label and its
// text with the trailing fill dropped. Control characters are shown as
// \uXXXX so that card data cannot drive the terminal.
void print_card_table(std::ostream &out, const CardRecord &record, std::int32_t status);

// {"kind": 1, "kind_key": "resident-id", "kind_name": "...", "status": 144,
//  "status_text": "success", "fields": {"name": "...", ...}}
void print_card_json(std::ostream &out, const CardRecord &record, std::int32_t status);

void print_card(std::ostream &out, const CardRecord &record, std::int32_t status,
                CardFormat format);

// `text` as the body of a JSON string: quotes, backslashes and control
// characters escaped, everything else (UTF-8 included) as it is.
std::string json_escaped(std::string_view text);

} // namespace velk::tools

#endif
