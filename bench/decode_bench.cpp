// cardInfoDecode of each card kind, beside the least any decoder must do:
// clear the 1072-byte record and move the 256 bytes of text into it.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstring>
#include <string>

#include "VelkDecompose.h"
#include "bench_inputs.hpp"
#include "bench_main.hpp"

namespace {

using namespace velk::bench;

void decode_floor(benchmark::State &state)
{
    const TextBlock text = sample_text(VELK_KIND_RESIDENT_ID);
    CardRecord record;
    auto *out = reinterpret_cast<std::uint8_t *>(&record);
    const std::uint8_t *in = text.data();
    // With the sizes hidden the compiler calls the C library's memset and
    // memcpy, the fastest the platform offers; with sizes it can see, it
    // may inline "rep stos", which is far slower to start on some CPUs.
    std::size_t clearBytes = sizeof record;
    std::size_t copyBytes = VELK_TEXT_BLOCK_SIZE;
    benchmark::DoNotOptimize(clearBytes);
    benchmark::DoNotOptimize(copyBytes);
    for (auto _ : state) {
        // Hiding both pointers keeps the compiler from dropping or merging
        // the two calls; ClobberMemory makes the stores count.
        benchmark::DoNotOptimize(out);
        benchmark::DoNotOptimize(in);
        std::memset(out, 0, clearBytes);
        std::memcpy(out, in, copyBytes);
        benchmark::ClobberMemory();
    }
}

void decode_kind(benchmark::State &state, CardKind kind)
{
    const TextBlock text = sample_text(kind);
    CardRecord record;
    if (cardInfoDecode(text.data(), &record) != VELK_OK || record.cardKind != kind) {
        state.SkipWithError("the sample card does not decode");
        return;
    }
    const std::uint8_t *in = text.data();
    for (auto _ : state) {
        benchmark::DoNotOptimize(in);
        StatusCode status = cardInfoDecode(in, &record);
        benchmark::DoNotOptimize(status);
        benchmark::ClobberMemory();
    }
}

void register_benchmarks()
{
    benchmark::RegisterBenchmark("decode/floor", decode_floor);
    for (CardKind kind : kAllKinds)
        benchmark::RegisterBenchmark((std::string("decode/") + kind_name(kind)).c_str(),
                                     decode_kind, kind);
}

} // namespace

int main(int argc, char **argv)
{
    register_benchmarks();
    return velk::bench::run_benchmarks(argc, argv);
}
