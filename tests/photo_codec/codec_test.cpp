// The codec on its own: round trips, pixel order, the documented layout and
// the in-band failures.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "pictures.hpp"
#include "photo_codec.hpp"

namespace velk::codec::test {
namespace {

// A passport-style picture: plain background, hair, an oval face with eyes
// and mouth, shoulders.
Rgb portrait_colour(std::size_t px, std::size_t py)
{
    const long x = static_cast<long>(px) - 51;
    const long y = static_cast<long>(py);
    const auto inside = [](long dx, long dy, long rx, long ry) {
        return dx * dx * ry * ry + dy * dy * rx * rx <= rx * rx * ry * ry;
    };
    if (y > 100 || (y > 88 && inside(x, y - 126, 50, 38)))
        return {40, 50, 90}; // jacket
    if (inside(x, y - 48, 26, 34)) {
        if (inside(x + 10, y - 42, 4, 3) || inside(x - 10, y - 42, 4, 3))
            return {40, 30, 30}; // eyes
        if (inside(x, y - 64, 9, 3))
            return {170, 60, 60}; // mouth
        if (y < 24)
            return {60, 40, 20}; // hair
        return {224, 172, 140};  // skin
    }
    return {static_cast<std::uint8_t>(200 - py / 3), static_cast<std::uint8_t>(215 - py / 4), 235};
}

struct RoundTripCase {
    std::string name;
    Picture picture;
    double meanBound;
    int largestBound;
};

// Mean and largest absolute error per channel sample. Flat colours come
// back within rounding (measured: 0.33 / 1); smooth ramps show some
// banding from the 16 levels (3.3 / 24); hard edges blur over a cell or
// two, so the portrait has no per-pixel bound (5.4 mean).
std::vector<RoundTripCase> round_trip_cases()
{
    return {
        {"black", flat({0, 0, 0}), 0.0, 0},
        {"white", flat({255, 255, 255}), 1.0, 1},
        {"grey", flat({128, 128, 128}), 1.0, 1},
        {"saturated_red", flat({255, 0, 0}), 1.0, 2},
        {"saturated_blue", flat({0, 0, 255}), 1.0, 2},
        {"skin", flat({224, 172, 105}), 1.0, 2},
        {"ramps", picture([](std::size_t x, std::size_t y) {
             return Rgb{static_cast<std::uint8_t>(x * 255 / (kWidth - 1)),
                        static_cast<std::uint8_t>(y * 255 / (kHeight - 1)),
                        static_cast<std::uint8_t>((x + y) * 255 / (kWidth + kHeight - 2))};
         }),
         4.5, 40},
        {"portrait", picture(portrait_colour), 7.0, 255},
    };
}

class RoundTrip : public testing::TestWithParam<RoundTripCase> {};

TEST_P(RoundTrip, StaysWithinItsErrorBound)
{
    const RoundTripCase &c = GetParam();
    std::vector<std::uint8_t> pixels(kPixelBytes);
    ASSERT_EQ(decode(packed(c.picture).data(), pixels.data()), kDecoded);
    const Difference d = difference(c.picture, pixels.data());
    EXPECT_LE(d.meanAbsolute, c.meanBound);
    EXPECT_LE(d.largest, c.largestBound);
}

INSTANTIATE_TEST_SUITE_P(Pictures, RoundTrip, testing::ValuesIn(round_trip_cases()),
                         [](const auto &info) { return info.param.name; });

// Quadrants of four colours tell apart every way of getting the pixel order
// wrong: rows top first, mirrored columns, swapped R and B.
TEST(PixelOrder, BottomRowFirstLeftToRightRgb)
{
    constexpr Rgb red{255, 0, 0}, green{0, 255, 0}, blue{0, 0, 255}, yellow{255, 255, 0};
    const Picture quadrants = picture([&](std::size_t x, std::size_t y) {
        const bool top = y < kHeight / 2, left = x < kWidth / 2;
        return top ? (left ? red : green) : (left ? blue : yellow);
    });
    const std::vector<std::uint8_t> pixels = decoded(packed(quadrants));

    const auto expect_near = [](const std::uint8_t *p, Rgb want, const char *where) {
        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_NEAR(p[i], want[i], 8) << where << ", channel " << i;
    };
    constexpr std::size_t row = 3 * kWidth;
    const std::uint8_t *firstRow = pixels.data() + 10 * row;                // near the bottom
    const std::uint8_t *lastRow = pixels.data() + (kHeight - 1 - 10) * row; // near the top
    expect_near(firstRow + 3 * 10, blue, "stored first: bottom left");
    expect_near(firstRow + 3 * (kWidth - 11), yellow, "bottom right");
    expect_near(lastRow + 3 * 10, red, "stored last: top left");
    expect_near(lastRow + 3 * (kWidth - 11), green, "top right");
}

TEST(Determinism, SamePictureSameBytesWhateverTheBufferHeld)
{
    const Picture p = picture(portrait_colour);
    std::vector<std::uint8_t> first(kPackedBytes, 0x00), second(kPackedBytes, 0xA5);
    encode(p.data(), first.data());
    encode(p.data(), second.data());
    EXPECT_EQ(first, second);

    std::vector<std::uint8_t> a(kPixelBytes, 0x00), b(kPixelBytes, 0x5A);
    decode(first.data(), a.data());
    decode(first.data(), b.data());
    EXPECT_EQ(a, b);
}

// Packed photos built by hand from the layout in CODEC.md, so that the
// decoder is held to the documented format and not merely to the encoder.
class HandPacked : public testing::Test {
protected:
    static constexpr std::size_t kLumaTable = 4, kChromaPalette = 20, kLumaIndices = 52,
                                 kChromaIndices = 766, kChromaIndicesEnd = 945;
    static constexpr std::size_t kLumaColumns = 34, kLumaRows = 42;

