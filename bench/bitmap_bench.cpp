// The photo bitmap assembly beside its floor (copying the 38862 bytes of
// the image) and beside a general-purpose BMP writer doing the same job.

#include <benchmark/benchmark.h>

#include <array>
#include <cstring>

#include "VelkDecompose.h"
#include "bench_inputs.hpp"
#include "bench_main.hpp"
#include "photo/photo_bitmap.hpp"
#include "stb_bmp_peer.hpp"

namespace {

using namespace velk::bench;
using Bitmap = std::array<std::uint8_t, VELK_PHOTO_BMP_SIZE>;

// Static, not on the stack: the buffers are the same in every benchmark
// and the benchmark library's own stack use does not move them about.
Pixels gPixels = sample_pixels();
alignas(64) std::array<std::uint8_t, VELK_PHOTO_BMP_SIZE> gSource{};
Bitmap gBitmap{};

void bitmap_floor(benchmark::State &state)
{
    std::memcpy(gSource.data(), gPixels.data(), gPixels.size());
    std::uint8_t *out = gBitmap.data();
    const std::uint8_t *in = gSource.data();
    for (auto _ : state) {
        benchmark::DoNotOptimize(out);
        benchmark::DoNotOptimize(in);
        std::memcpy(out, in, VELK_PHOTO_BMP_SIZE);
        benchmark::ClobberMemory();
    }
}

void bitmap_velk(benchmark::State &state)
{
    const std::uint8_t *in = gPixels.data();
    for (auto _ : state) {
        benchmark::DoNotOptimize(in);
        velk::photo::assemble_photo_bitmap(in, gBitmap.data());
        benchmark::ClobberMemory();
    }
}

void bitmap_stb(benchmark::State &state)
{
    // Both writers must make the very same file, or the race is unfair.
    Bitmap expected;
    velk::photo::assemble_photo_bitmap(gPixels.data(), expected.data());
    if (stb_write_bmp(gPixels.data(), gBitmap.data(), gBitmap.size()) != gBitmap.size() ||
        gBitmap != expected) {
        state.SkipWithError("stb_image_write made a different image");
        return;
    }
    const std::uint8_t *in = gPixels.data();
    for (auto _ : state) {
        benchmark::DoNotOptimize(in);
        std::size_t written = stb_write_bmp(in, gBitmap.data(), gBitmap.size());
        benchmark::DoNotOptimize(written);
        benchmark::ClobberMemory();
    }
}

} // namespace

int main(int argc, char **argv)
{
    benchmark::RegisterBenchmark("bitmap/floor", bitmap_floor);
    benchmark::RegisterBenchmark("bitmap/assemble_photo_bitmap", bitmap_velk);
    benchmark::RegisterBenchmark("bitmap/peer:stb_image_write", bitmap_stb);
    return velk::bench::run_benchmarks(argc, argv);
}
