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

// One axis of a bilinear tap: the two neighbouring cells and the weight of
// the second, out of `kScale`. Positions are measured in half pixels so
// that cell centres fall on whole numbers for odd and even cell sizes.
struct AxisTap {
    std::size_t first;
    std::size_t second;
    int secondWeight;
};

template <std::size_t Cell>
constexpr int kScale = static_cast<int>(2 * Cell);

template <std::size_t Cell, std::size_t Cells>
constexpr AxisTap axis_tap(std::size_t pixel)
{
    // Distance of the pixel's centre from the centre of cell 0.
    const int offset = static_cast<int>(2 * pixel) - static_cast<int>(Cell - 1);
    if (offset <= 0)
        return {0, 0, 0};
    const auto cell = static_cast<std::size_t>(offset / kScale<Cell>);
    if (cell >= Cells - 1)
        return {Cells - 1, Cells - 1, 0};
    return {cell, cell + 1, offset % kScale<Cell>};
}

template <std::size_t Cell, std::size_t Cells, std::size_t Pixels>
constexpr std::array<AxisTap, Pixels> axis_taps()
{
    std::array<AxisTap, Pixels> taps{};
    for (std::size_t pixel = 0; pixel < Pixels; ++pixel)
        taps[pixel] = axis_tap<Cell, Cells>(pixel);
    return taps;
}

// Bilinear value of a grid of cell values, times kScale<Cell> squared.
template <std::size_t Cell, std::size_t Columns, typename Grid>
constexpr int interpolate(const Grid &grid, const AxisTap &x, const AxisTap &y)
{
    constexpr int scale = kScale<Cell>;
    const auto row = [&](std::size_t r) {
        return (scale - x.secondWeight) * grid[r * Columns + x.first] +
               x.secondWeight * grid[r * Columns + x.second];
    };
    return (scale - y.secondWeight) * row(y.first) + y.secondWeight * row(y.second);
}

constexpr int kLumaScale = kScale<kLumaCell> * kScale<kLumaCell>;       // 36
constexpr int kChromaScale = kScale<kChromaCell> * kScale<kChromaCell>; // 144
static_assert(kChromaScale % kLumaScale == 0);

constexpr std::uint8_t to_channel(int timesChromaScale)
{
    if (timesChromaScale <= 0)
        return 0;
    const int value = (timesChromaScale + kChromaScale / 2) / kChromaScale;
    return static_cast<std::uint8_t>(value > 255 ? 255 : value);
}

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

constexpr auto kLumaX = axis_taps<kLumaCell, kLumaColumns, kWidth>();
constexpr auto kLumaY = axis_taps<kLumaCell, kLumaRows, kHeight>();
constexpr auto kChromaX = axis_taps<kChromaCell, kChromaColumns, kWidth>();
constexpr auto kChromaY = axis_taps<kChromaCell, kChromaRows, kHeight>();

void render(const Planes &planes, std::uint8_t *pixels)
{
    constexpr int lumaToChroma = kChromaScale / kLumaScale;
    std::uint8_t *out = pixels;
    // Bottom row first, as a bitmap stores it.
    for (std::size_t row = 0; row < kHeight; ++row) {
        const std::size_t y = kHeight - 1 - row;
        for (std::size_t x = 0; x < kWidth; ++x) {
            const int luma =
                lumaToChroma * interpolate<kLumaCell, kLumaColumns>(planes.luma, kLumaX[x], kLumaY[y]);
            const int co = interpolate<kChromaCell, kChromaColumns>(planes.co, kChromaX[x], kChromaY[y]);
            const int cg = interpolate<kChromaCell, kChromaColumns>(planes.cg, kChromaX[x], kChromaY[y]);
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
