// Inputs shared by the benchmark programs and the instruction-count driver:
// one realistic text block per card kind and a decoded photo's pixels.
#ifndef VELK_BENCH_INPUTS_HPP
#define VELK_BENCH_INPUTS_HPP

#include <array>
#include <cstddef>
#include <cstdint>

#include "VelkDecompose.h"
#include "decode_fixture.hpp"

namespace velk::bench {

inline constexpr CardKind kAllKinds[] = {VELK_KIND_RESIDENT_ID, VELK_KIND_RESIDENCE_PERMIT,
                                         VELK_KIND_PERMANENT_RESIDENCE,
                                         VELK_KIND_PERMANENT_RESIDENCE_V2};

inline const char *kind_name(CardKind kind) { return test::kAllKindsNames[kind]; }

using TextBlock = support::TextBlock;

inline TextBlock sample_text(CardKind kind) { return test::sample_card(kind).block(); }

// A photo's worth of decoder output. The bytes follow no pattern a
// compiler or branch predictor could exploit.
using Pixels = std::array<std::uint8_t, VELK_PHOTO_WIDTH * VELK_PHOTO_HEIGHT * 3>;

inline Pixels sample_pixels()
{
    Pixels pixels{};
    std::uint32_t state = 0x2545F491u;
    for (std::uint8_t &byte : pixels) {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<std::uint8_t>(state >> 24);
    }
    return pixels;
}

} // namespace velk::bench

#endif
