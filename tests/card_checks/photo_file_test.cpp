// Photo files by extension, and the library's BMP turned into them.
#include <cctype>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../read/reference_bitmap.hpp"
#include "photo_file.hpp"

namespace velk::tools {
namespace {

struct NamedFile {
    const char *path;
    std::optional<PhotoFormat> format;
};

class PhotoFormatOf : public testing::TestWithParam<NamedFile> {};

TEST_P(PhotoFormatOf, GoesByTheExtensionInAnyCase)
{
    EXPECT_EQ(photo_format_of(GetParam().path), GetParam().format);
}

INSTANTIATE_TEST_SUITE_P(
    Names, PhotoFormatOf,
    testing::Values(
        NamedFile{"photo.bmp", PhotoFormat::bmp}, NamedFile{"dir.png/PHOTO.BMP", PhotoFormat::bmp},
        NamedFile{"photo.png", PhotoFormat::png}, NamedFile{"photo.Png", PhotoFormat::png},
        NamedFile{"photo.jpg", PhotoFormat::jpeg}, NamedFile{"photo.JPEG", PhotoFormat::jpeg},
        NamedFile{"photo.gif", std::nullopt}, NamedFile{"photo", std::nullopt},
        NamedFile{"photo.jpg.txt", std::nullopt}, NamedFile{".png", std::nullopt},
        NamedFile{"photo.", std::nullopt}, NamedFile{"photo.jp", std::nullopt}));

// A photo as the library hands it over: 102 x 126, every pixel different.
std::vector<std::uint8_t> library_bmp()
{
    std::vector<std::uint8_t> pixels(102 * 126 * 3);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<std::uint8_t>(i * 7 + i / 306);
    return test::reference_bitmap_of(pixels.data());
}

std::uint32_t big_endian_at(const std::vector<std::uint8_t> &bytes, std::size_t at)
{
    return static_cast<std::uint32_t>(bytes[at]) << 24 | bytes[at + 1] << 16 | bytes[at + 2] << 8 |
           bytes[at + 3];
}

TEST(EncodePhoto, BmpIsTheLibrarysBytesUnchanged)
{
    const std::vector<std::uint8_t> bmp = library_bmp();
    ASSERT_EQ(bmp.size(), 38862u);
    EXPECT_EQ(encode_photo(bmp.data(), bmp.size(), PhotoFormat::bmp), bmp);
}

TEST(EncodePhoto, PngIsA102By126TrueColourImage)
{
    const std::vector<std::uint8_t> bmp = library_bmp();
    const std::vector<std::uint8_t> png = encode_photo(bmp.data(), bmp.size(), PhotoFormat::png);
    ASSERT_GT(png.size(), 33u);
    EXPECT_EQ(std::memcmp(png.data(), "\x89PNG\r\n\x1a\n", 8), 0);
    EXPECT_EQ(std::memcmp(png.data() + 12, "IHDR", 4), 0);
    EXPECT_EQ(big_endian_at(png, 16), 102u);
    EXPECT_EQ(big_endian_at(png, 20), 126u);
    EXPECT_EQ(png[24], 8); // bits per channel
    EXPECT_EQ(png[25], 2); // RGB
}

TEST(EncodePhoto, JpegIsOneWholeImage)
{
    const std::vector<std::uint8_t> bmp = library_bmp();
    const std::vector<std::uint8_t> jpeg = encode_photo(bmp.data(), bmp.size(), PhotoFormat::jpeg);
    ASSERT_GT(jpeg.size(), 4u);
    EXPECT_EQ(jpeg[0], 0xFF);
    EXPECT_EQ(jpeg[1], 0xD8);
    EXPECT_EQ(jpeg[jpeg.size() - 2], 0xFF);
    EXPECT_EQ(jpeg[jpeg.size() - 1], 0xD9);
}

// What a broken bitmap looks like, made from the good one.
struct BrokenBmp {
    const char *what;
    std::size_t keep; // bytes kept; 0 keeps all
    std::size_t at;   // byte to overwrite, with `value`
    std::uint8_t value;
};

class BrokenPhoto : public testing::TestWithParam<BrokenBmp> {};

TEST_P(BrokenPhoto, GivesNoFileInAnyFormat)
{
    std::vector<std::uint8_t> bmp = library_bmp();
    if (GetParam().keep != 0)
        bmp.resize(GetParam().keep);
    if (GetParam().at < bmp.size())
        bmp[GetParam().at] = GetParam().value;
    for (const PhotoFormat format : {PhotoFormat::bmp, PhotoFormat::png, PhotoFormat::jpeg})
        EXPECT_TRUE(encode_photo(bmp.data(), bmp.size(), format).empty())
            << static_cast<int>(format);
}

INSTANTIATE_TEST_SUITE_P(
    Bitmaps, BrokenPhoto,
    testing::Values(BrokenBmp{"no BM", 0, 0, 'X'}, BrokenBmp{"header cut short", 53, 99999, 0},
                    BrokenBmp{"last row cut short", 38861, 99999, 0},
                    BrokenBmp{"8 bits per pixel", 0, 28, 8}, BrokenBmp{"compressed", 0, 30, 1},
                    BrokenBmp{"taller than its bytes", 0, 23, 1},
                    BrokenBmp{"pixels past the end", 0, 11, 0x10}, BrokenBmp{"no width", 0, 18, 0}),
    [](const testing::TestParamInfo<BrokenBmp> &info) {
        std::string name;
        for (const char *ch = info.param.what; *ch != '\0'; ++ch)
            name += std::isalnum(static_cast<unsigned char>(*ch)) ? *ch : '_';
        return name;
    });

TEST(EncodePhoto, NullPhotoGivesNothing)
{
    EXPECT_TRUE(encode_photo(nullptr, 38862, PhotoFormat::png).empty());
}

} // namespace
} // namespace velk::tools
