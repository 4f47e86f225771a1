// Making a card's 256-byte text block from field values: for tests, the
// simulated reader's card files and the command-line tools.
#ifndef VELK_COMMON_TEXT_BLOCK_BUILDER_HPP
#define VELK_COMMON_TEXT_BLOCK_BUILDER_HPP

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "VelkDecompose.h"

namespace velk::support {

using TextBlock = std::array<std::uint8_t, VELK_TEXT_BLOCK_SIZE>;

class TextBlockBuilder {
public:
    // A block of `kind` with every character a space (the card's fill) and
    // the kind's type letter at offset 248.
    explicit TextBlockBuilder(CardKind kind);

    // Sets the field `key` of the kind (see card_fields.hpp) to `utf8`,
    // filled up with spaces. Throws std::invalid_argument for an unknown
    // key, text that is not UTF-8 or UCS-2, or text longer than the field.
    TextBlockBuilder &set(std::string_view key, std::string_view utf8);

    // The same, filling with `fill` characters instead of spaces.
    TextBlockBuilder &set(std::string_view key, std::string_view utf8, char16_t fill);

    // Writes raw characters from byte offset `at`, for codes a card never
    // shows as text (U+014A at 248, a high byte on a digit, ...). Throws
    // std::out_of_range past the end of the block.
    TextBlockBuilder &set_chars(std::size_t at, std::initializer_list<char16_t> chars);
    TextBlockBuilder &set_chars(std::size_t at, std::u16string_view chars);

    // Writes one raw byte.
    TextBlockBuilder &set_byte(std::size_t at, std::uint8_t value);

    CardKind kind() const { return kind_; }
    const TextBlock &block() const { return block_; }
    const std::uint8_t *data() const { return block_.data(); }

private:
    CardKind kind_;
    TextBlock block_{};
};

} // namespace velk::support

#endif
