// Reading single UCS-2 characters out of little-endian text.
#ifndef VELK_DECODE_UCS2_HPP
#define VELK_DECODE_UCS2_HPP

#include <cstddef>
#include <cstdint>

namespace velk::decode {

// The whole 16-bit character at byte offset `at`: a code character counts
// only when all of it matches, so a character that merely shares a low byte
// with a letter or digit is never taken for it.
constexpr char16_t ucs2_at(const std::uint8_t *text, std::size_t at) noexcept
{
    return static_cast<char16_t>(text[at] | (text[at + 1] << 8));
}

constexpr void put_ucs2(std::uint8_t *out, std::size_t at, char16_t ch) noexcept
{
    out[at] = static_cast<std::uint8_t>(ch & 0xFFu);
    out[at + 1] = static_cast<std::uint8_t>(ch >> 8);
}

constexpr bool is_ascii_digit(char16_t ch) noexcept { return ch >= u'0' && ch <= u'9'; }
constexpr bool is_ascii_upper(char16_t ch) noexcept { return ch >= u'A' && ch <= u'Z'; }

} // namespace velk::decode

#endif
