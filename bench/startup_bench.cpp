// start-up benchmarks: the processor time a start of the program takes until its first window has
// painted whole (a start with no file: a new patcher), beside a bare toolkit program that opens
// one window with a line of text (bench/barewindow.cpp), each a child process on a virtual display.
// The program tells the moments on its debugger output (VEK_DEBUG_OUTPUT), each with the processor
// time of all its threads by then, ended ones included: the window's, and the end of its start-up
// steps. Each reports as its time the processor time to the first window, and the counters
// window_cpu_ms (the same), steps_cpu_ms (to the end of the steps; the bare program has none) and
// window_wall_ms (from the start of the process until the window's line was read).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_child.h"
#include "runtime/platform/process_internal.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char *kWindowLine = "startup: first window painted after ";
constexpr const char *kStepsLine = "startup: steps done after ";
constexpr double kLookPeriod = 0.002; // s between looks at the child's output
constexpr int kStartMaxSeconds = 120; // a start that never paints a window fails
constexpr double kMsPerS = 1000.0;

// The milliseconds the line that begins with lead tells, or a negative number while none has.
double told_ms(const std::string &output, const char *lead) {
    size_t at = output.find(lead);
    if (at == std::string::npos || output.find('\n', at) == std::string::npos) return -1;
    double ms = -1;
    std::istringstream(output.substr(at + std::string(lead).size())) >> ms;
    return ms;
}

std::string read_all(const fs::path &file) {
    std::ifstream in(file);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct Start {
    double window_cpu_ms = -1;
    double steps_cpu_ms = -1;
    double window_wall_ms = -1;
};

// Reads the child's output until it tells its first window (and its steps, when wanted), or it
// ends, or the time runs out.
Start follow(int pid, const fs::path &errfile, bool steps) {
    Start s;
    const auto began = Clock::now();
    const auto until = began + std::chrono::seconds(kStartMaxSeconds);
    while (Clock::now() < until && platform_process::is_running(pid)) {
        const std::string output = read_all(errfile);
        if (s.window_cpu_ms < 0 && (s.window_cpu_ms = told_ms(output, kWindowLine)) >= 0)
            s.window_wall_ms =
                std::chrono::duration<double, std::milli>(Clock::now() - began).count();
        s.steps_cpu_ms = told_ms(output, kStepsLine);
        if (s.window_cpu_ms >= 0 && (!steps || s.steps_cpu_ms >= 0)) break;
        benchchild_pause(kLookPeriod);
    }
    return s;
}

void measure(benchmark::State &state, std::vector<std::string> argv, bool steps) {
    static int runs = 0;
    const fs::path errfile = benchchild_folder() / ("start" + std::to_string(++runs) + ".err");
    argv = benchchild_quietly(argv, errfile.string());
    int pid = 0;
    if (platform_process::spawn(argv[0], argv, &pid) != 0) {
        state.SkipWithError("cannot start the program");
        return;
    }
    const Start s = follow(pid, errfile, steps);
    benchchild_end(pid);
    if (s.window_cpu_ms < 0 || (steps && s.steps_cpu_ms < 0)) {
        state.SkipWithError("the program told no first window");
        return;
    }
    state.SetIterationTime(s.window_cpu_ms / kMsPerS);
    state.counters["window_cpu_ms"] = s.window_cpu_ms;
    state.counters["window_wall_ms"] = s.window_wall_ms;
    if (steps) state.counters["steps_cpu_ms"] = s.steps_cpu_ms;
}

bool has_display(benchmark::State &state) {
    if (!benchchild_display().empty() && !benchchild_folder().empty()) return true;
    state.SkipWithError("no virtual display");
    return false;
}

void BM_StartProgram(benchmark::State &state) {
    if (!has_display(state)) return;
    for (auto _ : state) {
        std::vector<std::string> argv = benchchild_programenv();
        argv.insert(argv.end(), {"VEK_DEBUG_OUTPUT=1", VEK_PROGRAM});
        measure(state, argv, true);
    }
}

void BM_StartBareWindow(benchmark::State &state) {
    if (!has_display(state)) return;
    for (auto _ : state)
        measure(state, {"/usr/bin/env", "DISPLAY=" + benchchild_display(), VEK_BAREWINDOW}, false);
}

void start_case(benchmark::internal::Benchmark *b) {
    b->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_StartBareWindow)->Apply(start_case);
BENCHMARK(BM_StartProgram)->Apply(start_case);

} // namespace
