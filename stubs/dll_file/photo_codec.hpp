// The stand-in photo decoder's codec: 102 x 126 RGB pictures in 1024 bytes.
//
// Format, version 1 (CODEC.md has the details): bytes 0-1 magic "VP",
// byte 2 version, byte 3 zero; a 16-entry luma table (16 bytes) and a
// 16-entry (Co, Cg) chroma palette (32 signed bytes); then 4-bit indices,
// high nibble first: luma for 34 x 42 cells of 3 x 3 pixels, chroma for
// 17 x 21 cells of 6 x 6 pixels. The decoder interpolates the cell values
// bilinearly between cell centres and converts YCoCg to RGB, in integers
// only, so every platform decodes bit-identically.
#ifndef VELK_STUBS_PHOTO_CODEC_HPP
#define VELK_STUBS_PHOTO_CODEC_HPP

#include <cstddef>
#include <cstdint>
#include <string>

namespace velk::codec {

constexpr std::size_t kPackedBytes = 1024;
constexpr std::size_t kWidth = 102;
constexpr std::size_t kHeight = 126;
constexpr std::size_t kPixelBytes = kWidth * kHeight * 3; // 38556

// The first bytes of every packed photo.
inline constexpr std::uint8_t kMagic[2] = {'V', 'P'};
constexpr std::size_t kVersionOffset = 2;
constexpr std::uint8_t kVersion = 1;

// Result values of decode(), as unpack() returns them.
constexpr int kDecoded = 1;
constexpr int kBadMagic = 0;   // not a packed photo
constexpr int kBadVersion = 2; // a packed photo of a version this codec does not know

// Packs a picture of kWidth x kHeight pixels (R, G, B bytes, top row first)
// into kPackedBytes bytes.
void encode(const std::uint8_t *rgbTopDown, std::uint8_t *packed);

// Unpacks into kPixelBytes bytes: R, G, B per pixel, bottom row first, the
// order that a 24-bit BMP wants once each pixel's bytes are reversed.
// Returns kDecoded, or kBadMagic / kBadVersion and leaves `pixels` alone.
int decode(const std::uint8_t *packed, std::uint8_t *pixels);

// Loads a picture file (PNG, JPEG, BMP, PPM/PGM, ...), scales it to
// kWidth x kHeight and packs it. Throws std::runtime_error naming the file
// when it cannot be read.
void encode_picture_file(const std::string &path, std::uint8_t *packed);

} // namespace velk::codec

#endif
