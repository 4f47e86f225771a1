#include "record_text.hpp"

#include <cstdint>

#include "ucs2_utf8.hpp"

namespace velk::tools {

CardKind kind_of(const CardRecord &record) { return static_cast<CardKind>(record.cardKind); }

std::string field_text(const CardRecord &record, const support::FieldSpec &field)
{
    const auto *bytes = reinterpret_cast<const std::uint8_t *>(&record);
    return support::display_utf8_from_ucs2(bytes + field.recordOffset, field.recordSize);
}

std::string field_text(const CardRecord &record, std::string_view key)
{
    const support::FieldSpec *field = support::find_field(kind_of(record), key);
    return field != nullptr ? field_text(record, *field) : std::string();
}

std::u16string field_chars(const CardRecord &record, std::string_view key)
{
    // Display text is always valid UTF-8 of UCS-2 characters, so this
    // round trip cannot fail.
    return support::ucs2_from_utf8(field_text(record, key));
}

} // namespace velk::tools
