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
    'B',
    'M',
    VELK_LE32(kBitmapBytes),
    VELK_LE16(0),
    VELK_LE16(0),
    VELK_LE32(kHeaderBytes),
    VELK_LE32(40),
    VELK_LE32(kWidth),
    VELK_LE32(kHeight),
    VELK_LE16(1),
    VELK_LE16(24),
    VELK_LE32(0),
    VELK_LE32(0),
    VELK_LE32(0),
    VELK_LE32(0),
    VELK_LE32(0),
    VELK_LE32(0),
};

#undef VELK_LE16
#undef VELK_LE32

void reverse_pixel(const std::uint8_t *in, std::uint8_t *out) noexcept
{
    out[0] = in[2];
    out[1] = in[1];
    out[2] = in[0];
}

// Pixel by pixel the reversal is three single-byte moves, which no
// vectoriser turns into whole-register work. Over a run of pixels it is
// the same as: output byte k takes input byte k + 2, k or k - 2, as k % 3
// is 0, 1 or 2. Written so, with a mask per source, it compiles to three
// unaligned loads, ands and ors per 16 bytes. A run of 16 pixels is 48
// bytes: whole pixels and whole 16-byte registers.
constexpr std::size_t kRunPixels = 16;
constexpr std::size_t kRunBytes = kRunPixels * 3;

struct RunMasks {
    std::uint8_t fromNext[kRunBytes];     // k % 3 == 0: byte k + 2
    std::uint8_t fromSame[kRunBytes];     // k % 3 == 1: byte k
    std::uint8_t fromPrevious[kRunBytes]; // k % 3 == 2: byte k - 2
};

constexpr RunMasks make_run_masks()
{
    RunMasks masks{};
    for (std::size_t k = 0; k < kRunBytes; ++k) {
        masks.fromNext[k] = k % 3 == 0 ? 0xFF : 0;
        masks.fromSame[k] = k % 3 == 1 ? 0xFF : 0;
        masks.fromPrevious[k] = k % 3 == 2 ? 0xFF : 0;
    }
    return masks;
}

constexpr RunMasks kRunMasks = make_run_masks();

// Reverses kRunPixels pixels. Reads two bytes on either side of the run,
// so a run never starts at the first pixel of a row or ends at its last.
// The pixels and the bitmap never overlap: saying so spares a run-time
// overlap check and a byte-by-byte fallback in every run.
void reverse_run(const std::uint8_t *__restrict in, std::uint8_t *__restrict out) noexcept
{
    const std::uint8_t *next = in + 2;
    const std::uint8_t *previous = in - 2;
    for (std::size_t k = 0; k < kRunBytes; ++k)
        out[k] = static_cast<std::uint8_t>((next[k] & kRunMasks.fromNext[k]) |
                                           (in[k] & kRunMasks.fromSame[k]) |
                                           (previous[k] & kRunMasks.fromPrevious[k]));
}

// One row: the first and last pixels one by one, all between them in runs;
// the last run overlaps the one before, which only writes the same bytes
// again.
void reverse_row(const std::uint8_t *in, std::uint8_t *out) noexcept
{
    static_assert(kWidth >= kRunPixels + 2);
    constexpr std::size_t kLastRun = kWidth - 1 - kRunPixels;
    reverse_pixel(in, out);
    for (std::size_t x = 1; x < kLastRun; x += kRunPixels)
        reverse_run(in + 3 * x, out + 3 * x);
    reverse_run(in + 3 * kLastRun, out + 3 * kLastRun);
    reverse_pixel(in + 3 * (kWidth - 1), out + 3 * (kWidth - 1));
}

// A row with pixels on both sides: the runs may read the two bytes before
// and after it, so the whole row goes in runs, the last one overlapping.
void reverse_inner_row(const std::uint8_t *in, std::uint8_t *out) noexcept
{
    constexpr std::size_t kLastRun = kWidth - kRunPixels;
    for (std::size_t x = 0; x < kLastRun; x += kRunPixels)
        reverse_run(in + 3 * x, out + 3 * x);
    reverse_run(in + 3 * kLastRun, out + 3 * kLastRun);
}

} // namespace

// Where the loader can pick a function by the processor it runs on, an
// AVX2 build of the same plain code doubles the width of every run. Not
// under ThreadSanitizer, whose instrumented choice would run before its
// runtime is up.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__linux__) &&       \
    !defined(__SANITIZE_THREAD__)
__attribute__((target_clones("avx2", "default")))
#endif
void assemble_photo_bitmap(const std::uint8_t *pixels, std::uint8_t *bitmap) noexcept
{
    std::memcpy(bitmap, kHeader, kHeaderBytes);
    std::uint8_t *row = bitmap + kHeaderBytes;
    for (std::size_t y = 0; y < kHeight; ++y) {
        const std::uint8_t *in = pixels + y * kWidth * 3;
        if (y == 0 || y == kHeight - 1)
            reverse_row(in, row);
        else
            reverse_inner_row(in, row);
        for (std::size_t pad = kWidth * 3; pad < kRowBytes; ++pad)
            row[pad] = 0;
        row += kRowBytes;
    }
}

} // namespace velk::photo
