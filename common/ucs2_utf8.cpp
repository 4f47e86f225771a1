/*
 * Converts both ways between UTF-8 and 16-bit characters. Input in UTF-8 is checked strictly and
 * throws at the first bad byte, while card bytes always convert, with surrogates replaced. The
 * display variant only finds where the visible text ends and leaves the conversion to the plain
 * one.
 */
#include "ucs2_utf8.hpp"

#include <stdexcept>

namespace velk::support {
namespace {

void append_utf8(std::string &out, char16_t ch)
{
    // A surrogate encoded as three bytes would not be valid UTF-8.
    if (ch >= 0xD800 && ch <= 0xDFFF)
        ch = 0xFFFD;
    if (ch < 0x80) {
        out += static_cast<char>(ch);
    } else if (ch < 0x800) {
        out += static_cast<char>(0xC0 | (ch >> 6));
        out += static_cast<char>(0x80 | (ch & 0x3F));
    } else {
        // U+4E2D, for example, becomes E4 B8 AD: its top 4 bits, then 6, then 6.
        out += static_cast<char>(0xE0 | (ch >> 12));
        out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (ch & 0x3F));
    }
}

char16_t char_at(const std::uint8_t *bytes, std::size_t index)
{
    return static_cast<char16_t>(bytes[2 * index] | (bytes[2 * index + 1] << 8));
}

[[noreturn]] void bad_utf8(std::size_t at)
{
    throw std::invalid_argument("invalid UTF-8 at byte " + std::to_string(at));
}

} // namespace

std::u16string ucs2_from_utf8(std::string_view utf8)
{
    std::u16string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        std::size_t length = 0;
        std::uint32_t ch = 0;
        if (lead < 0x80) {
            length = 1;
            ch = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
            ch = lead & 0x1Fu;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            ch = lead & 0x0Fu;
        } else if ((lead & 0xF8) == 0xF0) {
            throw std::invalid_argument("character outside UCS-2 at byte " + std::to_string(i));
        } else {
            bad_utf8(i);
        }
        // Checked before the loop below, which would otherwise read past the end when the last
        // character is cut short.
        if (i + length > utf8.size())
            bad_utf8(i);
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(utf8[i + k]);
            if ((next & 0xC0) != 0x80)
                bad_utf8(i + k);
            ch = (ch << 6) | (next & 0x3Fu);
        }
        // Each character has one valid encoding: C1 81 would give 0x41, which belongs in one byte,
        // so it is refused.
        const bool overlong = (length == 2 && ch < 0x80) || (length == 3 && ch < 0x800);
        if (overlong || (ch >= 0xD800 && ch <= 0xDFFF))
            bad_utf8(i);
        out += static_cast<char16_t>(ch);
        i += length;
    }
    return out;
}

std::string utf8_from_ucs2(const std::uint8_t *bytes, std::size_t size)
{
    std::string out;
    for (std::size_t i = 0; i < size / 2; ++i)
        append_utf8(out, char_at(bytes, i));
    return out;
}

std::string display_utf8_from_ucs2(const std::uint8_t *bytes, std::size_t size)
{
    // `end` counts characters, not bytes. The zero is looked for first, so spaces just before it
    // are trimmed too; leading and inner spaces stay.
    std::size_t end = 0;
    while (end < size / 2 && char_at(bytes, end) != u'\0')
        ++end;
    while (end > 0 && char_at(bytes, end - 1) == u' ')
        --end;
    return utf8_from_ucs2(bytes, 2 * end);
}

} // namespace velk::support
