// The BMP that the library must make of the decoder's pixels, written out
// the long way, for the read tests and the read fuzzer.
#ifndef VELK_TESTS_REFERENCE_BITMAP_HPP
#define VELK_TESTS_REFERENCE_BITMAP_HPP

#include <cstdint>
#include <vector>

namespace velk::test {

// `pixels`: 102 x 126 pixels of three bytes each, rows in decoder order.
inline std::vector<std::uint8_t> reference_bitmap_of(const std::uint8_t *pixels)
{
    std::vector<std::uint8_t> bmp = {'B', 'M', 0xCE, 0x97, 0, 0, 0, 0,   0, 0, 54, 0, 0, 0,  40,
                                     0,   0,   0,    102,  0, 0, 0, 126, 0, 0, 0,  1, 0, 24, 0};
    bmp.resize(54, 0);
    for (std::size_t y = 0; y < 126; ++y) {
        for (std::size_t x = 0; x < 102; ++x) {
            const std::uint8_t *p = pixels + (y * 102 + x) * 3;
            bmp.insert(bmp.end(), {p[2], p[1], p[0]});
        }
        bmp.insert(bmp.end(), {0, 0});
    }
    return bmp;
}

} // namespace velk::test

#endif
