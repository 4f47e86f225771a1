#include "previous_number.hpp"

#include <array>
#include <cstring>

#include "VelkDecompose.h"
#include "ucs2.hpp"

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "the previous-number check loads UCS-2 text as native 16-bit values"
#endif

namespace velk::decode {
namespace {

constexpr std::size_t kCardNumberAt = 122;
constexpr std::size_t kCodeAt = 242;
constexpr std::size_t kLinkAt = 250;

constexpr std::size_t card_number(std::size_t n) { return kCardNumberAt + 2 * n; }
constexpr std::size_t code(std::size_t n) { return kCodeAt + 2 * n; }
constexpr std::size_t link(std::size_t n) { return kLinkAt + 2 * n; }

// The 14 checked characters, in the order of the number, and where each
// stands in the text block. Its weight in the check sum is 7, 3, 1, 7, ...
// by that order.
constexpr std::size_t kCheckedChars = kPreviousNumberChars - 1;
constexpr std::size_t kSources[kCheckedChars] = {
    code(0),         code(1),         code(2),         card_number(1), card_number(2),
    link(0),         link(1),         card_number(8),  card_number(9), card_number(10),
    card_number(11), card_number(12), card_number(13), link(2),
};
constexpr std::uint16_t kWeights[3] = {7, 3, 1};

// The checked characters lie in two stretches of the text, one in the
// card number and the block's last eight characters, which hold the code
// and the link. Each stretch is weighed whole, with weight 0 for the
// characters in it that are not part of the number: a fixed-length loop
// over contiguous characters, which the compiler's vectoriser turns into a
// few wide operations. Both are a whole number of 16-byte vectors long.
template <std::size_t Chars> struct Stretch {
    std::size_t at; // text offset of its first character
    std::array<std::uint16_t, Chars> weights;
};

template <std::size_t Chars> constexpr Stretch<Chars> stretch_at(std::size_t at)
{
    Stretch<Chars> stretch{at, {}};
    for (std::size_t n = 0; n < kCheckedChars; ++n) {
        if (kSources[n] >= at && kSources[n] < at + 2 * Chars)
            stretch.weights[(kSources[n] - at) / 2] = kWeights[n % 3];
    }
    return stretch;
}

constexpr auto kNumberStretch = stretch_at<16>(card_number(1));
constexpr auto kCodeStretch = stretch_at<8>(VELK_TEXT_BLOCK_SIZE - 16);

template <std::size_t Chars> constexpr std::size_t weighed_in(const Stretch<Chars> &stretch)
{
    std::size_t weighed = 0;
    for (std::uint16_t weight : stretch.weights)
        weighed += weight != 0;
    return weighed;
}
static_assert(weighed_in(kNumberStretch) + weighed_in(kCodeStretch) == kCheckedChars,
              "every checked character lies in a stretch");

struct Weighing {
    std::uint16_t sum = 0; // of value x weight
    std::uint16_t bad = 0; // non-zero once a weighed character is neither
};

// Digits count from 0, letters from "A" = 0: since 10 x weight is a
// multiple of 10 this gives the same check digit as the 7-3-1 scheme that
// counts letters from 10. Any other character, including one with a
// non-zero high byte, is bad. The sum stays far below 65536.
template <std::size_t Chars>
void weigh(const std::uint8_t *text, const Stretch<Chars> &stretch, Weighing &w) noexcept
{
    // Loaded whole: the text is little-endian, like every target we build.
    std::uint16_t chars[Chars];
    std::memcpy(chars, text + stretch.at, sizeof chars);
    for (std::size_t i = 0; i < Chars; ++i) {
        const auto digit = static_cast<std::uint16_t>(chars[i] - u'0');
        const auto letter = static_cast<std::uint16_t>(chars[i] - u'A');
        const bool isDigit = digit < 10;
        const bool isLetter = letter < 26;
        const std::uint16_t weight = stretch.weights[i];
        w.sum = static_cast<std::uint16_t>(w.sum + weight * (isDigit ? digit : letter));
        w.bad = static_cast<std::uint16_t>(w.bad | (weight * !(isDigit | isLetter)));
    }
}

std::uint8_t *copy_chars(std::uint8_t *to, const std::uint8_t *from, std::size_t count) noexcept
{
    std::memcpy(to, from, 2 * count);
    return to + 2 * count;
}

bool link_is_blank(const std::uint8_t *text) noexcept
{
    return ucs2_at(text, link(0)) == u' ' && ucs2_at(text, link(1)) == u' ' &&
           ucs2_at(text, link(2)) == u' ';
}

} // namespace

bool rebuild_previous_number(const std::uint8_t *text, std::uint8_t *out) noexcept
{
    // A card issued without a previous number: a zero character, 14 spaces.
    if (link_is_blank(text)) {
        put_ucs2(out, 0, u'\0');
        for (std::size_t i = 1; i < kPreviousNumberChars; ++i)
            put_ucs2(out, 2 * i, u' ');
        return true;
    }

    Weighing w;
    weigh(text, kNumberStretch, w);
    weigh(text, kCodeStretch, w);
    if (w.bad != 0)
        return false;

    // Every character checked is plain ASCII in UCS-2, so the number is
    // the source characters as they stand, in runs, and the check digit.
    std::uint8_t *to = out;
    to = copy_chars(to, text + code(0), 3);
    to = copy_chars(to, text + card_number(1), 2);
    to = copy_chars(to, text + link(0), 2);
    to = copy_chars(to, text + card_number(8), 6);
    to = copy_chars(to, text + link(2), 1);
    put_ucs2(to, 0, static_cast<char16_t>(u'0' + w.sum % 10));
    return true;
}

} // namespace velk::decode
