// The 15-character card number of the first permanent-residence layout,
// rebuilt from a second-layout card.
#ifndef VELK_DECODE_PREVIOUS_NUMBER_HPP
#define VELK_DECODE_PREVIOUS_NUMBER_HPP

#include <cstddef>
#include <cstdint>

namespace velk::decode {

constexpr std::size_t kPreviousNumberChars = 15;
// Where the second layout's link characters start in the text block.
constexpr std::size_t kLinkAt = 250;

// `text` is the card's 256-byte text block: its card number (offset 122),
// three-character code (242) and link characters (250) make the number.
// Writes 15 characters (30 bytes) to `out` and returns true, or writes
// nothing and returns false when a character that goes into the number is
// neither a capital letter nor a digit.
bool rebuild_previous_number(const std::uint8_t *text, std::uint8_t *out) noexcept;

} // namespace velk::decode

#endif
