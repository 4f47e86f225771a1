// The 15-character card number of the first permanent-residence layout,
// rebuilt from a second-layout card.
#ifndef VELK_DECODE_PREVIOUS_NUMBER_HPP
#define VELK_DECODE_PREVIOUS_NUMBER_HPP

#include <cstddef>
#include <cstdint>

namespace velk::decode {

constexpr std::size_t kPreviousNumberChars = 15;

// cardNumber: the 18-character card number (36 bytes); code: the
// three-character code (6 bytes); link: the three link characters (6 bytes).
// Writes 15 characters (30 bytes) to `out` and returns true, or writes
// nothing and returns false when a character that goes into the number is
// neither a capital letter nor a digit.
bool rebuild_previous_number(const std::uint8_t *cardNumber, const std::uint8_t *code,
                             const std::uint8_t *link, std::uint8_t *out) noexcept;

} // namespace velk::decode

#endif
