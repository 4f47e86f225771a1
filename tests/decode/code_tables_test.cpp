// The nation table as a whole: every code from 01 to 56 names a distinct
// ethnic group.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "decode_fixture.hpp"

namespace velk::test {
namespace {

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
