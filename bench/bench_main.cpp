// The benchmarks' entry: glibc's allocator raises its mmap threshold as mapped blocks are freed
// (and the trim threshold with it), so large cases run on mapped or on heap memory depending on
// what ran before them, which moves the growth exponents from run to run. Fixed thresholds keep
// every run on the same path: blocks from 128 KiB up are always mapped (glibc's starting value,
// no longer moved), and the heap's top is trimmed only beyond 128 MiB.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdlib>

int main(int argc, char** argv) {
    if (!std::getenv("COMPAT_BENCH_DYNAMIC_MALLOC")) {
        mallopt(M_MMAP_THRESHOLD, 128 * 1024);
        mallopt(M_TRIM_THRESHOLD, 128 * 1024 * 1024);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
