// The built-in sample card: a valid resident identity card whose photo
// decodes to a recognisable portrait.

#include <gtest/gtest.h>

#include <string>

#include "VelkDecompose.h"
#include "moxsim_fixture.hpp"
#include "photo_codec.hpp"
#include "ucs2_utf8.hpp"

namespace velk::test {
namespace {

// The ISO 7064 MOD 11-2 check character of an 18-character identity number.
char id_check_character(const std::string &number)
{
    // Each weight is 2^(17 - at) mod 11: the last digit gets 2, the ones before it 4, 8, then 16
    // mod 11 = 5.
    static const int kWeights[17] = {7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
    int sum = 0;
    for (std::size_t at = 0; at < 17; ++at)
        sum += (number[at] - '0') * kWeights[at];
    // The remainder, 0 to 10, indexes the string: 0 gives '1', 1 gives '0' and 2 gives 'X'. This
    // needs 17 decimal digits in front.
    return "10X98765432"[sum % 11];
}

TEST_F(MoxsimTest, SampleCardIsAValidResidentIdentityCard)
{
    const CardRead card = read_card();
    CardRecord record{};
    ASSERT_EQ(cardInfoDecode(card.text.data(), &record), VELK_OK);
    EXPECT_EQ(record.cardKind, VELK_KIND_RESIDENT_ID);

    const std::string id = support::display_utf8_from_ucs2(record.residentId.idNumber,
                                                           sizeof record.residentId.idNumber);
    // Fatal on mismatch, because the checks below index up to id[17].
    ASSERT_EQ(id.size(), 18u) << id;
    EXPECT_EQ(id[17], id_check_character(id)) << id;
    const std::string birth = support::display_utf8_from_ucs2(record.residentId.birthDate,
                                                              sizeof record.residentId.birthDate);
    // Compared as text, so the birth date must be eight characters with no separators.
    EXPECT_EQ(id.substr(6, 8), birth) << "the number holds the birth date";
}

struct Pixel {
    int r, g, b;
};

// (x, y) with y counted from the top, in the decoder's bottom-up rows.
Pixel pixel_at(const std::vector<std::uint8_t> &pixels, std::size_t x, std::size_t y)
{
    // Row 0 of the buffer is the bottom of the picture, so y = 4 reads row kHeight - 5; each pixel
    // takes three bytes.
    const std::uint8_t *p = &pixels[((codec::kHeight - 1 - y) * codec::kWidth + x) * 3];
    return {p[0], p[1], p[2]};
}

TEST_F(MoxsimTest, SamplePhotoDecodesToAFaceOnAPaleBackdrop)
{
    const CardRead card = read_card();
    std::vector<std::uint8_t> pixels(codec::kPixelBytes);
    ASSERT_EQ(codec::decode(card.photo.data(), pixels.data()), codec::kDecoded);

    const Pixel backdrop = pixel_at(pixels, 4, 4);
    EXPECT_GT(backdrop.b, backdrop.r) << "blue-grey backdrop";
    EXPECT_GT(backdrop.r, 150);
    const Pixel cheek = pixel_at(pixels, 51, 68);
    // The margin of 30 keeps a nearly grey pixel from passing as skin.
    EXPECT_GT(cheek.r, cheek.b + 30) << "skin tone";
    const Pixel hair = pixel_at(pixels, 51, 28);
    EXPECT_LT(hair.r + hair.g + hair.b, 200) << "dark hair";
    const Pixel jacket = pixel_at(pixels, 15, 122);
    EXPECT_GT(jacket.b, jacket.r) << "dark blue jacket";
    // Blue above red also holds for the backdrop, whose red and blue alone exceed 300, so this
    // bound tells the two apart.
    EXPECT_LT(jacket.r + jacket.g + jacket.b, 300);
}

} // namespace
} // namespace velk::test
