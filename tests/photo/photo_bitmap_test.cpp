// The 38862-byte BMP file image wrapped around the decoded photo.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "photo/photo_bitmap.hpp"

namespace velk::photo {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Pixels whose every byte tells where it came from.
Bytes numbered_pixels()
{
    // Multiplying by 7 alone would repeat every 256 bytes. The i / 251 term breaks that: index 0
    // gives 0, while index 256 gives 1793, which is 1 in a byte, so data taken from 256 bytes away
    // does not match.
    Bytes pixels(kPixelBytes);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    return pixels;
}

Bytes assemble(const Bytes &pixels)
{
    // The 0xEE fill makes a byte that assemble_photo_bitmap leaves unwritten stand out. With a
    // zero fill, the zero header fields and the row padding would pass without being written.
    Bytes bitmap(kBitmapBytes, 0xEE);
    assemble_photo_bitmap(pixels.data(), bitmap.data());
    return bitmap;
}

std::uint32_t le32(const Bytes &b, std::size_t at)
{
    // The top byte is made unsigned before the shift, because a uint8_t promotes to int and 0x80
    // << 24 does not fit in one. The bytes CE 97 00 00 give 0x97CE, which is 38862.
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

std::uint16_t le16(const Bytes &b, std::size_t at)
{
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

TEST(PhotoBitmap, IsExactly38862Bytes)
{
    // The sizes hang together: 102 * 126 pixels of 3 bytes are 38556, a row of 306 bytes is padded
    // to 308, and 54 + 126 * 308 is 38862.
    EXPECT_EQ(kBitmapBytes, 38862u);
    EXPECT_EQ(kPixelBytes, 38556u);
    EXPECT_EQ(kRowBytes, 308u);
}

struct HeaderField {
    const char *name;
    std::size_t offset;
    // Size in bytes: 2 selects le16, and other values are read as four bytes.
    int size;
    std::uint32_t value;
};

class PhotoBitmapHeader : public testing::TestWithParam<HeaderField> {};

TEST_P(PhotoBitmapHeader, HoldsTheFixedValue)
{
    const Bytes bitmap = assemble(numbered_pixels());
    const HeaderField &field = GetParam();
    // A two-byte field needs its own width: le32 at offset 0 would also take in half of FileSize
    // and give 0x97CE4D42.
    const std::uint32_t value =
        field.size == 2 ? le16(bitmap, field.offset) : le32(bitmap, field.offset);
    EXPECT_EQ(value, field.value);
}

// The fields cover bytes 0 to 53 without a gap, so each header byte is checked. The positive
// Height marks the rows as stored bottom first.
INSTANTIATE_TEST_SUITE_P(
    Fields, PhotoBitmapHeader,
    testing::Values(HeaderField{"Signature", 0, 2, 0x4D42}, HeaderField{"FileSize", 2, 4, 38862},
                    HeaderField{"Reserved1", 6, 2, 0}, HeaderField{"Reserved2", 8, 2, 0},
                    HeaderField{"PixelOffset", 10, 4, 54}, HeaderField{"InfoSize", 14, 4, 40},
                    HeaderField{"Width", 18, 4, 102}, HeaderField{"Height", 22, 4, 126},
                    HeaderField{"Planes", 26, 2, 1}, HeaderField{"BitsPerPixel", 28, 2, 24},
                    HeaderField{"Compression", 30, 4, 0}, HeaderField{"ImageSize", 34, 4, 0},
                    HeaderField{"XResolution", 38, 4, 0}, HeaderField{"YResolution", 42, 4, 0},
                    HeaderField{"ColoursUsed", 46, 4, 0},
                    HeaderField{"ImportantColours", 50, 4, 0}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(PhotoBitmap, ReversesTheBytesOfEachPixel)
{
    Bytes pixels(kPixelBytes, 0);
    pixels[0] = 0x11;
    pixels[1] = 0x22;
    pixels[2] = 0x33;
    const Bytes bitmap = assemble(pixels);
    EXPECT_EQ(bitmap[54], 0x33);
    EXPECT_EQ(bitmap[55], 0x22);
    EXPECT_EQ(bitmap[56], 0x11);
}

TEST(PhotoBitmap, PadsEveryRowAndKeepsRowOrder)
{
    // White pixels make the zero padding distinguishable from pixel data that has slipped into it.
    Bytes pixels(kPixelBytes, 0xFF);
    // First pixel of the second row.
    pixels[kWidth * 3] = 0x44;
    pixels[kWidth * 3 + 1] = 0x55;
    pixels[kWidth * 3 + 2] = 0x66;
    const Bytes bitmap = assemble(pixels);
    // Row 0 starts at 54 and holds 306 pixel bytes, so its padding is at 360 and 361 and row 1
    // starts at 362.
    EXPECT_EQ(bitmap[360], 0);
    EXPECT_EQ(bitmap[361], 0);
    EXPECT_EQ(bitmap[362], 0x66);
    EXPECT_EQ(bitmap[363], 0x55);
    EXPECT_EQ(bitmap[364], 0x44);
    // The last row starts at 54 + 125 * 308 = 38554, so its padding ends the file.
    EXPECT_EQ(bitmap[38860], 0);
    EXPECT_EQ(bitmap[38861], 0);
}

TEST(PhotoBitmap, MatchesAPixelByPixelReference)
{
    const Bytes pixels = numbered_pixels();
    const Bytes bitmap = assemble(pixels);
    for (std::size_t y = 0; y < kHeight; ++y) {
        // The offset is spelt out in numbers, so a wrong kRowBytes cannot shift the expectation
        // along with the result.
        const std::size_t row = 54 + y * 308;
        for (std::size_t x = 0; x < kWidth; ++x) {
            const std::size_t in = (y * kWidth + x) * 3;
            ASSERT_EQ(bitmap[row + 3 * x], pixels[in + 2]) << y << "," << x;
            ASSERT_EQ(bitmap[row + 3 * x + 1], pixels[in + 1]) << y << "," << x;
            ASSERT_EQ(bitmap[row + 3 * x + 2], pixels[in]) << y << "," << x;
        }
        ASSERT_EQ(bitmap[row + 306], 0) << y;
        ASSERT_EQ(bitmap[row + 307], 0) << y;
    }
}

TEST(PhotoBitmap, WritesNothingPastItsSizeAndReadsOnlyThePixels)
{
    // The decoder's buffer is larger than its pixels; bytes after them
    // must not reach the image.
    Bytes pixels = numbered_pixels();
    pixels.resize(kBitmapBytes, 0xAB);
    // Sixteen guard bytes follow the image and must keep their fill.
    Bytes bitmap(kBitmapBytes + 16, 0xEE);
    assemble_photo_bitmap(pixels.data(), bitmap.data());
    for (std::size_t at = kBitmapBytes; at < bitmap.size(); ++at)
        EXPECT_EQ(bitmap[at], 0xEE) << at;
    // Both buffers are cut to their exact sizes, so a difference can only come from the 0xAB bytes
    // that followed the pixels.
    bitmap.resize(kBitmapBytes);
    pixels.resize(kPixelBytes);
    EXPECT_EQ(bitmap, assemble(pixels));
}

} // namespace
} // namespace velk::photo
