// The photo and fingerprint data of the simulated card in the read tests,
// the fault tests and the read fuzzer.
#ifndef VELK_TESTS_SAMPLE_PHOTO_HPP
#define VELK_TESTS_SAMPLE_PHOTO_HPP

#include <array>
#include <cstdint>
#include <vector>

#include "VelkDecompose.h"
#include "photo_codec.hpp"

namespace velk::test {

using Photo = std::array<std::uint8_t, VELK_PHOTO_SIZE>;

// A picture with a gradient and a block in one corner, so that row order
// and colour order both show in the pixels.
inline Photo encode_sample_photo()
{
    std::vector<std::uint8_t> rgb(codec::kPixelBytes);
    for (std::size_t y = 0; y < codec::kHeight; ++y)
        for (std::size_t x = 0; x < codec::kWidth; ++x) {
            std::uint8_t *p = &rgb[(y * codec::kWidth + x) * 3];
            const bool block = x < 30 && y < 30;
            p[0] = block ? 230 : static_cast<std::uint8_t>(2 * x);
            p[1] = block ? 40 : static_cast<std::uint8_t>(2 * y);
            p[2] = block ? 40 : 120;
        }
    Photo photo{};
    codec::encode(rgb.data(), photo.data());
    return photo;
}

// Encoding takes a while; every test uses the same photo.
inline const Photo &sample_photo()
{
    static const Photo photo = encode_sample_photo();
    return photo;
}

inline const std::vector<std::uint8_t> &sample_fingerprint()
{
    static const std::vector<std::uint8_t> fingerprint = [] {
        std::vector<std::uint8_t> fp(VELK_FINGERPRINT_SIZE);
        for (std::size_t i = 0; i < fp.size(); ++i)
            fp[i] = static_cast<std::uint8_t>(i ^ 0x5A);
        return fp;
    }();
    return fingerprint;
}

} // namespace velk::test

#endif
