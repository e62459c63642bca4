// Benchmark entry point: runs the start-up sequence (without timers) once, then the benchmarks.
// With VEK_BENCH_WINDOWED=1 in the environment the start is that of a program that shows
// windows (the real patcher view), for the benchmarks that open windows on a display.
#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <cstring>

#include "app/startup_internal.h"
#include "bench/bench_windowed.h"

namespace {

// The toolkit treats the process as a program of its own when an application factory is set:
// only then does it install its X error handlers, which keep a request the display refuses
// from ending the process. The factory is never called.
juce::JUCEApplicationBase *no_application() {
    return nullptr;
}

} // namespace

bool bench_windowed() {
    const char *windowed = std::getenv("VEK_BENCH_WINDOWED");
    return windowed && std::strcmp(windowed, "1") == 0;
}

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // Also without windows: a benchmark's view may still reach the display.
    juce::JUCEApplicationBase::createInstance = &no_application;
    const StartupMode mode = bench_windowed() ? StartupMode::Windowed : StartupMode::Headless;
    if (main_startup(mode) != 0) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
