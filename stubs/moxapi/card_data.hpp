// What the simulated reader serves from its one card.
#ifndef VELK_STUBS_MOXSIM_CARD_DATA_HPP
#define VELK_STUBS_MOXSIM_CARD_DATA_HPP

#include <array>
#include <cstdint>
#include <vector>

#include "moxapi.h"
#include "text_block_builder.hpp"

namespace velk::moxsim {

using PhotoBytes = std::array<std::uint8_t, MOX_PHOTO_SIZE>;
using Bytes = std::vector<std::uint8_t>;

struct CardData {
    support::TextBlock text{};
    PhotoBytes photo{};
    Bytes fingerprint; // at most MOX_FINGERPRINT_SIZE bytes; empty for none
};

} // namespace velk::moxsim

#endif
