// JACK close stress: audio device wrappers open, play, reopen, rescan and close JACK devices in a
// loop on a private server, on the main thread and on further threads of the same process, so
// that the server's notices of clients coming and going reach every device at every moment of its
// closing; other processes may add clients of their own ("churners"). A thread whose step makes no
// progress within the watchdog's limit is hung: every thread's stack (through gdb) goes to a file
// and the program exits with 2. scripts/jack-stress.sh runs it.
//
//   vek_jack_stress [seconds [threads [churners]]]   defaults: 60 s, 2 threads, 0 churners
//   vek_jack_stress --churn                           one churner, until it is killed
//
// A churner's clients are the JACK library's own, closed as the library's users do: the library
// can hang them in their close by itself (a churner that hangs is replaced and counted). Their
// notices reach the wrapper's clients from outside the process, where no lock of ours orders them.
#include <fcntl.h>
#include <jack/jack.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/startup_internal.h"
#include "objects/jaudiowrapper.h"
#include "runtime/host/nativecall.h"
#include "tests/objects/jack_server.h"
#include "vek_jaudiowrapper.h"
#include "vek_object.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kWatchdog = std::chrono::seconds(120); // a sanitized step on a loaded machine
constexpr auto kChurnerLimit = std::chrono::seconds(40);

// What one looping thread last began, and how many steps it has ended.
struct Worker {
    const char *name;
    std::atomic<long> steps{0};
    std::atomic<const char *> step{"start"};
};

std::deque<Worker> g_workers;    // filled before any thread starts; a deque never moves its items
std::atomic<pid_t> g_server{-1}; // the private server, killed with a hung process

void step(Worker &w, const char *name) {
    w.step = name;
    ++w.steps;
}

// Writes every thread's stack to a file named for the process, and says so.
void dump_stacks() {
    std::string pid = std::to_string(getpid());
    const std::string file = "jack-stress-hang-" + pid + ".txt";
    char *argv[] = {const_cast<char *>("gdb"),
                    const_cast<char *>("-p"),
                    pid.data(),
                    const_cast<char *>("-batch"),
                    const_cast<char *>("-ex"),
                    const_cast<char *>("info threads"),
                    const_cast<char *>("-ex"),
                    const_cast<char *>("thread apply all bt"),
                    nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, file.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t gdb = -1;
    if (posix_spawnp(&gdb, "gdb", &actions, nullptr, argv, environ) == 0) waitpid(gdb, nullptr, 0);
    posix_spawn_file_actions_destroy(&actions);
    std::fprintf(stderr, "the threads' stacks of process %s are in %s\n", pid.c_str(),
                 file.c_str());
}

// Ends the process with 2 once a worker has not ended a step within the limit.
[[noreturn]] void watch(std::chrono::seconds limit) {
    std::vector<long> seen(g_workers.size(), -1);
    std::vector<Clock::time_point> since(g_workers.size(), Clock::now());
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        for (size_t i = 0; i < g_workers.size(); ++i) {
            Worker &w = g_workers[i];
            if (w.steps != seen[i]) {
                seen[i] = w.steps;
                since[i] = Clock::now();
            } else if (Clock::now() - since[i] > limit) {
                std::fprintf(stderr,
                             "HANG: %s (process %d) began \"%s\" %lld s ago, after %ld steps\n",
                             w.name, getpid(), w.step.load(), static_cast<long long>(limit.count()),
                             w.steps.load());
                dump_stacks();
                if (g_server > 0) kill(g_server, SIGKILL);
                _exit(2);
            }
        }
    }
}

