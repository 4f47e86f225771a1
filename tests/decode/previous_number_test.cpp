// The previous card number of the second permanent-residence layout.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "decode_fixture.hpp"

namespace velk::test {
namespace {

using support::TextBlockBuilder;

constexpr std::size_t kPreviousAt = offsetof(CardRecord, permanentResidenceV2.previousNumber);
constexpr std::size_t kLinkAt = 250;

TextBlockBuilder v2_card(const char *cardNumber, const char *code, const char *link)
{
    TextBlockBuilder card = sample_card(VELK_KIND_PERMANENT_RESIDENCE_V2);
    card.set("card_number", cardNumber).set("code", code).set("link", link);
    return card;
}

Bytes previous_number(const TextBlockBuilder &card, StatusCode expected = VELK_OK)
{
    CardRecord record = stained_record();
    EXPECT_EQ(cardInfoDecode(card.data(), &record), expected);
    return record_range(record, kPreviousAt, 30);
}

struct RebuildCase {
    const char *name;
    const char *cardNumber;
    const char *code;
    const char *link;
    const char *expected; // null: cannot be rebuilt
};

class PreviousNumber : public testing::TestWithParam<RebuildCase> {};

TEST_P(PreviousNumber, RebuildsWithCheckDigitOrFails)
{
    const RebuildCase &c = GetParam();
    const TextBlockBuilder card = v2_card(c.cardNumber, c.code, c.link);
    if (c.expected == nullptr) {
        EXPECT_EQ(previous_number(card, VELK_ERR_PREVIOUS_NUMBER), Bytes(30, 0));
    } else {
        EXPECT_EQ(previous_number(card), ucs2_field(c.expected, 15));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PreviousNumber,
    testing::Values(
        RebuildCase{"LettersAndDigits", "912345678ABCDEFGH0", "USA", "XY7", "USA12XY8ABCDE77"},
        RebuildCase{"MostlyDigits", "900000000123456789", "CAN", "001", "CAN000001234513"},
        RebuildCase{"AllZeroSumGivesZero", "000000000000000000", "AAA", "000",
                    "AAA00000000000"
                    "0"},
        RebuildCase{"PartlyBlankLink", "912345678ABCDEFGH0", "USA", "  1", nullptr},
        RebuildCase{"LowerCaseCode", "912345678ABCDEFGH0", "usa", "XY7", nullptr},
        RebuildCase{"LowerCaseLink", "912345678ABCDEFGH0", "USA", "xY7", nullptr},
        RebuildCase{"FillerInCode", "912345678ABCDEFGH0", "US<", "XY7", nullptr},
        RebuildCase{"FillerInUsedNumberPart", "9<2345678ABCDEFGH0", "USA", "XY7", nullptr},
        RebuildCase{"SpaceInUsedNumberPart", "912345678ABC EFGH0", "USA", "XY7", nullptr}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(PreviousNumberBlank, BlankLinkGivesZeroThenSpacesWhateverTheNumberHolds)
{
    Bytes expected(30, 0);
    for (std::size_t i = 2; i < 30; i += 2)
        expected[i] = ' ';
    EXPECT_EQ(previous_number(v2_card("912345678ABCDEFGH0", "USA", "   ")), expected);
    // Characters the check would reject do not matter without a link.
    EXPECT_EQ(previous_number(v2_card("9abc<5678abcdefgh0", "u<a", "   ")), expected);
}

TEST(PreviousNumberBlank, OnlyRealSpacesMakeABlankLink)
{
    // U+0120 shares its low byte with a space but is not one.
    TextBlockBuilder card = v2_card("912345678ABCDEFGH0", "USA", "   ");
    card.set_chars(kLinkAt + 2, {0x0120});
    EXPECT_EQ(previous_number(card, VELK_ERR_PREVIOUS_NUMBER), Bytes(30, 0));
}

struct HighByteCase {
    const char *name;
    std::size_t textOffset; // a character that goes into the number
};

class PreviousNumberHighByte : public testing::TestWithParam<HighByteCase> {};

TEST_P(PreviousNumberHighByte, CharacterWithHighByteIsNeitherLetterNorDigit)
{
    TextBlockBuilder card = v2_card("912345678ABCDEFGH0", "USA", "XY7");
    const std::uint8_t low = card.block()[GetParam().textOffset];
    card.set_byte(GetParam().textOffset + 1, 0x01);
    ASSERT_EQ(card.block()[GetParam().textOffset], low);
    EXPECT_EQ(previous_number(card, VELK_ERR_PREVIOUS_NUMBER), Bytes(30, 0));
}

INSTANTIATE_TEST_SUITE_P(Places, PreviousNumberHighByte,
                         testing::Values(HighByteCase{"CodeFirst", 242},
                                         HighByteCase{"NumberSecond", 122 + 2},
                                         HighByteCase{"NumberThirteenth", 122 + 26},
                                         HighByteCase{"LinkFirst", 250},
                                         HighByteCase{"LinkLast", 254}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(PreviousNumberSources, OnlyNumberCharacters1_2And8To13Matter)
{
    const Bytes reference = previous_number(v2_card("912345678ABCDEFGH0", "USA", "XY7"));
    // Change N0, N3..N7 and N14..N17; keep N1, N2, N8..N13.
    EXPECT_EQ(previous_number(v2_card("Z12ZZZZZ8ABCDEZZZZ", "USA", "XY7")), reference);
    EXPECT_EQ(previous_number(v2_card("a12<<<<<8ABCDE    ", "USA", "XY7")), reference);
    EXPECT_EQ(previous_number(v2_card("中12国国国国国8ABCDE中国中国", "USA", "XY7")), reference);
    // Changing a character that is used changes the number.
    EXPECT_NE(previous_number(v2_card("912345678ABCDXFGH0", "USA", "XY7")), reference);
}

// Where each of the 14 checked characters comes from, in the number's order.
constexpr std::size_t kSourceOffsets[14] = {242, 244, 246, 124, 126, 250, 252,
                                            138, 140, 142, 144, 146, 148, 254};

// The check digit as travel documents compute it: letters count from 10,
// and each product is reduced before it is added.
char16_t reference_check_digit(const std::u16string &chars)
{
    constexpr int kWeights[3] = {7, 3, 1};
    int sum = 0;
    for (std::size_t n = 0; n < chars.size(); ++n) {
        const char16_t ch = chars[n];
        const int value = ch <= u'9' ? ch - u'0' : ch - u'A' + 10;
        sum += value * kWeights[n % 3] % 10;
    }
    return static_cast<char16_t>(u'0' + sum % 10);
}

// Every character a place can hold up to U+017F, and a few far beyond:
// only "0".."9" and "A".."Z" are taken, each with its own value and the
// weight of its place.
TEST(PreviousNumberSources, EveryPlaceTakesExactlyDigitsAndCapitals)
{
    const TextBlockBuilder base = v2_card("912345678ABCDEFGH0", "USA", "XY7");
    std::vector<char16_t> values;
    for (char16_t ch = 0; ch < 0x180; ++ch)
        values.push_back(ch);
    for (char16_t ch : {u'\u0130', u'\u2160', u'\u4E2D', u'\uFF10', u'\uFF21', u'\uFFFF'})
        values.push_back(ch);

    for (std::size_t place = 0; place < 14; ++place) {
        for (char16_t ch : values) {
            TextBlockBuilder card = base;
            card.set_chars(kSourceOffsets[place], {ch});
            const bool taken = (ch >= u'0' && ch <= u'9') || (ch >= u'A' && ch <= u'Z');
            CardRecord record{};
            ASSERT_EQ(cardInfoDecode(card.data(), &record),
                      taken ? VELK_OK : VELK_ERR_PREVIOUS_NUMBER)
                << "place " << place << ", U+" << std::hex << unsigned(ch);
            if (!taken)
                continue;
            std::u16string number;
            for (std::size_t at : kSourceOffsets)
                number.push_back(static_cast<char16_t>(card.data()[at]));
            number.push_back(reference_check_digit(number));
            Bytes expected;
            for (char16_t c : number)
                expected.insert(expected.end(), {static_cast<std::uint8_t>(c), 0});
            ASSERT_EQ(record_range(record, kPreviousAt, 30), expected)
                << "place " << place << ", " << char(ch);
        }
    }
}

TEST(PreviousNumberSources, LinkBytesReachOnlyThePreviousNumber)
{
    const TextBlockBuilder a = v2_card("912345678ABCDEFGH0", "USA", "XY7");
    const TextBlockBuilder b = v2_card("912345678ABCDEFGH0", "USA", "QR3");
    CardRecord ra{};
    CardRecord rb{};
    ASSERT_EQ(cardInfoDecode(a.data(), &ra), VELK_OK);
    ASSERT_EQ(cardInfoDecode(b.data(), &rb), VELK_OK);
    const RecordBytes bytesA = bytes_of(ra);
    const RecordBytes bytesB = bytes_of(rb);
    for (std::size_t at = 0; at < kPreviousAt; ++at)
        ASSERT_EQ(bytesA[at], bytesB[at]) << at;
    EXPECT_NE(record_range(ra, kPreviousAt, 30), record_range(rb, kPreviousAt, 30));
}

TEST(PreviousNumberSources, OtherKindsNeverRebuildANumber)
{
    // A link that could not be rebuilt means nothing on other kinds.
    for (CardKind kind : {VELK_KIND_RESIDENCE_PERMIT, VELK_KIND_PERMANENT_RESIDENCE}) {
        TextBlockBuilder card = sample_card(kind);
        card.set_chars(kLinkAt, {u'x', u'<', u'?'});
        CardRecord record{};
        EXPECT_EQ(cardInfoDecode(card.data(), &record), VELK_OK) << kind;
    }
}

} // namespace
} // namespace velk::test
