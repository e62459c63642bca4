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
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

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
constexpr int kQuitWaitSeconds = 20;   // then the program is killed
constexpr int kFirstDisplay = 90;
constexpr double kSecondsPerNs = 1e-9;

int rest_seconds() {
    const char *value = std::getenv("VEK_REST_SECONDS");
    int seconds = value ? std::atoi(value) : 0;
    return seconds > 0 ? seconds : kDefaultSeconds;
}

// Runs argv (its program file first) through a shell that only sends its output away and runs
// it with its arguments as given.
std::vector<std::string> quietly(std::vector<std::string> argv) {
    argv.insert(argv.begin(), {"/bin/sh", "-c", "exec \"$0\" \"$@\" >/dev/null 2>&1"});
    return argv;
}

void pause_for(double seconds) {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

// A folder of our own for the run's files: the patcher, the program's preferences, and a private
// runtime folder (mode 0700) for each start.
const fs::path &work_folder() {
    static const fs::path folder = [] {
        std::string pattern = (fs::temp_directory_path() / "vek-rest-XXXXXX").string();
        return fs::path(mkdtemp(pattern.data()) ? pattern : std::string());
    }();
    return folder;
}

// The virtual display: the caller's, else an Xvfb of our own, ended at exit.
class Display {
  public:
    Display() {
        const char *given = std::getenv("DISPLAY");
        if (given && *given) {
            name_ = given;
            return;
        }
        for (int n = kFirstDisplay; n < kFirstDisplay + 100; ++n) {
            std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
            if (fs::exists(socket) || fs::exists("/tmp/.X" + std::to_string(n) + "-lock")) continue;
            std::vector<std::string> argv = {"Xvfb", ":" + std::to_string(n), "-screen",
                                             "0",    "1280x1024x24",          "-nolisten",
                                             "tcp"};
            if (platform_process::spawn("/usr/bin/Xvfb", argv, &pid_) != 0) return;
            auto until = Clock::now() + std::chrono::seconds(10);
            while (!fs::exists(socket) && Clock::now() < until)
                pause_for(0.05);
            if (fs::exists(socket)) name_ = ":" + std::to_string(n);
            return;
        }
    }
    ~Display() {
        if (pid_ > 0) ::kill(pid_, SIGTERM);
    }
    const std::string &name() const { return name_; }

  private:
    std::string name_;
    int pid_ = 0;
};

const Display &display() {
    static const Display d;
    return d;
}

// Processor time (s) and context switches of a process and all its threads so far.
struct Usage {
    double cpu = 0;
    double switches = 0;
};

// The time on a processor comes from the scheduler's own count (schedstat, in ns): the
// tick-sampled utime and stime miss most of a thread that wakes briefly many times a second.
Usage usage_of(int pid) {
    Usage u;
    std::error_code ec;
    for (const auto &task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        std::ifstream schedstat(task.path() / "schedstat");
        double ns = 0;
        if (schedstat >> ns) u.cpu += ns * kSecondsPerNs;
        std::ifstream status(task.path() / "status");
        std::string line;
        while (std::getline(status, line))
            if (line.find("ctxt_switches:") != std::string::npos)
                u.switches += std::stod(line.substr(line.find(':') + 1));
    }
    return u;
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
    Usage before = usage_of(pid);
    int busy = 0;
    for (int i = 0; i < kSamples; ++i) {
        pause_for(1.0 / kSamples);
        busy += runnable(pid) ? 1 : 0;
    }
    return usage_of(pid).cpu - before.cpu < kSettledCore && busy <= kBusySamples;
}

// Waits until kSettledSeconds quiet seconds pass one after another.
void settle(int pid) {
    auto until = Clock::now() + std::chrono::seconds(kSettleMaxSeconds);
    for (int quiet = 0; quiet < kSettledSeconds && Clock::now() < until;) {
        if (!platform_process::is_running(pid)) return;
        quiet = quiet_second(pid) ? quiet + 1 : 0;
    }
}

void end_process(int pid) {
    ::kill(pid, SIGTERM);
    auto until = Clock::now() + std::chrono::seconds(kQuitWaitSeconds);
    while (platform_process::is_running(pid) && Clock::now() < until)
        pause_for(0.05);
    if (platform_process::is_running(pid)) ::kill(pid, SIGKILL);
    while (platform_process::is_running(pid))
        pause_for(0.05);
}

// Runs argv (its program file first), lets it settle, and reports its use over the run.
void measure(benchmark::State &state, const std::vector<std::string> &argv) {
    int pid = 0;
    if (platform_process::spawn(argv[0], argv, &pid) != 0) {
        state.SkipWithError("cannot start the program");
        return;
    }
    settle(pid);
    Usage before = usage_of(pid);
    auto start = Clock::now();
    pause_for(rest_seconds());
    Usage after = usage_of(pid);
    double wall = std::chrono::duration<double>(Clock::now() - start).count();
    bool lived = platform_process::is_running(pid);
    end_process(pid);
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
        fs::path file = work_folder() / "rest.vekpat";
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
    if (document == Document::Missing) return (work_folder() / "missing.vekpat").string();
    return {};
}

// The program with its settings through env, with a fresh runtime folder of its own: another
// instance still ending never takes its command line.
std::vector<std::string> program_argv(bool ticking, Document document) {
    static int runs = 0;
    const fs::path runtime = work_folder() / ("run" + std::to_string(++runs));
    fs::create_directories(runtime);
    fs::create_directories(work_folder() / "config");
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
    std::vector<std::string> argv = {"/usr/bin/env", "DISPLAY=" + display().name(),
                                     "XDG_RUNTIME_DIR=" + runtime.string(),
                                     "XDG_CONFIG_HOME=" + (work_folder() / "config").string()};
    if (ticking) argv.push_back("VEK_TIMERS_ALWAYS_TICK=1");
    argv.push_back(VEK_PROGRAM);
    if (document != Document::None) argv.push_back(document_path(document));
    return quietly(argv);
}

void BM_RestSleep(benchmark::State &state) {
    for (auto _ : state) {
        std::string seconds = std::to_string(rest_seconds() + kSettleMaxSeconds);
        measure(state, {"/bin/sleep", seconds});
    }
}

void BM_RestProgram(benchmark::State &state, Document document, bool ticking) {
    if (display().name().empty() || work_folder().empty()) {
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
