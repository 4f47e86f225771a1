// A whole card read through the simulated reader and the stand-in photo
// decoder, and the parts of it that are not this library's own work: the
// reader call, loading and releasing the decoder library, and unpack. What
// the read costs beyond those is the library's share.

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>

#include "VelkDecompose.h"
#include "bench_main.hpp"
#include "moxapi.h"
#include "moxsim.h"
#include "platform/dynamic_library.hpp"
#include "platform/foreign_call.hpp"

namespace {

constexpr std::int32_t kPort = MOXSIM_DEFAULT_PORT;
constexpr int kUnpackArgument = 0x1010;
using UnpackFunction = int(VELK_OUTSIDE_CALL *)(const std::uint8_t *photo, std::uint8_t *pixels,
                                                int argument);

CardRecord gRecord;
std::array<std::uint8_t, VELK_PHOTO_BMP_SIZE> gBitmap{};
std::array<std::uint8_t, VELK_TEXT_BLOCK_SIZE> gText{};
std::array<std::uint8_t, VELK_PHOTO_SIZE> gPhoto{};
std::array<std::uint8_t, VELK_PHOTO_BMP_SIZE> gPixels{};

// The simulated reader with its built-in card, selected on the default port.
bool card_ready()
{
    moxsim_reset();
    return VELK_OpenPort(kPort, 0) == VELK_OK && VELK_FindIDCard(kPort) == VELK_OK;
}

void read_card(benchmark::State &state)
{
    std::int32_t bmpLen = 0;
    if (!card_ready() ||
        VELK_ReadIDCard(kPort, &gRecord, gBitmap.data(), &bmpLen, nullptr, nullptr, 0) != VELK_OK ||
        bmpLen != VELK_PHOTO_BMP_SIZE) {
        state.SkipWithError("the simulated card cannot be read");
        return;
    }
    for (auto _ : state) {
        StatusCode status =
            VELK_ReadIDCard(kPort, &gRecord, gBitmap.data(), &bmpLen, nullptr, nullptr, 0);
        benchmark::DoNotOptimize(status);
        benchmark::ClobberMemory();
    }
    VELK_ClosePort(kPort, 0);
}

// Reads the selected card's text and photo straight from the reader,
// leaving the port open; false (and the benchmark skipped) if it cannot.
bool read_from_reader(benchmark::State &state)
{
    std::uint32_t textLen = 0;
    std::uint32_t photoLen = 0;
    if (card_ready() &&
        MOX_ReadBaseMsg(kPort, gText.data(), &textLen, gPhoto.data(), &photoLen, 0) == MOXSIM_OK)
        return true;
    state.SkipWithError("the simulated card cannot be read");
    return false;
}

void reader_call(benchmark::State &state)
{
    if (!read_from_reader(state))
        return;
    std::uint32_t textLen = 0;
    std::uint32_t photoLen = 0;
    for (auto _ : state) {
        std::int32_t status =
            MOX_ReadBaseMsg(kPort, gText.data(), &textLen, gPhoto.data(), &photoLen, 0);
        benchmark::DoNotOptimize(status);
        benchmark::ClobberMemory();
    }
    VELK_ClosePort(kPort, 0);
}

// Exactly what every read does: find the decoder beside the library, load
// it, look up unpack, release it. Nothing else holds the decoder, so each
// load maps it afresh.
void decoder_load_release(benchmark::State &state)
{
    for (auto _ : state) {
        velk::platform::LibraryHandle library = velk::platform::load_photo_decoder();
        if (library == nullptr) {
            state.SkipWithError("the photo decoder library is not beside this program");
            return;
        }
        void *unpack = velk::platform::find_symbol(library, "unpack");
        benchmark::DoNotOptimize(unpack);
        velk::platform::release_library(library);
    }
}

void unpack_photo(benchmark::State &state)
{
    if (!read_from_reader(state))
        return;
    VELK_ClosePort(kPort, 0);
    velk::platform::LibraryHandle library = velk::platform::load_photo_decoder();
    const auto unpack =
        library == nullptr
            ? nullptr
            : reinterpret_cast<UnpackFunction>(velk::platform::find_symbol(library, "unpack"));
    if (unpack == nullptr || unpack(gPhoto.data(), gPixels.data(), kUnpackArgument) != 1) {
        state.SkipWithError("the photo decoder cannot unpack the simulated card's photo");
    } else {
        for (auto _ : state) {
            int result = unpack(gPhoto.data(), gPixels.data(), kUnpackArgument);
            benchmark::DoNotOptimize(result);
            benchmark::ClobberMemory();
        }
    }
    if (library != nullptr)
        velk::platform::release_library(library);
}

} // namespace

int main(int argc, char **argv)
{
    benchmark::RegisterBenchmark("read/VELK_ReadIDCard", read_card);
    benchmark::RegisterBenchmark("read/part:reader MOX_ReadBaseMsg", reader_call);
    benchmark::RegisterBenchmark("read/part:decoder load+release", decoder_load_release);
    benchmark::RegisterBenchmark("read/part:unpack", unpack_photo);
    return velk::bench::run_benchmarks(argc, argv);
}
