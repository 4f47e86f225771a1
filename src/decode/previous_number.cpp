#include "previous_number.hpp"

#include "ucs2.hpp"

namespace velk::decode {
namespace {

constexpr std::size_t kCheckedChars = kPreviousNumberChars - 1;

// Where each of the 14 checked characters comes from.
enum class Source : std::uint8_t { code, number, link };
struct Pick {
    Source source;
    std::uint8_t index; // character index within the source
};

constexpr Pick kLayout[kCheckedChars] = {
    {Source::code, 0},   {Source::code, 1},    {Source::code, 2},
    {Source::number, 1}, {Source::number, 2},  {Source::link, 0},
    {Source::link, 1},   {Source::number, 8},  {Source::number, 9},
    {Source::number, 10}, {Source::number, 11}, {Source::number, 12},
    {Source::number, 13}, {Source::link, 2},
};

constexpr int kWeights[3] = {7, 3, 1};

// Digits count from 0, letters from "A" = 0: since 10 x weight is a
// multiple of 10 this gives the same digit as the 7-3-1 scheme that counts
// letters from 10. Returns -1 for anything else.
constexpr int check_value(char16_t ch) noexcept
{
    if (is_ascii_digit(ch))
        return ch - u'0';
    if (is_ascii_upper(ch))
        return ch - u'A';
    return -1;
}

bool link_is_blank(const std::uint8_t *link) noexcept
{
    for (std::size_t i = 0; i < 3; ++i)
        if (ucs2_at(link, 2 * i) != u' ')
            return false;
    return true;
}

} // namespace

bool rebuild_previous_number(const std::uint8_t *cardNumber, const std::uint8_t *code,
                             const std::uint8_t *link, std::uint8_t *out) noexcept
{
    // A card issued without a previous number: a zero character, 14 spaces.
    if (link_is_blank(link)) {
        put_ucs2(out, 0, u'\0');
        for (std::size_t i = 1; i < kPreviousNumberChars; ++i)
            put_ucs2(out, 2 * i, u' ');
        return true;
    }

    // Only the last digit of the weighted sum counts, so one remainder at
    // the end does for all. A bad character is noted, not branched on: the
    // loop then has no early exit and the compiler lays it out straight.
    const std::uint8_t *sources[] = {code, cardNumber, link};
    char16_t number[kPreviousNumberChars];
    int sum = 0;
    bool valid = true;
    for (std::size_t n = 0; n < kCheckedChars; ++n) {
        const Pick pick = kLayout[n];
        const char16_t ch =
            ucs2_at(sources[static_cast<std::size_t>(pick.source)], 2 * std::size_t{pick.index});
        const int value = check_value(ch);
        valid &= value >= 0;
        sum += value * kWeights[n % 3];
        number[n] = ch;
    }
    if (!valid)
        return false;
    number[kCheckedChars] = static_cast<char16_t>(u'0' + sum % 10);

    for (std::size_t i = 0; i < kPreviousNumberChars; ++i)
        put_ucs2(out, 2 * i, number[i]);
    return true;
}

} // namespace velk::decode
