// processes: starting programs with posix_spawn from an argument vector (never through a shell),
// with or without channels to them, process handles (pidfd) to tell whether a process runs and
// to wait for its end, ending children with a bounded wait, and /proc for program files and the
// list of processes.
#include "runtime/platform/process_internal.h"

#include <dirent.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <initializer_list>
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

// A spawn's settings: default signal handling and an empty signal mask in the child, and no open
// files beyond the standard ones and the moved ones, which take the numbers after them in order.
class SpawnAttributes {
  public:
    explicit SpawnAttributes(std::initializer_list<int> moved = {}) {
        posix_spawnattr_init(&attr_);
        sigset_t none, all;
        sigemptyset(&none);
        sigfillset(&all);
        posix_spawnattr_setsigmask(&attr_, &none);
        posix_spawnattr_setsigdefault(&attr_, &all);
        posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        posix_spawn_file_actions_init(&actions_);
        int number = kFirstFileToClose;
        for (int fd : moved)
            posix_spawn_file_actions_adddup2(&actions_, fd, number++);
        posix_spawn_file_actions_addclosefrom_np(&actions_, number);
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

// The channels' ends in the child are moved to their numbers there; an end already at a number
// up to kChildWrites would be overwritten by the other's move, so it is raised first.
constexpr int kFirstFreeInChild = kChildWrites + 1;
constexpr int kEndWaitStepMs = 10; // how often a child without a handle is looked at

// The file moved above the numbers the child's channels take; -1 when that fails.
int raise_above_channels(int fd) {
    if (fd >= kFirstFreeInChild) return fd;
    int raised = fcntl(fd, F_DUPFD_CLOEXEC, kFirstFreeInChild);
    close(fd);
    return raised;
}

// A connected pair whose ends are closed on exec; false (nothing open) when it cannot be made.
bool make_channel(int ends[2]) {
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return false;
    ends[0] = raise_above_channels(ends[0]);
    ends[1] = raise_above_channels(ends[1]);
    if (ends[0] >= 0 && ends[1] >= 0) return true;
    if (ends[0] >= 0) close(ends[0]);
    if (ends[1] >= 0) close(ends[1]);
    return false;
}

void close_pair(const int ends[2]) {
    close(ends[0]);
    close(ends[1]);
}

// NAME of a NAME=value entry.
std::string entry_name(const std::string &entry) {
    return entry.substr(0, entry.find('='));
}

// The caller's environment with the extra entries replacing those of the same names.
std::vector<std::string> environment_with(const std::vector<std::string> &extra) {
    std::set<std::string> replaced;
    for (const std::string &e : extra)
        replaced.insert(entry_name(e));
    std::vector<std::string> env;
    for (char **e = environ; e && *e; ++e)
        if (!replaced.count(entry_name(*e))) env.emplace_back(*e);
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

// Pointers to the texts, ended by a null, for the exec family.
std::vector<char *> text_pointers(const std::vector<std::string> &texts) {
    std::vector<char *> pointers;
    pointers.reserve(texts.size() + 1);
    for (const std::string &t : texts)
        pointers.push_back(const_cast<char *>(t.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}

// Removes the child from those is_running may reap, so that only the caller waits for it.
bool claim_child(int pid) {
    Children &c = children();
    std::lock_guard<std::mutex> guard(c.lock);
    return c.ids.erase(pid) > 0;
}

// Waits up to ms for the child to end; true when it has (it is not reaped here).
bool ended_within(int pid, int ms) {
    int fd = pidfd_open(pid);
    if (fd >= 0) {
        pollfd p{fd, POLLIN, 0};
        int n;
        do
            n = poll(&p, 1, ms);
        while (n < 0 && errno == EINTR);
        close(fd);
        return n != 0;
    }
    for (int waited = 0;; waited += kEndWaitStepMs) {
        siginfo_t info{};
        if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
            info.si_pid == pid)
            return true;
        if (waited >= ms) return false;
        usleep(kEndWaitStepMs * 1000);
    }
}

// Waits until the channel takes more or the time has come; false at the time.
bool writable_before(int fd, std::chrono::steady_clock::time_point until) {
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            until - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{fd, POLLOUT, 0};
        int n = poll(&p, 1, static_cast<int>(left.count()));
        if (n > 0) return true;
        if (n < 0 && errno != EINTR) return false;
    }
}

void reap_blocking(int pid) {
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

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
    std::vector<char *> args = text_pointers(argv);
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

int spawn_connected(const std::string &path, const std::vector<std::string> &argv,
                    const std::vector<std::string> &extra_env, ConnectedChild *child) {
    reap_all();
    int to[2], from[2]; // [0] the caller's end, [1] the child's
    if (!make_channel(to)) return errno ? errno : EMFILE;
    if (!make_channel(from)) {
        int err = errno ? errno : EMFILE;
        close_pair(to);
        return err;
    }
    std::vector<char *> args = text_pointers(argv);
    const std::vector<std::string> env = environment_with(extra_env);
    std::vector<char *> envp = text_pointers(env);
    static_assert(kChildReads == kFirstFileToClose && kChildWrites == kChildReads + 1);
    SpawnAttributes settings{to[1], from[1]};
    Children &c = children();
    pid_t pid = 0;
    int err;
    {
        std::lock_guard<std::mutex> guard(c.lock);
        err = posix_spawn(&pid, path.c_str(), settings.actions(), settings.attr(), args.data(),
                          envp.data());
        if (!err) c.ids.insert(pid);
    }
    close(to[1]);
    close(from[1]);
    if (err) {
        close(to[0]);
        close(from[0]);
        return err;
    }
    for (int end : {to[0], from[0]})
        fcntl(end, F_SETFL, fcntl(end, F_GETFL) | O_NONBLOCK);
    *child = {pid, to[0], from[0]};
    return 0;
}

bool channel_take(int fd, std::string *into) {
    char buffer[4096];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0) {
            into->append(buffer, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
}

bool channel_send(int fd, const std::string &bytes) {
    const auto until =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kChannelSendPatienceMs);
    size_t sent = 0;
    while (sent < bytes.size()) {
        ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK) || !writable_before(fd, until))
            return false;
    }
    return true;
}

void channel_close(int fd) {
    if (fd >= 0) close(fd);
}

bool end_child(int pid, int grace_ms) {
    if (pid <= 0 || !claim_child(pid)) return false;
    const bool by_itself = ended_within(pid, grace_ms);
    if (!by_itself) kill(pid, SIGKILL);
    reap_blocking(pid);
    return by_itself;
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
