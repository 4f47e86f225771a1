// What the card core adds to a read: each of its calls an application
// makes on a decoded record, beside the decode of the text block itself
// (cardInfoDecode), the floor. Each call decodes the record into the card
// value again, as an application calling it once per read has it.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <string>
#include <vector>

#include "VelkCard.h"
#include "VelkDecompose.h"
#include "bench_inputs.hpp"
#include "bench_main.hpp"

namespace {

using namespace velk::bench;

constexpr std::int32_t kToday = 20261223;

CardRecord decoded(CardKind kind)
{
    const TextBlock text = sample_text(kind);
    CardRecord record{};
    cardInfoDecode(text.data(), &record);
    return record;
}

void card_floor(benchmark::State &state)
{
    const TextBlock text = sample_text(VELK_KIND_RESIDENT_ID);
    CardRecord record;
    const std::uint8_t *in = text.data();
    for (auto _ : state) {
        benchmark::DoNotOptimize(in);
        StatusCode status = cardInfoDecode(in, &record);
        benchmark::DoNotOptimize(status);
        benchmark::ClobberMemory();
    }
}

// One call of the core into a buffer of `size` bytes, on the resident
// identity card.
template <typename Call> void card_call(benchmark::State &state, std::size_t size, Call call)
{
    const CardRecord record = decoded(VELK_KIND_RESIDENT_ID);
    std::vector<char> out(size);
    if (call(record, out.data(), out.size()) != VELK_OK) {
        state.SkipWithError("the core refused the sample card");
        return;
    }
    for (auto _ : state) {
        StatusCode status = call(record, out.data(), out.size());
        benchmark::DoNotOptimize(status);
        benchmark::ClobberMemory();
    }
}

void register_benchmarks()
{
    benchmark::RegisterBenchmark("card/floor: cardInfoDecode", card_floor);
    benchmark::RegisterBenchmark("card/velk_card_field name", [](benchmark::State &state) {
        card_call(state, 256, [](const CardRecord &record, char *out, std::size_t size) {
            return velk_card_field(&record, "name", out, size, nullptr);
        });
    });
    benchmark::RegisterBenchmark("card/velk_card_fields", [](benchmark::State &state) {
        card_call(state, 2048, [](const CardRecord &record, char *out, std::size_t size) {
            return velk_card_fields(&record, out, size, nullptr);
        });
    });
    benchmark::RegisterBenchmark("card/velk_card_verdict", [](benchmark::State &state) {
        card_call(state, 1, [](const CardRecord &record, char *, std::size_t) {
            VelkCardVerdict verdict;
            return velk_card_verdict(&record, kToday, &verdict);
        });
    });
    benchmark::RegisterBenchmark("card/velk_card_checks_json", [](benchmark::State &state) {
        card_call(state, 4096, [](const CardRecord &record, char *out, std::size_t size) {
            return velk_card_checks_json(&record, kToday, out, size, nullptr);
        });
    });
    benchmark::RegisterBenchmark("card/velk_card_json", [](benchmark::State &state) {
        card_call(state, 8192, [](const CardRecord &record, char *out, std::size_t size) {
            return velk_card_json(&record, VELK_OK, kToday, nullptr, 0, VELK_CARD_JSON_PRETTY, out,
                                  size, nullptr);
        });
    });
    benchmark::RegisterBenchmark("card/velk_card_json masked", [](benchmark::State &state) {
        card_call(state, 8192, [](const CardRecord &record, char *out, std::size_t size) {
            return velk_card_json(&record, VELK_OK, kToday, "name,id_number,age,checks", 1,
                                  VELK_CARD_JSON_COMPACT, out, size, nullptr);
        });
    });
    // Every kind's whole card, as velk-read --json and the service make it.
    for (CardKind kind : kAllKinds)
        benchmark::RegisterBenchmark(
            (std::string("card/velk_card_json ") + kind_name(kind)).c_str(),
            [kind](benchmark::State &state) {
                const CardRecord record = decoded(kind);
                std::vector<char> out(8192);
                for (auto _ : state) {
                    StatusCode status =
                        velk_card_json(&record, VELK_OK, kToday, nullptr, 0, VELK_CARD_JSON_COMPACT,
                                       out.data(), out.size(), nullptr);
                    benchmark::DoNotOptimize(status);
                    benchmark::ClobberMemory();
                }
            });
}

} // namespace

int main(int argc, char **argv)
{
    register_benchmarks();
    return velk::bench::run_benchmarks(argc, argv);
}
