// bench child: the private folder, the virtual display and the /proc readings of the benchmarks
// that run a program as a child process.
#include "bench/bench_child.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "runtime/platform/process_internal.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kFirstDisplay = 90;
constexpr int kDisplaysTried = 100;
constexpr int kDisplayWaitSeconds = 10;
constexpr int kQuitWaitSeconds = 20; // then the program is killed
constexpr double kLookPeriod = 0.05; // s between looks at a process or a socket
constexpr double kSecondsPerNs = 1e-9;

// An Xvfb of our own, ended at exit.
class Display {
  public:
    Display() {
        const char *given = std::getenv("DISPLAY");
        if (given && *given) {
            name_ = given;
            return;
        }
        for (int n = kFirstDisplay; n < kFirstDisplay + kDisplaysTried; ++n) {
            std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
            if (fs::exists(socket) || fs::exists("/tmp/.X" + std::to_string(n) + "-lock")) continue;
            start(n, socket);
            return;
        }
    }
    ~Display() {
        if (pid_ > 0) ::kill(pid_, SIGTERM);
    }
    const std::string &name() const { return name_; }

  private:
    void start(int n, const std::string &socket) {
        std::vector<std::string> argv = {
            "Xvfb", ":" + std::to_string(n), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"};
        if (platform_process::spawn("/usr/bin/Xvfb", argv, &pid_) != 0) return;
        auto until = Clock::now() + std::chrono::seconds(kDisplayWaitSeconds);
        while (!fs::exists(socket) && Clock::now() < until)
            benchchild_pause(kLookPeriod);
        if (fs::exists(socket)) name_ = ":" + std::to_string(n);
    }

    std::string name_;
    int pid_ = 0;
};

fs::path folder_make() {
    std::string pattern = (fs::temp_directory_path() / "vek-child-XXXXXX").string();
    return mkdtemp(pattern.data()) ? fs::path(pattern) : fs::path();
}

// The run's folder, removed with what it holds at exit.
struct Folder {
    const fs::path path = folder_make();
    ~Folder() {
        std::error_code ec;
        if (!path.empty()) fs::remove_all(path, ec);
    }
};

} // namespace

const fs::path &benchchild_folder() {
    static const Folder folder;
    return folder.path;
}

const std::string &benchchild_display() {
    static const Display d;
    return d.name();
}

// The shell's own words run the program with its arguments as given; only the error file's name
// (a path in the run's folder) is part of the command text.
std::vector<std::string> benchchild_quietly(std::vector<std::string> argv,
                                            const std::string &errfile) {
    std::string err = errfile.empty() ? "/dev/null" : "'" + errfile + "'";
    argv.insert(argv.begin(), {"/bin/sh", "-c", "exec \"$0\" \"$@\" >/dev/null 2>" + err});
    return argv;
}

std::vector<std::string> benchchild_programenv() {
    static int runs = 0;
    const fs::path runtime = benchchild_folder() / ("run" + std::to_string(++runs));
    fs::create_directories(runtime);
    fs::create_directories(benchchild_folder() / "config");
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
    return {"/usr/bin/env", "DISPLAY=" + benchchild_display(),
            "XDG_RUNTIME_DIR=" + runtime.string(),
            "XDG_CONFIG_HOME=" + (benchchild_folder() / "config").string()};
}

void benchchild_pause(double seconds) {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

// The time on a processor comes from the scheduler's own count (schedstat, in ns): the
// tick-sampled utime and stime miss most of a thread that wakes briefly many times a second.
ChildUsage benchchild_usage(int pid) {
    ChildUsage u;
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

void benchchild_end(int pid) {
    ::kill(pid, SIGTERM);
    auto until = Clock::now() + std::chrono::seconds(kQuitWaitSeconds);
    while (platform_process::is_running(pid) && Clock::now() < until)
        benchchild_pause(kLookPeriod);
    if (platform_process::is_running(pid)) ::kill(pid, SIGKILL);
    while (platform_process::is_running(pid))
        benchchild_pause(kLookPeriod);
}
