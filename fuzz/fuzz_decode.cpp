// libFuzzer target: cardInfoDecode on arbitrary text blocks. Every input
// is decoded and held to the independent model in decode_model.cpp; a
// broken invariant is printed and trapped. Inputs shorter than a text
// block are padded with zeros, longer ones are cut to the block.

#include <cstdio>

#include "decode_model.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string problem =
        velk::fuzz::decode_violation(velk::fuzz::text_block_from(data, size));
    if (!problem.empty()) {
        std::fprintf(stderr, "fuzz_decode: %s\n", problem.c_str());
        __builtin_trap();
    }
    return 0;
}
