// decode(): packed photo -> 102 x 126 RGB, bottom row first. Integers only,
// so that every compiler and platform produces the same bytes.

#include <array>
#include <cstddef>
#include <cstdint>

#include "codec_layout.hpp"
#include "photo_codec.hpp"

namespace velk::codec {
namespace {

using namespace layout;

// Cell size 3 gives luma a scale of 6 * 6 = 36 and cell size 6 gives chroma 12 * 12 = 144, so luma
// needs a factor of 4 before the two can be added.
constexpr int kLumaToChroma = ChromaGrid::kScale / LumaGrid::kScale;

// A channel value times ChromaGrid::kScale, rounded and clamped.
constexpr std::uint8_t to_channel(int scaled)
{
    // Without this early return, a sum such as -300 would round to -1 and wrap to 255 in the cast.
    if (scaled <= 0)
        return 0;
    const int value = (scaled + ChromaGrid::kScale / 2) / ChromaGrid::kScale;
    return static_cast<std::uint8_t>(value > 255 ? 255 : value);
}

// Undoes the encoder's two's complement bytes: 127 stays 127, 128 becomes -128 and 255 becomes -1.
constexpr int signed_byte(std::uint8_t byte) { return byte < 128 ? byte : byte - 256; }

constexpr std::uint8_t nibble(const std::uint8_t *indices, std::size_t i)
{
    const std::uint8_t byte = indices[i / 2];
    return static_cast<std::uint8_t>(i % 2 == 0 ? byte >> 4 : byte & 0x0F);
}

struct Planes {
    std::array<int, kLumaCells> luma;
    std::array<int, kChromaCells> co;
    std::array<int, kChromaCells> cg;
};

// Looks up each cell's 4-bit index in its table. An index cannot exceed 15, so it stays inside the
// 16 entries whatever the input bytes are.
Planes cell_values(const std::uint8_t *packed)
{
    Planes planes{};
    const std::uint8_t *lumaTable = packed + kLumaTableOffset;
    const std::uint8_t *chromaPalette = packed + kChromaPaletteOffset;
    for (std::size_t i = 0; i < kLumaCells; ++i)
        planes.luma[i] = lumaTable[nibble(packed + kLumaIndexOffset, i)];
    for (std::size_t i = 0; i < kChromaCells; ++i) {
        const std::size_t entry = nibble(packed + kChromaIndexOffset, i);
        planes.co[i] = signed_byte(chromaPalette[2 * entry]);
        planes.cg[i] = signed_byte(chromaPalette[2 * entry + 1]);
    }
    return planes;
}

void render(const Planes &planes, std::uint8_t *pixels)
{
    std::uint8_t *out = pixels;
    // Bottom row first, as a bitmap stores it.
    for (std::size_t row = 0; row < kHeight; ++row) {
        // Grid::at counts rows from the top, so output row 0 takes y = 125.
        const std::size_t y = kHeight - 1 - row;
        for (std::size_t x = 0; x < kWidth; ++x) {
            // All three terms stay in 144ths until to_channel, so each channel is rounded only
            // once. A flat luma of 100 gives 3600 here, then 14400, and comes out as 100.
            const int luma = kLumaToChroma * LumaGrid::at(planes.luma, x, y);
            const int co = ChromaGrid::at(planes.co, x, y);
            const int cg = ChromaGrid::at(planes.cg, x, y);
            *out++ = to_channel(luma + co - cg);
            *out++ = to_channel(luma + cg);
            *out++ = to_channel(luma - co - cg);
        }
    }
}

} // namespace

int decode(const std::uint8_t *packed, std::uint8_t *pixels)
{
    if (packed[0] != kMagic[0] || packed[1] != kMagic[1])
        return kBadMagic;
    if (packed[kVersionOffset] != kVersion)
        return kBadVersion;
    render(cell_values(packed), pixels);
    return kDecoded;
}

} // namespace velk::codec
