// fresh-process load benchmarks: the processor time (user and system) of a new process of the
// load probe that starts the runtime (listing the installed fonts, as the windowed start does),
// opens a file of N "bench_pass" object boxes and N cords as the program opens a file, and ends;
// N = 0 opens nothing and is the start alone. Counters: rss, the probe's resident bytes after the
// load; with N boxes, per box plus cord, rss_per_box, the resident memory the load added, and
// peak_per_box, the peak of the resident memory during the load above what it was before;
// peak_ratio, the peak over what stays; load_cpu_ms, the processor time of the load alone as the
// probe reads it around the load (its start and end left out, whose own spread from one process to
// the next is many times the load of a small file).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_pass.h"

extern char **environ;

namespace {

namespace fs = std::filesystem;

constexpr double kSecondsPerMicro = 1e-6;
constexpr double kMillisPerSecond = 1e3;

// The run's folder of patcher files, removed when the process ends.
struct FileFolder {
    fs::path root;
    FileFolder() {
        std::string pattern = (fs::temp_directory_path() / "vek-loadfresh-XXXXXX").string();
        if (mkdtemp(pattern.data())) root = pattern;
    }
    ~FileFolder() {
        std::error_code ec;
        if (!root.empty()) fs::remove_all(root, ec);
    }
};

// The file of n boxes, written once; empty when it could not be written.
std::string boxes_file(int n) {
    static FileFolder folder;
    static std::map<int, std::string> written;
    auto at = written.find(n);
    if (at != written.end()) return at->second;
    std::string name = (folder.root / ("load" + std::to_string(n) + ".vekpat")).string();
    std::ofstream out(name);
    out << bench_pass_file(n, true);
    out.close();
    return written[n] = !folder.root.empty() && out ? name : std::string();
}

double seconds(const timeval &t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * kSecondsPerMicro;
}

struct ProbeRun {
    bool ok = false;
    double cpu = 0;         // user and system seconds
    long long resident = 0; // the probe's line: resident bytes after the load,
    long long peak = 0;     // their peak during the load
    long long before = 0;   // and resident bytes before it
    double loadcpu = 0;     // and the load's own user and system seconds
};

// Starts the probe with its standard output on a pipe and its errors sent away.
pid_t spawn_probe(std::vector<std::string> &args, int out) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    int err = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return err == 0 ? pid : -1;
}

std::string read_all(int fd) {
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<size_t>(n));
    return text;
}

ProbeRun run_probe(const std::string &file) {
    std::vector<std::string> args = {VEK_LOADPROBE};
    if (!file.empty()) args.push_back(file);
    int pipe_ends[2];
    ProbeRun run;
    if (pipe(pipe_ends) != 0) return run;
    pid_t pid = spawn_probe(args, pipe_ends[1]);
    close(pipe_ends[1]);
    std::string line = pid > 0 ? read_all(pipe_ends[0]) : std::string();
    close(pipe_ends[0]);
    int status = 0;
    rusage usage{};
    if (pid <= 0 || wait4(pid, &status, 0, &usage) != pid) return run;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && !line.empty();
    run.cpu = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    std::istringstream(line) >> run.resident >> run.peak >> run.before >> run.loadcpu;
    return run;
}

void BM_LoadFreshProcess(benchmark::State &state) {
    int n = static_cast<int>(state.range(0));
    std::string file = n > 0 ? boxes_file(n) : std::string();
    if (n > 0 && file.empty()) {
        state.SkipWithError("the patcher file could not be written");
        return;
    }
    double resident = 0;
    double added = 0;
    double peak = 0;
    double loadcpu = 0;
    for (auto _ : state) {
        ProbeRun run = run_probe(file);
        if (!run.ok) {
            state.SkipWithError("the probe failed");
            return;
        }
        state.SetIterationTime(run.cpu);
        resident += static_cast<double>(run.resident);
        added += static_cast<double>(run.resident - run.before);
        peak += static_cast<double>(run.peak - run.before);
        loadcpu += run.loadcpu;
    }
    auto runs = static_cast<double>(state.iterations());
    state.counters["rss"] = resident / runs;
    if (n == 0) return;
    state.counters["load_cpu_ms"] = loadcpu / runs * kMillisPerSecond;
    state.counters["rss_per_box"] = added / runs / n;
    state.counters["peak_per_box"] = peak / runs / n;
    if (added > 0) state.counters["peak_ratio"] = peak / added;
}
// A new process per iteration: ten keep the figures of a loaded machine steady, three keep the
// 100,000-box case to about half a minute.
BENCHMARK(BM_LoadFreshProcess)
    ->Arg(0)
    ->Arg(1000)
    ->Arg(10000)
    ->Iterations(10)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadFreshProcess)
    ->Arg(100000)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
