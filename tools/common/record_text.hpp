// A field of a decoded record as text: UTF-8 for showing, UCS-2 for
// judging character by character.
#ifndef VELK_TOOLS_RECORD_TEXT_HPP
#define VELK_TOOLS_RECORD_TEXT_HPP

#include <string>
#include <string_view>

#include "VelkDecompose.h"
#include "card_fields.hpp"

namespace velk::tools {

CardKind kind_of(const CardRecord &record);

// The field's text up to its first U+0000, the card's trailing fill
// dropped.
std::string field_text(const CardRecord &record, const support::FieldSpec &field);

// The same by key; empty when the record's kind has no such field.
std::string field_text(const CardRecord &record, std::string_view key);
std::u16string field_chars(const CardRecord &record, std::string_view key);

} // namespace velk::tools

#endif
