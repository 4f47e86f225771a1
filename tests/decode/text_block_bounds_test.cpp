// The decoder reads the caller's 256 bytes and not one byte more: each
// kind's block ends right before a page that may not be touched.

#include <gtest/gtest.h>

#include <cstring>

#include "decode_fixture.hpp"
#include "guarded_page.hpp"

namespace velk::test {
namespace {

TEST(TextBlockBounds, EveryKindDecodesFromABlockEndingAtAnInaccessiblePage)
{
    const GuardedPage page;
    ASSERT_TRUE(page.valid());
    std::uint8_t *text = page.last_bytes(VELK_TEXT_BLOCK_SIZE);

    for (CardKind kind : {VELK_KIND_RESIDENT_ID, VELK_KIND_RESIDENCE_PERMIT,
                          VELK_KIND_PERMANENT_RESIDENCE, VELK_KIND_PERMANENT_RESIDENCE_V2}) {
        SCOPED_TRACE(kAllKindsNames[kind]);
        const support::TextBlockBuilder card = sample_card(kind);
        std::memcpy(text, card.data(), VELK_TEXT_BLOCK_SIZE);

        CardRecord atPageEnd = stained_record();
        ASSERT_EQ(cardInfoDecode(text, &atPageEnd), VELK_OK);
        CardRecord elsewhere = stained_record();
        ASSERT_EQ(cardInfoDecode(card.data(), &elsewhere), VELK_OK);
        EXPECT_EQ(bytes_of(atPageEnd), bytes_of(elsewhere));
        EXPECT_EQ(atPageEnd.cardKind, kind);
    }
}

} // namespace
} // namespace velk::test
