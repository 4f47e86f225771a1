// The main function of every benchmark program, after its benchmarks are
// registered.
#ifndef VELK_BENCH_MAIN_HPP
#define VELK_BENCH_MAIN_HPP

#include <benchmark/benchmark.h>

namespace velk::bench {

inline int run_benchmarks(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace velk::bench

#endif
