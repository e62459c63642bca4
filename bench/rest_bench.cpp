// rest benchmarks: the processor time and the wake-ups of the program at rest, run as a child
// process on a virtual display and read from /proc over a run of 20 s (VEK_REST_SECONDS sets
// another length, to keep `make bench` short), once its start is over. The floor is `sleep`. The
// program runs with one patcher window (a start with no file: a new patcher), with a generated
// 20,000-box patcher open, and with no patcher window (a start whose file does not open: the
// console alone); each first with its timers forced to call back at every period as if work were
// always pending (VEK_TIMERS_ALWAYS_TICK=1: the event timer at its 2 ms "eventinterval", the
// scheduler timer at 1 ms and each window's frame timer at the toolkit's 100 frames a second, as
// they ran before they could rest), then as it runs. Each reports as its time the processor time
// the process took per second of the run (all its threads), and the counters core_pct (the same
// as a share of one core) and wakeups_per_s (context switches of all its threads). Goal: at rest,
// at most 1% of a core above sleep's and at most 100 wake-ups a second in each case.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_child.h"
#include "runtime/platform/process_internal.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kDefaultSeconds = 20;
constexpr int kBoxes = 20000;
constexpr double kSettledCore = 0.6; // of a core in each of kSettledSeconds: start-up is over
constexpr int kSettledSeconds = 3;
constexpr int kSamples = 20;           // looks at the threads' states per second
constexpr int kBusySamples = 2;        // of them may find a thread running
constexpr int kSettleMaxSeconds = 180; // a start that never settles is measured anyway

int rest_seconds() {
    const char *value = std::getenv("VEK_REST_SECONDS");
    int seconds = value ? std::atoi(value) : 0;
    return seconds > 0 ? seconds : kDefaultSeconds;
}

// True when the process's main thread, where start-up and loading run, runs or waits for a
// processor.
bool runnable(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'R';
}

// A second in which the process takes less than kSettledCore of a core and is seen runnable at
// most kBusySamples of kSamples times: a start starved of processors is not at rest.
bool quiet_second(int pid) {
    ChildUsage before = benchchild_usage(pid);
    int busy = 0;
    for (int i = 0; i < kSamples; ++i) {
        benchchild_pause(1.0 / kSamples);
        busy += runnable(pid) ? 1 : 0;
    }
    return benchchild_usage(pid).cpu - before.cpu < kSettledCore && busy <= kBusySamples;
}

// Waits until kSettledSeconds quiet seconds pass one after another.
void settle(int pid) {
    auto until = Clock::now() + std::chrono::seconds(kSettleMaxSeconds);
    for (int quiet = 0; quiet < kSettledSeconds && Clock::now() < until;) {
        if (!platform_process::is_running(pid)) return;
        quiet = quiet_second(pid) ? quiet + 1 : 0;
    }
}

// Runs argv (its program file first), lets it settle, and reports its use over the run.
void measure(benchmark::State &state, const std::vector<std::string> &argv) {
    int pid = 0;
    if (platform_process::spawn(argv[0], argv, &pid) != 0) {
        state.SkipWithError("cannot start the program");
        return;
    }
    settle(pid);
    ChildUsage before = benchchild_usage(pid);
    auto start = Clock::now();
    benchchild_pause(rest_seconds());
    ChildUsage after = benchchild_usage(pid);
    double wall = std::chrono::duration<double>(Clock::now() - start).count();
    bool lived = platform_process::is_running(pid);
    benchchild_end(pid);
    if (!lived) {
        state.SkipWithError("the program ended during the run");
        return;
    }
    const double share = (after.cpu - before.cpu) / wall;
    state.SetIterationTime(share);
    state.counters["core_pct"] = 100.0 * share;
    state.counters["wakeups_per_s"] = (after.switches - before.switches) / wall;
}

// A patcher of kBoxes object boxes in a grid, written once.
std::string patcher_file() {
    static const std::string path = [] {
        fs::path file = benchchild_folder() / "rest.vekpat";
        std::ofstream out(file);
        out << "{\"patcher\": {\"fileversion\": 1, \"rect\": [40.0, 40.0, 1000.0, 800.0], "
               "\"boxes\": [";
        for (int i = 0; i < kBoxes; ++i) {
            out << (i ? ", " : "") << "{\"box\": {\"vekclass\": \"newobj\", \"text\": \"box " << i
                << "\", \"id\": \"obj-" << i << "\", \"patching_rect\": [" << (i % 100) * 70
                << ".0, " << (i / 100) * 30 << ".0, 60.0, 22.0], "
                << "\"numinlets\": 1, \"numoutlets\": 1}}";
        }
        out << "], \"lines\": []}}\n";
        return file.string();
    }();
    return path;
}

// What the program opens: nothing (it shows a new patcher), the large patcher, or a file that is
// not there (it shows the console with the error).
enum class Document { None, LargePatcher, Missing };

std::string document_path(Document document) {
    if (document == Document::LargePatcher) return patcher_file();
    if (document == Document::Missing) return (benchchild_folder() / "missing.vekpat").string();
    return {};
}

// The program with its settings through env, with a fresh runtime folder of its own: another
// instance still ending never takes its command line.
std::vector<std::string> program_argv(bool ticking, Document document) {
    std::vector<std::string> argv = benchchild_programenv();
    if (ticking) argv.push_back("VEK_TIMERS_ALWAYS_TICK=1");
    argv.push_back(VEK_PROGRAM);
    if (document != Document::None) argv.push_back(document_path(document));
    return benchchild_quietly(argv);
}

void BM_RestSleep(benchmark::State &state) {
    for (auto _ : state) {
        std::string seconds = std::to_string(rest_seconds() + kSettleMaxSeconds);
        measure(state, {"/bin/sleep", seconds});
    }
}

void BM_RestProgram(benchmark::State &state, Document document, bool ticking) {
    if (benchchild_display().empty() || benchchild_folder().empty()) {
        state.SkipWithError("no virtual display");
        return;
    }
    for (auto _ : state)
        measure(state, program_argv(ticking, document));
}

void rest_case(benchmark::internal::Benchmark *b) {
    b->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_RestSleep)->Apply(rest_case);
BENCHMARK_CAPTURE(BM_RestProgram, window_ticking, Document::None, true)->Apply(rest_case);
BENCHMARK_CAPTURE(BM_RestProgram, window, Document::None, false)->Apply(rest_case);
BENCHMARK_CAPTURE(BM_RestProgram, patcher20000_ticking, Document::LargePatcher, true)
    ->Apply(rest_case);
BENCHMARK_CAPTURE(BM_RestProgram, patcher20000, Document::LargePatcher, false)->Apply(rest_case);
BENCHMARK_CAPTURE(BM_RestProgram, console_ticking, Document::Missing, true)->Apply(rest_case);
BENCHMARK_CAPTURE(BM_RestProgram, console, Document::Missing, false)->Apply(rest_case);

} // namespace
