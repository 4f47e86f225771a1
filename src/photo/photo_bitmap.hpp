// Wrapping the photo decoder's pixels into a BMP file image.
#ifndef VELK_PHOTO_PHOTO_BITMAP_HPP
#define VELK_PHOTO_PHOTO_BITMAP_HPP

#include <cstddef>
#include <cstdint>

namespace velk::photo {

constexpr std::size_t kWidth = 102;
constexpr std::size_t kHeight = 126;
constexpr std::size_t kPixelBytes = kWidth * kHeight * 3; // 38556, as decoded
constexpr std::size_t kHeaderBytes = 54;
constexpr std::size_t kRowBytes = (kWidth * 3 + 3) / 4 * 4;              // 308, padded to 4
constexpr std::size_t kBitmapBytes = kHeaderBytes + kRowBytes * kHeight; // 38862

// Writes the kBitmapBytes-byte image of `pixels` (kPixelBytes bytes, three
// per pixel, rows in decoder order) to `bitmap`. The rows keep their order,
// the three bytes of each pixel are reversed and every row is padded with
// zeros to a multiple of four bytes. The two buffers must not overlap.
void assemble_photo_bitmap(const std::uint8_t *pixels, std::uint8_t *bitmap) noexcept;

} // namespace velk::photo

#endif
