// processes: starting programs with posix_spawn from an argument vector (never through a shell),
// process handles (pidfd) to tell whether a process runs and to wait for its end, and /proc for
// program files and the list of processes.
#include "runtime/platform/process_internal.h"

#include <dirent.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <set>

extern char **environ;

namespace platform_process {

namespace {

constexpr int kPollWithoutHandleMs = 100; // how often a process without a handle is looked at
constexpr int kFirstFileToClose = 3;      // the standard input, output and error stay open

// Children started by spawn and not yet reaped: only these are ever waited for, so no status
// another part of the program waits for is taken from it.
struct Children {
    std::mutex lock;
    std::set<int> ids;
};

Children &children() {
    static Children *c = new Children;
    return *c;
}

// Reaps the child when it is one of ours and has ended.
void reap(int pid) {
    Children &c = children();
    std::lock_guard<std::mutex> guard(c.lock);
    if (!c.ids.count(pid)) return;
    if (waitpid(pid, nullptr, WNOHANG) != 0) c.ids.erase(pid);
}

void reap_all() {
    Children &c = children();
    std::lock_guard<std::mutex> guard(c.lock);
    for (auto it = c.ids.begin(); it != c.ids.end();)
        it = waitpid(*it, nullptr, WNOHANG) != 0 ? c.ids.erase(it) : std::next(it);
}

int pidfd_open(int pid) {
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
}

// True when the handle's process has ended.
bool handle_ended(int pidfd) {
    pollfd p{pidfd, POLLIN, 0};
    int n;
    do
        n = poll(&p, 1, 0);
    while (n < 0 && errno == EINTR);
    return n != 0;
}

// Without process handles: kill(pid, 0) tells whether the id is taken.
bool exists_by_signal(int pid) {
    return kill(pid, 0) == 0 || errno == EPERM;
}

bool all_digits(const char *s) {
    if (!*s) return false;
    for (; *s; ++s)
        if (*s < '0' || *s > '9') return false;
    return true;
}

// A spawn's settings: default signal handling and an empty signal mask in the child.
class SpawnAttributes {
  public:
    SpawnAttributes() {
        posix_spawnattr_init(&attr_);
        sigset_t none, all;
        sigemptyset(&none);
        sigfillset(&all);
        posix_spawnattr_setsigmask(&attr_, &none);
        posix_spawnattr_setsigdefault(&attr_, &all);
        posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        posix_spawn_file_actions_init(&actions_);
        posix_spawn_file_actions_addclosefrom_np(&actions_, kFirstFileToClose);
    }
    ~SpawnAttributes() {
        posix_spawn_file_actions_destroy(&actions_);
        posix_spawnattr_destroy(&attr_);
    }
    SpawnAttributes(const SpawnAttributes &) = delete;
    SpawnAttributes &operator=(const SpawnAttributes &) = delete;

    const posix_spawnattr_t *attr() const { return &attr_; }
    const posix_spawn_file_actions_t *actions() const { return &actions_; }

  private:
    posix_spawnattr_t attr_;
    posix_spawn_file_actions_t actions_;
};

} // namespace

int processor_count() {
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<int>(n) : 1;
}

int self_id() {
    return static_cast<int>(getpid());
}

int spawn(const std::string &path, const std::vector<std::string> &argv, int *pid) {
    reap_all();
    std::vector<char *> args;
    args.reserve(argv.size() + 1);
    for (const std::string &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    SpawnAttributes settings;
    Children &c = children();
    std::lock_guard<std::mutex> guard(c.lock); // the child is listed before anyone can reap it
    pid_t child = 0;
    int err = posix_spawn(&child, path.c_str(), settings.actions(), settings.attr(), args.data(),
                          environ);
    if (err) return err;
    c.ids.insert(child);
    *pid = child;
    return 0;
}

bool is_running(int pid) {
    if (pid <= 0) return false;
    int fd = pidfd_open(pid);
    bool running;
    if (fd >= 0) {
        running = !handle_ended(fd);
        close(fd);
    } else {
        running = errno != ESRCH && errno != EINVAL && exists_by_signal(pid);
    }
    if (!running) reap(pid);
    return running;
}

std::string exe_path(int pid) {
    if (pid <= 0) return {};
    std::string link = "/proc/" + std::to_string(pid) + "/exe";
    std::string buffer(4096, '\0');
    ssize_t n = readlink(link.c_str(), buffer.data(), buffer.size());
    if (n <= 0 || static_cast<size_t>(n) >= buffer.size()) return {};
    buffer.resize(static_cast<size_t>(n));
    return buffer;
}

std::vector<int> list_ids() {
    std::vector<int> ids;
    DIR *d = opendir("/proc");
    if (!d) return ids;
    while (dirent *e = readdir(d))
        if (all_digits(e->d_name)) ids.push_back(std::atoi(e->d_name));
    closedir(d);
    return ids;
}

ExitWatch::ExitWatch(int pid)
    : pid_(pid), pidfd_(pid > 0 ? pidfd_open(pid) : -1),
      stopfd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

ExitWatch::~ExitWatch() {
    if (pidfd_ >= 0) close(pidfd_);
    if (stopfd_ >= 0) close(stopfd_);
}

bool ExitWatch::wait() {
    bool handle = pidfd_ >= 0;
    if (!handle && (pid_ <= 0 || !is_running(pid_))) return true;
    // Without a stop handle the stop flag is looked at on a period.
    int timeout = handle && stopfd_ >= 0 ? -1 : kPollWithoutHandleMs;
    for (;;) {
        pollfd p[2] = {{stopfd_, POLLIN, 0}, {pidfd_, POLLIN, 0}};
        int n = poll(p, handle ? 2 : 1, timeout);
        if (n < 0 && errno != EINTR) return true;
        if (p[0].revents || stopped_.load()) return false;
        if (handle && p[1].revents) break;
        if (!handle && !is_running(pid_)) break;
    }
    reap(pid_);
    return true;
}

void ExitWatch::stop() {
    stopped_.store(true);
    uint64_t one = 1;
    if (stopfd_ >= 0 && write(stopfd_, &one, sizeof one) < 0) return;
}

void at_fork(void (*before)(), void (*after)(), void (*in_child)()) {
    pthread_atfork(before, after, in_child);
}

} // namespace platform_process
