/*
 * Fills a block of little-endian 16-bit characters that starts out as spaces plus a type letter.
 * Setting a field by key finds its place in the table of the kind, converts and pads the value,
 * and passes it to the raw character writer, whose bounds check covers both ways in. Setters
 * return the builder for chaining, and a later call overwrites an earlier one.
 */
#include "text_block_builder.hpp"

#include <stdexcept>
#include <string>

#include "card_fields.hpp"
#include "ucs2_utf8.hpp"

namespace velk::support {

TextBlockBuilder::TextBlockBuilder(CardKind kind) : kind_(kind)
{
    if (fields_of(kind).size() == 0)
        throw std::invalid_argument("unknown card kind " + std::to_string(kind));
    for (std::size_t at = 0; at < block_.size(); at += 2)
        set_chars(at, {u' '});
    // A kind without a letter yields 0 and keeps the space already written there.
    if (const char16_t letter = type_letter_of(kind))
        set_chars(kTypeLetterOffset, {letter});
}

TextBlockBuilder &TextBlockBuilder::set(std::string_view key, std::string_view utf8)
{
    return set(key, utf8, u' ');
}

TextBlockBuilder &TextBlockBuilder::set(std::string_view key, std::string_view utf8, char16_t fill)
{
    const FieldSpec *field = find_field(kind_, key);
    // A field that exists only in the record has textSize 0 and is refused like an unknown key.
    if (field == nullptr || field->textSize == 0)
        throw std::invalid_argument("no text field '" + std::string(key) + "' on a " +
                                    kind_key(kind_) + " card");
    std::u16string chars = ucs2_from_utf8(utf8);
    const std::size_t width = field->textSize / 2u;
    if (chars.size() > width)
        throw std::invalid_argument("field '" + std::string(key) + "' holds " +
                                    std::to_string(width) + " characters, got " +
                                    std::to_string(chars.size()));
    chars.resize(width, fill);
    return set_chars(field->textOffset, chars);
}

TextBlockBuilder &TextBlockBuilder::set_chars(std::size_t at, std::initializer_list<char16_t> chars)
{
    return set_chars(at, std::u16string_view(chars.begin(), chars.size()));
}

TextBlockBuilder &TextBlockBuilder::set_chars(std::size_t at, std::u16string_view chars)
{
    // Testing `at` first keeps the subtraction from wrapping. At offset 254 of 256 one character
    // fits and two are refused, before any byte is written.
    if (at > block_.size() || chars.size() > (block_.size() - at) / 2)
        throw std::out_of_range("characters past the end of the text block");
    for (const char16_t ch : chars) {
        block_[at++] = static_cast<std::uint8_t>(ch & 0xFFu);
        block_[at++] = static_cast<std::uint8_t>(ch >> 8);
    }
    return *this;
}

TextBlockBuilder &TextBlockBuilder::set_byte(std::size_t at, std::uint8_t value)
{
    block_.at(at) = value;
    return *this;
}

} // namespace velk::support
