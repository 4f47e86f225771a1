// Synthetic pictures and picture comparison for the photo codec tests.
#ifndef VELK_TESTS_PHOTO_CODEC_PICTURES_HPP
#define VELK_TESTS_PHOTO_CODEC_PICTURES_HPP

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <vector>

#include "photo_codec.hpp"

namespace velk::codec::test {

using Rgb = std::array<std::uint8_t, 3>;
using Picture = std::vector<std::uint8_t>; // kWidth x kHeight, R, G, B

// A picture given by a function of the pixel position, top row first.
inline Picture picture(const std::function<Rgb(std::size_t x, std::size_t y)> &colour)
{
    Picture p(kPixelBytes);
    for (std::size_t y = 0; y < kHeight; ++y)
        for (std::size_t x = 0; x < kWidth; ++x) {
            const Rgb c = colour(x, y);
            for (std::size_t i = 0; i < 3; ++i)
                p[3 * (y * kWidth + x) + i] = c[i];
        }
    return p;
}

inline Picture flat(Rgb colour)
{
    return picture([colour](std::size_t, std::size_t) { return colour; });
}

// The colour of decoded pixel (x, y), y counted from the top: decode()
// stores the bottom row first.
inline Rgb decoded_at(const std::uint8_t *bottomUp, std::size_t x, std::size_t y)
{
    const std::uint8_t *p = bottomUp + 3 * ((kHeight - 1 - y) * kWidth + x);
    return {p[0], p[1], p[2]};
}

struct Difference {
    double meanAbsolute; // per channel sample
    int largest;
};

// Compares a decoded picture (bottom row first) with a source picture
// (top row first).
inline Difference difference(const Picture &topDown, const std::uint8_t *bottomUp)
{
    long total = 0;
    int largest = 0;
    for (std::size_t y = 0; y < kHeight; ++y)
        for (std::size_t x = 0; x < kWidth; ++x) {
            const Rgb shown = decoded_at(bottomUp, x, y);
            for (std::size_t i = 0; i < 3; ++i) {
                const int d = std::abs(shown[i] - topDown[3 * (y * kWidth + x) + i]);
                total += d;
                largest = d > largest ? d : largest;
            }
        }
    return {static_cast<double>(total) / static_cast<double>(kPixelBytes), largest};
}

inline std::vector<std::uint8_t> packed(const Picture &p)
{
    std::vector<std::uint8_t> bytes(kPackedBytes);
    encode(p.data(), bytes.data());
    return bytes;
}

inline std::vector<std::uint8_t> decoded(const std::vector<std::uint8_t> &packedBytes)
{
    std::vector<std::uint8_t> pixels(kPixelBytes);
    decode(packedBytes.data(), pixels.data());
    return pixels;
}

} // namespace velk::codec::test

#endif
