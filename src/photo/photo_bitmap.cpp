#include "photo_bitmap.hpp"

#include <cstring>

#include "VelkDecompose.h"

namespace velk::photo {
namespace {

static_assert(kBitmapBytes == VELK_PHOTO_BMP_SIZE);
static_assert(kWidth == VELK_PHOTO_WIDTH && kHeight == VELK_PHOTO_HEIGHT);

constexpr std::uint8_t le(std::uint32_t value, int byte)
{
    return static_cast<std::uint8_t>(value >> (8 * byte));
}

#define VELK_LE16(v) le(v, 0), le(v, 1)
#define VELK_LE32(v) le(v, 0), le(v, 1), le(v, 2), le(v, 3)

// BITMAPFILEHEADER and BITMAPINFOHEADER: 24 bits, uncompressed, positive
// height (bottom row first), image size and resolution left at zero.
constexpr std::uint8_t kHeader[kHeaderBytes] = {
    'B', 'M',
    VELK_LE32(kBitmapBytes),
    VELK_LE16(0), VELK_LE16(0),
    VELK_LE32(kHeaderBytes),
    VELK_LE32(40),
    VELK_LE32(kWidth),
    VELK_LE32(kHeight),
    VELK_LE16(1),
    VELK_LE16(24),
    VELK_LE32(0), VELK_LE32(0), VELK_LE32(0), VELK_LE32(0), VELK_LE32(0), VELK_LE32(0),
};

#undef VELK_LE16
#undef VELK_LE32

} // namespace

void assemble_photo_bitmap(const std::uint8_t *pixels, std::uint8_t *bitmap) noexcept
{
    std::memcpy(bitmap, kHeader, kHeaderBytes);
    std::uint8_t *row = bitmap + kHeaderBytes;
    for (std::size_t y = 0; y < kHeight; ++y) {
        const std::uint8_t *in = pixels + y * kWidth * 3;
        for (std::size_t x = 0; x < kWidth; ++x) {
            row[3 * x] = in[3 * x + 2];
            row[3 * x + 1] = in[3 * x + 1];
            row[3 * x + 2] = in[3 * x];
        }
        for (std::size_t pad = kWidth * 3; pad < kRowBytes; ++pad)
            row[pad] = 0;
        row += kRowBytes;
    }
}

} // namespace velk::photo
