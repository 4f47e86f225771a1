// The nation table as a whole: every code from 01 to 56 names its own
// ethnic group, in the standard's order.

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

#include "decode_fixture.hpp"

namespace velk::test {
namespace {

// The ethnic groups under their codes 01 to 56, written out here rather
// than taken from the library, so that an entry out of place shows.
constexpr const char *kNationNames[] = {
    "汉",     "蒙古",   "回",       "藏",     "维吾尔",   "苗",   "彝",     "壮",
    "布依",   "朝鲜",   "满",       "侗",     "瑶",       "白",   "土家",   "哈尼",
    "哈萨克", "傣",     "黎",       "傈僳",   "佤",       "畲",   "高山",   "拉祜",
    "水",     "东乡",   "纳西",     "景颇",   "柯尔克孜", "土",   "达斡尔", "仫佬",
    "羌",     "布朗",   "撒拉",     "毛南",   "仡佬",     "锡伯", "阿昌",   "普米",
    "塔吉克", "怒",     "乌孜别克", "俄罗斯", "鄂温克",   "德昂", "保安",   "裕固",
    "京",     "塔塔尔", "独龙",     "鄂伦春", "赫哲",     "门巴", "珞巴",   "基诺",
};
constexpr int kNationCodes = sizeof kNationNames / sizeof kNationNames[0];
static_assert(kNationCodes == 56);

std::string two_digits(int code)
{
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02d", code);
    return digits;
}

class NationCode : public testing::TestWithParam<int> {};

TEST_P(NationCode, DecodesToTheNameOfItsGroup)
{
    const int code = GetParam();
    support::TextBlockBuilder card = sample_card(VELK_KIND_RESIDENT_ID);
    card.set("nation", two_digits(code));
    CardRecord record = stained_record();
    ASSERT_EQ(cardInfoDecode(card.data(), &record), VELK_OK);
    EXPECT_EQ(record_range(record, offsetof(CardRecord, residentId.nation), 8),
              ucs2_field(kNationNames[code - 1], 4));
}

INSTANTIATE_TEST_SUITE_P(Codes, NationCode, testing::Range(1, kNationCodes + 1),
                         [](const testing::TestParamInfo<int> &info) {
                             return "Code" + two_digits(info.param);
                         });

TEST(NationTable, EveryCodeFrom01To56NamesADistinctGroup)
{
    std::set<Bytes> names;
    for (int code = 1; code <= 56; ++code) {
        support::TextBlockBuilder card = sample_card(VELK_KIND_RESIDENT_ID);
        card.set_chars(
            32, {static_cast<char16_t>(u'0' + code / 10), static_cast<char16_t>(u'0' + code % 10)});
        CardRecord record{};
        ASSERT_EQ(cardInfoDecode(card.data(), &record), VELK_OK) << code;
        const Bytes name = record_range(record, offsetof(CardRecord, residentId.nation), 8);
        EXPECT_NE(name, Bytes(8, 0)) << code;
        // A shorter name is padded with zero characters, never with text.
        const std::string text = support::display_utf8_from_ucs2(name.data(), name.size());
        EXPECT_EQ(ucs2_field(text, 4), name) << code;
        names.insert(name);
    }
    EXPECT_EQ(names.size(), 56u);
}

} // namespace
} // namespace velk::test
