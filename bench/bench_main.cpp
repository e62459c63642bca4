// Benchmark entry point: runs the start-up sequence (without timers) once, then the benchmarks.
#include <benchmark/benchmark.h>

#include "app/startup_internal.h"

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    if (main_startup(StartupMode::Headless) != 0) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