    std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(kPackedBytes, 0);

    HandPacked()
    {
        bytes[0] = 'V';
        bytes[1] = 'P';
        bytes[2] = 1;
    }

    void set_luma(std::size_t entry, std::uint8_t level) { bytes[kLumaTable + entry] = level; }
    void set_chroma(std::size_t entry, int co, int cg)
    {
        bytes[kChromaPalette + 2 * entry] = static_cast<std::uint8_t>(co & 0xFF);
        bytes[kChromaPalette + 2 * entry + 1] = static_cast<std::uint8_t>(cg & 0xFF);
    }
    void fill_luma_indices(std::uint8_t entry)
    {
        std::fill(bytes.begin() + kLumaIndices, bytes.begin() + kChromaIndices, entry * 0x11);
    }
    void fill_chroma_indices(std::uint8_t entry)
    {
        std::fill(bytes.begin() + kChromaIndices, bytes.begin() + kChromaIndicesEnd, entry * 0x11);
    }
    // Cell `cell` counted along rows, top row first; high nibble first.
    void set_luma_index(std::size_t column, std::size_t row, std::uint8_t entry)
    {
        const std::size_t cell = row * kLumaColumns + column;
        std::uint8_t &byte = bytes[kLumaIndices + cell / 2];
        byte = cell % 2 == 0 ? static_cast<std::uint8_t>((byte & 0x0F) | entry << 4)
                             : static_cast<std::uint8_t>((byte & 0xF0) | entry);
    }
    std::vector<std::uint8_t> decode_ok() const
    {
        std::vector<std::uint8_t> pixels(kPixelBytes);
        EXPECT_EQ(decode(bytes.data(), pixels.data()), kDecoded);
        return pixels;
    }
};

// Luma and chroma entries chosen apart from their neighbours, so that
// reading the wrong table, entry or sign shows.
TEST_F(HandPacked, UniformCellsGiveTheirYCoCgColourEverywhere)
{
    set_luma(2, 90);
    set_luma(3, 200);
    set_chroma(3, -70, 30);
    set_chroma(5, 40, -10);
    fill_luma_indices(3);
    fill_chroma_indices(5);
    const std::vector<std::uint8_t> pixels = decode_ok();
    // R = Y + Co - Cg, G = Y + Cg, B = Y - Co - Cg
    for (std::size_t y = 0; y < kHeight; ++y)
        for (std::size_t x = 0; x < kWidth; ++x)
            ASSERT_EQ(decoded_at(pixels.data(), x, y), (Rgb{250, 190, 170})) << x << "," << y;
}

TEST_F(HandPacked, TrailingBytesAreIgnored)
{
    set_luma(0, 77);
    const std::vector<std::uint8_t> plain = decode_ok();
    std::fill(bytes.begin() + kChromaIndicesEnd, bytes.end(), 0xFF);
    bytes[3] = 0xFF;
    EXPECT_EQ(decode_ok(), plain);
}

struct Cell {
    std::size_t column, row;
};

class HandPackedCell : public HandPacked, public testing::WithParamInterface<Cell> {};

// The pixel at a luma cell's centre shows exactly that cell's level, which
// pins the order of cells and of the two nibbles in a byte.
TEST_P(HandPackedCell, LevelShowsAtTheCellCentreOnly)
{
    const Cell cell = GetParam();
    set_luma(0, 50);
    set_luma(1, 250);
    set_luma_index(cell.column, cell.row, 1);
    const std::vector<std::uint8_t> pixels = decode_ok();

    const auto grey = [](std::uint8_t v) { return Rgb{v, v, v}; };
    EXPECT_EQ(decoded_at(pixels.data(), 3 * cell.column + 1, 3 * cell.row + 1), grey(250));
    const std::size_t mirroredColumn = kLumaColumns - 1 - cell.column;
    const std::size_t mirroredRow = kLumaRows - 1 - cell.row;
    if (mirroredColumn != cell.column) {
        EXPECT_EQ(decoded_at(pixels.data(), 3 * mirroredColumn + 1, 3 * cell.row + 1), grey(50));
    }
    if (mirroredRow != cell.row) {
        EXPECT_EQ(decoded_at(pixels.data(), 3 * cell.column + 1, 3 * mirroredRow + 1), grey(50));
    }
}

INSTANTIATE_TEST_SUITE_P(Cells, HandPackedCell,
                         testing::Values(Cell{0, 0}, Cell{1, 0}, Cell{33, 0}, Cell{0, 41},
                                         Cell{33, 41}, Cell{20, 17}, Cell{7, 30}));

// Between cell centres the decoder blends, so a lone bright cell fades out
// over its neighbours instead of making a block.
TEST_F(HandPacked, NeighbouringPixelsBlendTowardsTheNextCell)
{
    set_luma(0, 0);
    set_luma(1, 216);
    set_luma_index(10, 10, 1);
    const std::vector<std::uint8_t> pixels = decode_ok();
    const std::size_t cx = 31, cy = 31;
    const auto level = [&](std::size_t x, std::size_t y) {
        return decoded_at(pixels.data(), x, y)[0];
    };
    EXPECT_EQ(level(cx, cy), 216);
    EXPECT_EQ(level(cx + 1, cy), 144); // two thirds of the way from the next centre
    EXPECT_EQ(level(cx + 2, cy), 72);
    EXPECT_EQ(level(cx + 3, cy), 0); // the next centre
    EXPECT_EQ(level(cx + 1, cy + 1), 96);
}

// Decoding a fixed packed photo must give the same bytes on every platform
// and compiler: this checksum was taken on Linux and holds on Windows.
TEST_F(HandPacked, DecodesBitIdenticallyEverywhere)
{
    for (std::size_t i = 4; i < kPackedBytes; ++i)
        bytes[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 13);
    const std::vector<std::uint8_t> pixels = decode_ok();
    std::uint32_t hash = 2166136261u; // FNV-1a
    for (const std::uint8_t byte : pixels)
        hash = (hash ^ byte) * 16777619u;
    EXPECT_EQ(hash, 2395004298u);
}

struct Rejection {
    std::string name;
    std::size_t offset;
    std::uint8_t value;
    int expected;
};

class Rejected : public testing::TestWithParam<Rejection> {};

TEST_P(Rejected, ReportsWhyAndLeavesPixelsAlone)
{
    const Rejection &r = GetParam();
    std::vector<std::uint8_t> bytes = packed(picture(portrait_colour));
    bytes[r.offset] = r.value;
    std::vector<std::uint8_t> pixels(kPixelBytes);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<std::uint8_t>(i * 7);
    const std::vector<std::uint8_t> before = pixels;
    EXPECT_EQ(decode(bytes.data(), pixels.data()), r.expected);
    EXPECT_EQ(pixels, before);
}

INSTANTIATE_TEST_SUITE_P(Headers, Rejected,
                         testing::Values(Rejection{"first_magic_byte", 0, 'v', kBadMagic},
                                         Rejection{"second_magic_byte", 1, 0, kBadMagic},
                                         Rejection{"version_0", kVersionOffset, 0, kBadVersion},
                                         Rejection{"version_2", kVersionOffset, 2, kBadVersion},
                                         Rejection{"version_255", kVersionOffset, 255,
                                                   kBadVersion}),
                         [](const auto &info) { return info.param.name; });

TEST(ForeignBytes, ZerosAreNotAPackedPhoto)
{
    const std::vector<std::uint8_t> zeros(kPackedBytes, 0);
    std::vector<std::uint8_t> pixels(kPixelBytes, 0x33);
    EXPECT_EQ(decode(zeros.data(), pixels.data()), kBadMagic);
    EXPECT_EQ(pixels, std::vector<std::uint8_t>(kPixelBytes, 0x33));
}

// Bad magic wins over a bad version: a foreign blob says nothing about
// our versions.
TEST(ForeignBytes, BadMagicIsReportedBeforeBadVersion)
{
    std::vector<std::uint8_t> bytes(kPackedBytes, 0);
    bytes[kVersionOffset] = 9;
    std::vector<std::uint8_t> pixels(kPixelBytes);
    EXPECT_EQ(decode(bytes.data(), pixels.data()), kBadMagic);
}

} // namespace
} // namespace velk::codec::test
