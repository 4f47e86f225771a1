#include "previous_number.hpp"

#include <array>
#include <cstring>

#include "ucs2.hpp"

namespace velk::decode {
namespace {

constexpr std::size_t kCheckedChars = kPreviousNumberChars - 1;

constexpr std::size_t kCardNumberAt = 122;
constexpr std::size_t kCodeAt = 242;
constexpr std::size_t kLinkAt = 250;

constexpr std::size_t card_number(std::size_t n) { return kCardNumberAt + 2 * n; }
constexpr std::size_t code(std::size_t n) { return kCodeAt + 2 * n; }
constexpr std::size_t link(std::size_t n) { return kLinkAt + 2 * n; }

// Where each of the 14 checked characters stands in the text block.
constexpr std::size_t kSources[kCheckedChars] = {
    code(0),         code(1),         code(2),         card_number(1), card_number(2),
    link(0),         link(1),         card_number(8),  card_number(9), card_number(10),
    card_number(11), card_number(12), card_number(13), link(2),
};

constexpr int kWeights[3] = {7, 3, 1};

// Digits count from 0, letters from "A" = 0: since 10 x weight is a
// multiple of 10 this gives the same digit as the 7-3-1 scheme that counts
// letters from 10. -1 for every other low byte.
constexpr std::array<std::int16_t, 256> make_check_values()
{
    std::array<std::int16_t, 256> values{};
    for (std::size_t ch = 0; ch < values.size(); ++ch) {
        if (is_ascii_digit(static_cast<char16_t>(ch)))
            values[ch] = static_cast<std::int16_t>(ch - '0');
        else if (is_ascii_upper(static_cast<char16_t>(ch)))
            values[ch] = static_cast<std::int16_t>(ch - 'A');
        else
            values[ch] = -1;
    }
    return values;
}

constexpr std::array<std::int16_t, 256> kCheckValues = make_check_values();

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

    // A character counts only if its high byte is zero and its low byte a
    // capital letter or a digit. Bad values and high bytes are collected,
    // not branched on, so the loop runs straight through. Only the last
    // digit of the weighted sum counts, so one remainder at the end does
    // for all; summing per weight keeps the additions independent.
    int sums[3] = {};
    int values = 0;
    unsigned highBytes = 0;
    for (std::size_t n = 0; n < kCheckedChars; ++n) {
        const int value = kCheckValues[text[kSources[n]]];
        values |= value;
        highBytes |= text[kSources[n] + 1];
        sums[n % 3] += value;
    }
    if (values < 0 || highBytes != 0)
        return false;
    const int sum = kWeights[0] * sums[0] + kWeights[1] * sums[1] + kWeights[2] * sums[2];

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
