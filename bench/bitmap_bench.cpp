// The photo bitmap assembly beside its floor (copying the 38862 bytes of
// the image) and beside a general-purpose BMP writer doing the same job.

#include <benchmark/benchmark.h>

#include <array>
#include <cstddef>
#include <cstring>

#include "VelkDecompose.h"
#include "bench_inputs.hpp"
#include "bench_main.hpp"
#include "photo/photo_bitmap.hpp"
#include "stb_bmp_peer.hpp"

namespace {

using namespace velk::bench;
using Bitmap = std::array<std::uint8_t, VELK_PHOTO_BMP_SIZE>;

// Source and destination sit 2 KiB apart modulo 4 KiB. When a load's
// address matches a store still in flight in its low 12 bits the CPU
// waits for the store (4K aliasing); how often that strikes depends only
// on where a caller's buffers happen to lie, so every benchmark here uses
// the placement free of it, the floor included.
struct alignas(4096) Buffers {
    Pixels pixels;
    std::uint8_t gap[2048 + 4096 - sizeof(Pixels) % 4096];
    Bitmap bitmap;
};
static_assert(offsetof(Buffers, bitmap) % 4096 == 2048);

Buffers gBuffers;
Pixels &gPixels = gBuffers.pixels;
Bitmap &gBitmap = gBuffers.bitmap;
// The floor copies a whole image's worth from where the pixels are, more
// than they hold, so it reads on into the gap.
static_assert(offsetof(Buffers, bitmap) >= VELK_PHOTO_BMP_SIZE);

void bitmap_floor(benchmark::State &state)
{
    std::uint8_t *out = gBitmap.data();
    const std::uint8_t *in = reinterpret_cast<const std::uint8_t *>(&gBuffers);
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
    gPixels = sample_pixels();
    benchmark::RegisterBenchmark("bitmap/floor", bitmap_floor);
    benchmark::RegisterBenchmark("bitmap/assemble_photo_bitmap", bitmap_velk);
    benchmark::RegisterBenchmark("bitmap/peer:stb_image_write", bitmap_stb);
    return velk::bench::run_benchmarks(argc, argv);
}
