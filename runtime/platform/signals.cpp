// signals: the quit signals reach a watcher thread through a pipe that their handler writes.
#include "runtime/platform/signals_internal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <thread>
#include <utility>

namespace platform_signals {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr size_t kCount = sizeof kSignals / sizeof kSignals[0];

// The pipe's write end once a watcher has started, else -1. The pipe lives as long as the
// process: a handler still running on another thread when a watcher stops writes into it, never
// into a descriptor closed and given to something else.
std::atomic<int> g_write{-1};
int g_read = -1;

bool open_pipe() {
    if (g_write.load() >= 0) return true;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    g_read = fds[0];
    g_write.store(fds[1]);
    return true;
}

void on_signal(int signal) {
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signal);
    (void)!write(g_write.load(), &byte, 1); // a full pipe already holds a wake-up
    errno = saved;
}

} // namespace

namespace {

// Reads what the pipe holds; the last signal read, or 0.
int drain(int fd) {
    unsigned char bytes[64];
    int last = 0;
    for (ssize_t n; (n = read(fd, bytes, sizeof bytes)) > 0;)
        last = bytes[n - 1];
    return last;
}

void watch_loop(int stop, const Watch::Notify &notify) {
    for (;;) {
        pollfd p[2] = {{g_read, POLLIN, 0}, {stop, POLLIN, 0}};
        if (poll(p, 2, -1) < 0 && errno != EINTR) return;
        if (p[1].revents) return;
        if (!(p[0].revents & POLLIN)) continue;
        if (int signal = drain(g_read)) notify(signal);
    }
}

} // namespace

struct Watch::State {
    int stop = -1;
    Notify notify;
    struct sigaction before[kCount];
    std::thread thread;
};

bool Watch::start(Notify notify) {
    stop();
    auto *s = new State;
    s->notify = std::move(notify);
    s->stop = eventfd(0, EFD_CLOEXEC);
    if (s->stop < 0 || !open_pipe()) {
        if (s->stop >= 0) close(s->stop);
        delete s;
        return false;
    }
    drain(g_read); // signals caught while no watcher ran are not this one's
    state_ = s;
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < kCount; ++i)
        sigaction(kSignals[i], &action, &s->before[i]);
    s->thread = std::thread([s] { watch_loop(s->stop, s->notify); });
    return true;
}

void Watch::stop() {
    State *s = state_;
    if (!s) return;
    for (size_t i = 0; i < kCount; ++i)
        sigaction(kSignals[i], &s->before[i], nullptr);
    uint64_t one = 1;
    (void)!write(s->stop, &one, sizeof one);
    if (s->thread.joinable()) s->thread.join();
    close(s->stop);
    delete s;
    state_ = nullptr;
}

Watch::~Watch() {
    stop();
}

} // namespace platform_signals
