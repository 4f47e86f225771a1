// A second, deliberately plain account of how a text block decodes, and
// the checks that hold cardInfoDecode to it. The fuzzers and the
// regression tests share them, so an input that once broke an invariant
// is replayed through exactly the same checks.
#ifndef VELK_FUZZ_DECODE_MODEL_HPP
#define VELK_FUZZ_DECODE_MODEL_HPP

#include <array>
#include <cstdint>
#include <string>

#include "VelkDecompose.h"

namespace velk::fuzz {

using TextBytes = std::array<std::uint8_t, VELK_TEXT_BLOCK_SIZE>;
using RecordBytes = std::array<std::uint8_t, VELK_RECORD_SIZE>;

struct ModelResult {
    StatusCode status;
    RecordBytes record; // what the record holds afterwards, failures included
};

// The decode worked out field by field from the shared field table
// (common/card_fields.hpp) and the code tables written out as UTF-8: it
// shares no code or table with the library's decoder.
ModelResult model_decode(const TextBytes &text);

// Decodes `text` with cardInfoDecode into a stained record and returns
// the first broken invariant as a sentence, or an empty string.
std::string decode_violation(const TextBytes &text);

// The first VELK_TEXT_BLOCK_SIZE bytes of an input; a shorter input is
// padded with zeros, anything beyond the block is ignored.
TextBytes text_block_from(const std::uint8_t *data, std::size_t size);

} // namespace velk::fuzz

#endif
