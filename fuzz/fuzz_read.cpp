// libFuzzer target: the whole VELK_ReadIDCard path, with the input driving
// the simulated reader and, through the photo bytes, the stand-in photo
// decoder (read_scenario.hpp has the input layout). A broken expectation
// is printed and trapped.

#include <cstdio>

#include "read_scenario.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string problem = velk::fuzz::read_violation(data, size);
    if (!problem.empty()) {
        std::fprintf(stderr, "fuzz_read: %s\n", problem.c_str());
        __builtin_trap();
    }
    return 0;
}