// One churner's life: clients with a port each open and close as fast as the server takes them;
// every fourth is activated and connected to the server's playback first.
[[noreturn]] void churn() {
    const std::string name = "vekchurn" + std::to_string(getpid());
    // Held for the churner's life, so that the library's globals are not set up anew (a slow
    // start) for every client.
    jack_status_t status{};
    if (!jack_client_open((name + "anchor").c_str(), JackNoStartServer, &status)) _exit(3);
    Worker &w = g_workers.emplace_back("a churner");
    std::thread(watch, kChurnerLimit).detach();
    for (;;) {
        jack_client_t *c = jack_client_open(name.c_str(), JackNoStartServer, &status);
        if (!c) _exit(3); // the server is gone
        step(w, "open");
        jack_port_t *out =
            jack_port_register(c, "out", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        if (w.steps % 4 == 0 && out && jack_activate(c) == 0) {
            jack_connect(c, jack_port_name(out), "system:playback_1");
            jack_disconnect(c, jack_port_name(out), "system:playback_1");
        }
        step(w, "close");
        jack_client_close(c);
    }
}

// Keeps the churners running: one that ended (a hang of its own, caught by its watchdog) is
// started again.
class Churners {
  public:
    explicit Churners(int count) : pids_(static_cast<size_t>(count), -1) {
        keeper_ = std::thread([this] { keep(); });
    }
    ~Churners() {
        stop_ = true;
        keeper_.join();
        for (pid_t pid : pids_)
            if (pid > 0) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            }
    }
    long restarts() const { return restarts_; }

  private:
    void keep() {
        while (!stop_) {
            for (pid_t &pid : pids_) {
                if (pid > 0 && waitpid(pid, nullptr, WNOHANG) != pid) continue;
                restarts_ += pid > 0;
                pid = spawn();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    static pid_t spawn() {
        char self[] = "/proc/self/exe";
        char *argv[] = {self, const_cast<char *>("--churn"), nullptr};
        pid_t pid = -1;
        return posix_spawn(&pid, self, nullptr, nullptr, argv, environ) == 0 ? pid : -1;
    }

    std::vector<pid_t> pids_;
    std::atomic<bool> stop_{false};
    std::atomic<long> restarts_{0};
    std::thread keeper_;
};

struct ObjectFree {
    void operator()(t_object *x) const { object_free(x); }
};
using Wrapper = std::unique_ptr<t_object, ObjectFree>;

Wrapper make_wrapper() {
    return Wrapper(static_cast<t_object *>(
        object_new(gensym("nobox"), gensym("jaudiowrapper"), nullptr, gensym("JACK"))));
}

void *call(t_object *x, const char *selector, auto... args) {
    return object_method(x, gensym(selector), args...);
}

void set_rate(t_object *x, double rate) {
    method_as<t_jaudiowrapper_setsamplerate_fn>(object_getmethod(x, gensym("setsamplerate")))(x,
                                                                                              rate);
}

void silence(void *, const float *const *, t_atom_long, float *const *outputs,
             t_atom_long numoutputs, t_atom_long numsamples) {
    for (t_atom_long c = 0; c < numoutputs; ++c)
        std::memset(outputs[c], 0, sizeof(float) * static_cast<size_t>(numsamples));
}

void rescan(t_object *x) {
    t_symbol **names = nullptr;
    t_atom_long count = 0;
    call(x, "getdevicenames", static_cast<t_ptr_int>(1), &names, &count);
    sysmem_freeptr(names);
}

// The main thread's round: devices played, reopened, stopped, replaced while playing, freed.
void playing_round(Worker &w) {
    Wrapper first = make_wrapper();
    Wrapper second = make_wrapper();
    step(w, "make two wrappers");
    if (!first || !second) return;
    call(first.get(), "setiocallback", silence);
    call(first.get(), "start");
    step(w, "start");
    rescan(second.get());
    call(second.get(), "createdevice", gensym("system"), gensym("system"));
    step(w, "rescan and create a device");
    call(second.get(), "start");
    set_rate(first.get(), 44100.0);
    step(w, "start the second and reopen the first");
    call(first.get(), "stop");
    first.reset();
    step(w, "free a stopped wrapper");
    rescan(second.get());
    call(second.get(), "createdevice", gensym("system"), gensym("system"));
    step(w, "replace a playing device");
    second.reset();
    step(w, "free a wrapper");
    juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
}

// Another thread's round: devices made, rescanned, replaced and freed, never opened (the message
// thread alone opens devices).
void closing_round(Worker &w) {
    Wrapper x = make_wrapper();
    step(w, "make a wrapper");
    if (!x) return;
    rescan(x.get());
    call(x.get(), "createdevice", gensym("system"), gensym("system"));
    step(w, "rescan and replace the device");
    x.reset();
    step(w, "free the wrapper");
}

int stress(int seconds, int threads, int churners) {
    if (main_startup(StartupMode::Headless) != 0) return 1;
    JackServer server;
    if (!server.running()) {
        std::fprintf(stderr, "%s\n", server.failure().c_str());
        return 1;
    }
    g_server = server.pid();
    Worker &main = g_workers.emplace_back("the main thread");
    for (int i = 0; i < threads; ++i)
        g_workers.emplace_back("a closing thread");
    std::thread(watch, kWatchdog).detach();
    const auto until = Clock::now() + std::chrono::seconds(seconds);
    std::atomic<long> rounds{0};
    std::vector<std::thread> others;
    for (int i = 0; i < threads; ++i)
        others.emplace_back([&, w = &g_workers[static_cast<size_t>(i) + 1]] {
            while (Clock::now() < until) {
                closing_round(*w);
                ++rounds;
            }
        });
    long restarts = 0;
    {
        Churners churn(churners);
        while (Clock::now() < until) {
            playing_round(main);
            ++rounds;
        }
        for (std::thread &t : others)
            t.join();
        restarts = churn.restarts();
    }
    std::printf("clean: %ld rounds in %d s on %d threads beside %d churners (%ld hung and were "
                "replaced)\n",
                rounds.load(), seconds, threads + 1, churners, restarts);
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    if (argc > 1 && std::strcmp(argv[1], "--churn") == 0) churn();
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
    const int threads = argc > 2 ? std::atoi(argv[2]) : 2;
    const int churners = argc > 3 ? std::atoi(argv[3]) : 0;
    const int status = stress(seconds, threads, churners);
    std::fflush(stdout);
    _exit(status); // the JACK library keeps its metadata database open to the end (a known leak)
}
