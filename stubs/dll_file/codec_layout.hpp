// Where things sit in a packed photo of version 1, and the colour space
// both halves of the codec share. Internal to the codec.
#ifndef VELK_STUBS_CODEC_LAYOUT_HPP
#define VELK_STUBS_CODEC_LAYOUT_HPP

#include <cstddef>

#include "codec_interpolation.hpp"
#include "photo_codec.hpp"

namespace velk::codec::layout {

constexpr std::size_t kPaletteEntries = 16;

// Luma carries the detail, so its cells are small; the eye forgives
// chroma at a quarter of that resolution.
constexpr std::size_t kLumaCell = 3;
constexpr std::size_t kLumaColumns = kWidth / kLumaCell; // 34
constexpr std::size_t kLumaRows = kHeight / kLumaCell;   // 42
constexpr std::size_t kChromaCell = 6;
constexpr std::size_t kChromaColumns = kWidth / kChromaCell; // 17
constexpr std::size_t kChromaRows = kHeight / kChromaCell;   // 21
static_assert(kLumaColumns * kLumaCell == kWidth && kLumaRows * kLumaCell == kHeight);
static_assert(kChromaColumns * kChromaCell == kWidth && kChromaRows * kChromaCell == kHeight);

constexpr std::size_t kLumaCells = kLumaColumns * kLumaRows;       // 1428
constexpr std::size_t kChromaCells = kChromaColumns * kChromaRows; // 357

using LumaGrid = interpolation::Grid<kLumaCell, kLumaColumns, kLumaRows>;
using ChromaGrid = interpolation::Grid<kChromaCell, kChromaColumns, kChromaRows>;
static_assert(ChromaGrid::kScale % LumaGrid::kScale == 0);

constexpr std::size_t nibble_bytes(std::size_t count) { return (count + 1) / 2; }

constexpr std::size_t kReservedOffset = kVersionOffset + 1;
constexpr std::size_t kLumaTableOffset = 4;
constexpr std::size_t kChromaPaletteOffset = kLumaTableOffset + kPaletteEntries;        // 20
constexpr std::size_t kLumaIndexOffset = kChromaPaletteOffset + 2 * kPaletteEntries;    // 52
constexpr std::size_t kChromaIndexOffset = kLumaIndexOffset + nibble_bytes(kLumaCells); // 766
constexpr std::size_t kUsedBytes = kChromaIndexOffset + nibble_bytes(kChromaCells);     // 945
static_assert(kUsedBytes <= kPackedBytes);

// YCoCg with Y = (R + 2G + B) / 4, Co = (R - B) / 2, Cg = (2G - R - B) / 4:
// integer-friendly, and R = Y + Co - Cg, G = Y + Cg, B = Y - Co - Cg.
// Co and Cg lie within -128..127, so each fits a signed byte.
constexpr int kChromaMin = -128;
constexpr int kChromaMax = 127;

} // namespace velk::codec::layout

#endif
