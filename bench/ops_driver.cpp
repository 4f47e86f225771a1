// Runs one operation N times, for counting its instructions under
// callgrind: velk_bench_ops <operation> <N>. The operation "baseline" runs
// the same setup and loop with nothing in it, so that
//     (Ir(operation, N) - Ir(baseline, N)) / N
// is the operation's own count. Every input is prepared whatever the
// operation, so the setup costs the same in all runs.

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "VelkDecompose.h"
#include "bench_inputs.hpp"
#include "photo/photo_bitmap.hpp"

namespace {

using namespace velk::bench;

struct Inputs {
    TextBlock texts[std::size(kAllKinds)];
    Pixels pixels;
};

struct Outputs {
    CardRecord record;
    std::array<std::uint8_t, VELK_PHOTO_BMP_SIZE> bitmap;
};

// Keeps the compiler from dropping a loop whose results nobody reads.
void keep(const void *data)
{
    benchmark::DoNotOptimize(data);
    benchmark::ClobberMemory();
}

using Operation = bool (*)(const Inputs &, Outputs &, std::size_t kindIndex);

bool baseline(const Inputs &in, Outputs &out, std::size_t)
{
    keep(&in);
    keep(&out);
    return true;
}

bool decode(const Inputs &in, Outputs &out, std::size_t kindIndex)
{
    const bool ok = cardInfoDecode(in.texts[kindIndex].data(), &out.record) == VELK_OK;
    keep(&out);
    return ok;
}

bool bitmap(const Inputs &in, Outputs &out, std::size_t)
{
    velk::photo::assemble_photo_bitmap(in.pixels.data(), out.bitmap.data());
    keep(&out);
    return true;
}

struct Named {
    std::string name;
    Operation operation;
    std::size_t kindIndex;
};

bool find_operation(const std::string &name, Named &found)
{
    if (name == "baseline") {
        found = {name, baseline, 0};
        return true;
    }
    if (name == "bitmap") {
        found = {name, bitmap, 0};
        return true;
    }
    for (std::size_t i = 0; i < std::size(kAllKinds); ++i)
        if (name == std::string("decode/") + kind_name(kAllKinds[i])) {
            found = {name, decode, i};
            return true;
        }
    return false;
}

void usage()
{
    std::fprintf(stderr, "usage: velk_bench_ops baseline|bitmap|decode/<Kind> <iterations>\n"
                         "  Kind: ResidentId ResidencePermit PermanentResidence "
                         "PermanentResidenceV2\n");
}

} // namespace

int main(int argc, char **argv)
{
    Named op;
    if (argc != 3 || !find_operation(argv[1], op)) {
        usage();
        return 2;
    }
    const long iterations = std::strtol(argv[2], nullptr, 10);
    if (iterations <= 0) {
        usage();
        return 2;
    }

    static Inputs in;
    static Outputs out;
    for (std::size_t i = 0; i < std::size(kAllKinds); ++i)
        in.texts[i] = sample_text(kAllKinds[i]);
    in.pixels = sample_pixels();

    for (long n = 0; n < iterations; ++n)
        if (!op.operation(in, out, op.kindIndex)) {
            std::fprintf(stderr, "velk_bench_ops: %s failed\n", op.name.c_str());
            return 1;
        }
    return 0;
}
