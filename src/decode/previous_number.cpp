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

// The checked characters lie in two stretches of the text: 16 characters
// from the card number's second on, and the block's last eight, which hold
// the code and the link. Both are loaded whole, side by side, and every
// character in them is weighed, with weight 0 for those not in the number:
// one fixed-length loop over 24 characters, which the compiler's vectoriser
// turns into a few wide operations and a single reduction.
constexpr std::size_t kNumberStretchAt = card_number(1);
constexpr std::size_t kNumberStretchChars = 16;
constexpr std::size_t kCodeStretchAt = VELK_TEXT_BLOCK_SIZE - 16;
constexpr std::size_t kCodeStretchChars = 8;
constexpr std::size_t kWeighedChars = kNumberStretchChars + kCodeStretchChars;

// Where a text offset lands among the weighed characters.
constexpr std::size_t weighed_index(std::size_t at)
{
    if (at >= kNumberStretchAt && at < kNumberStretchAt + 2 * kNumberStretchChars)
        return (at - kNumberStretchAt) / 2;
    if (at >= kCodeStretchAt && at < kCodeStretchAt + 2 * kCodeStretchChars)
        return kNumberStretchChars + (at - kCodeStretchAt) / 2;
    return kWeighedChars; // in neither stretch
}

constexpr std::array<std::uint16_t, kWeighedChars> make_weights()
{
    std::array<std::uint16_t, kWeighedChars> weights{};
    for (std::size_t n = 0; n < kCheckedChars; ++n) {
        const std::size_t i = weighed_index(kSources[n]);
        if (i < kWeighedChars)
            weights[i] = kWeights[n % 3];
    }
    return weights;
}

constexpr std::array<std::uint16_t, kWeighedChars> kWeightOf = make_weights();

constexpr bool every_checked_character_weighed()
{
    for (std::size_t at : kSources) {
        if (weighed_index(at) == kWeighedChars)
            return false;
    }
    return true;
}
static_assert(every_checked_character_weighed());

// The sum of value x weight, or -1 if a weighed character is neither a
// digit nor a capital letter. Digits count from 0, letters from "A" = 0:
// since 10 x weight is a multiple of 10 this gives the same check digit as
// the 7-3-1 scheme that counts letters from 10. A character with a non-zero
// high byte is neither. The sum stays far below 65536.
int weighed_sum(const std::uint8_t *text) noexcept
{
    // Loaded whole: the text is little-endian, like every target we build.
    std::uint16_t chars[kWeighedChars];
    std::memcpy(chars, text + kNumberStretchAt, 2 * kNumberStretchChars);
    std::memcpy(chars + kNumberStretchChars, text + kCodeStretchAt, 2 * kCodeStretchChars);

    std::uint16_t sum = 0;
    std::uint16_t bad = 0;
    for (std::size_t i = 0; i < kWeighedChars; ++i) {
        const auto ch = static_cast<char16_t>(chars[i]);
        const bool isDigit = is_ascii_digit(ch);
        const bool isLetter = is_ascii_upper(ch);
        const int value = isDigit ? ch - u'0' : ch - u'A';
        sum = static_cast<std::uint16_t>(sum + kWeightOf[i] * value);
        bad = static_cast<std::uint16_t>(bad | (kWeightOf[i] * !(isDigit | isLetter)));
    }
    return bad != 0 ? -1 : sum;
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

    const int sum = weighed_sum(text);
    if (sum < 0)
        return false;

    // Every character checked is plain ASCII in UCS-2, so the number is
    // the source characters as they stand, in runs, and the check digit.
    std::uint8_t *to = out;
    to = copy_chars(to, text + code(0), 3);
    to = copy_chars(to, text + card_number(1), 2);
    to = copy_chars(to, text + link(0), 2);
    to = copy_chars(to, text + card_number(8), 6);
    to = copy_chars(to, text + link(2), 1);
    put_ucs2(to, 0, static_cast<char16_t>(u'0' + sum % 10));
    return true;
}

} // namespace velk::decode
