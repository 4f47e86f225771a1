// Conversion between the card's little-endian UCS-2 text and UTF-8.
#ifndef VELK_COMMON_UCS2_UTF8_HPP
#define VELK_COMMON_UCS2_UTF8_HPP

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace velk::support {

// UTF-8 text to UCS-2 characters. Throws std::invalid_argument for bytes
// that are not UTF-8 and for characters outside the Basic Multilingual
// Plane, which UCS-2 cannot hold.
std::u16string ucs2_from_utf8(std::string_view utf8);

// `size` bytes of little-endian UCS-2 to UTF-8, every character kept
// (U+0000 included). A surrogate value, which UCS-2 text never holds,
// becomes U+FFFD.
std::string utf8_from_ucs2(const std::uint8_t *bytes, std::size_t size);

// The same for showing a field: text ends at the first U+0000 and trailing
// spaces (the card's fill) are dropped.
std::string display_utf8_from_ucs2(const std::uint8_t *bytes, std::size_t size);

} // namespace velk::support

#endif
