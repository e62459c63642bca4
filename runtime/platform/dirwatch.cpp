// platform dirwatch: folder change notification over inotify, woken through an eventfd.
#include "runtime/platform/dirwatch_internal.h"

#include <cerrno>
#include <cstring>

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace platform_dirwatch {

namespace {

// Reports changes in watched folders through one inotify descriptor, with an eventfd beside it to
// end a wait early. An instance is opened, given folders, then used in turns of wait and read,
// while wake can be called from another thread. wait tells whether a wake came but not whether
// events are queued; read or queued answers that. Results are 0 or an errno value.
constexpr std::uint32_t kMask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_ATTRIB | IN_MOVED_FROM |
                                IN_MOVED_TO | IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF |
                                IN_ONLYDIR;
// An event takes 16 bytes and a name of up to 256 with its end mark, so at least one fits; a read
// with too little room would fail.
constexpr size_t kReadSize = 4096;

Result last_error() {
    // Falls back to EIO so that a failure is never returned as 0.
    return errno ? errno : EIO;
}

void close_fd(int *fd) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
}

EventKind kind_of(std::uint32_t mask) {
    // Tested first, since an overflow concerns the whole queue and carries no valid watch number.
    if (mask & IN_Q_OVERFLOW) return EventOverflow;
    if (mask & IN_IGNORED) return EventGone;
    return EventChanged;
}

// Appends the events of one read's bytes.
void parse(const char *bytes, size_t length, std::vector<Event> *events) {
    size_t at = 0;
    while (at + sizeof(inotify_event) <= length) {
        inotify_event header;
        // Copied out, so the bytes need no particular alignment.
        std::memcpy(&header, bytes + at, sizeof header);
        events->push_back(Event{header.wd, kind_of(header.mask)});
        // The name is skipped, not kept. Its length includes padding: 16 for the header and 16 for
        // the name move on by 32.
        at += sizeof(inotify_event) + header.len;
    }
}

// Reads until nothing is left (the instance does not block).
Result drain(int fd, std::vector<Event> *events) {
    alignas(inotify_event) char buffer[kReadSize];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            parse(buffer, static_cast<size_t>(n), events);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // EAGAIN means the queue is empty, which is the normal end.
        return n < 0 && errno != EAGAIN ? last_error() : 0;
    }
}

void take_wake(int fd, bool *woken) {
    // Reading sets the eventfd's counter to zero, so several wakes before a wait are taken as one.
    std::uint64_t count = 0;
    *woken = ::read(fd, &count, sizeof count) == static_cast<ssize_t>(sizeof count);
}

} // namespace

Result open(Instance *x) {
    if (!x) return EINVAL;
    x->notify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (x->notify < 0) return last_error();
    x->wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (x->wake >= 0) return 0;
    // The error is saved before close_fd, which could change errno; the instance is then left with
    // neither descriptor open.
    Result r = last_error();
    close_fd(&x->notify);
    return r;
}

void close(Instance *x) {
    if (!x) return;
    close_fd(&x->notify);
    close_fd(&x->wake);
}

Result add(Instance *x, const char *folder, int *watch) {
    if (!x || !folder || !watch || x->notify < 0) return EINVAL;
    // Adding the same folder again gives the same watch number, so one remove ends it for both.
    int w = inotify_add_watch(x->notify, folder, kMask);
    if (w < 0) return last_error();
    *watch = w;
    return 0;
}

Result remove(Instance *x, int watch) {
    if (!x || x->notify < 0 || watch < 0) return EINVAL;
    // A successful removal queues a last event for the watch, which read reports as EventGone.
    return inotify_rm_watch(x->notify, watch) == 0 ? 0 : last_error();
}

Result wait(Instance *x, int timeout_ms, bool *woken) {
    if (!x || !woken || x->notify < 0 || x->wake < 0) return EINVAL;
    *woken = false;
    pollfd fds[2] = {{x->notify, POLLIN, 0}, {x->wake, POLLIN, 0}};
    int n = ::poll(fds, 2, timeout_ms < 0 ? -1 : timeout_ms);
    // A signal looks like a timeout: 0 with *woken false, so callers should wait in a loop.
    if (n < 0) return errno == EINTR ? 0 : last_error();
    if (fds[1].revents & POLLIN) take_wake(x->wake, woken);
    return 0;
}

Result read(Instance *x, std::vector<Event> *events) {
    if (!x || !events || x->notify < 0) return EINVAL;
    events->clear();
    return drain(x->notify, events);
}

// The count of queued bytes is cheaper to ask for than a poll; a failure counts as queued.
bool queued(Instance *x) {
    if (!x || x->notify < 0) return false;
    int bytes = 0;
    return ::ioctl(x->notify, FIONREAD, &bytes) != 0 || bytes > 0;
}

Result wake(Instance *x) {
    if (!x || x->wake < 0) return EINVAL;
    std::uint64_t one = 1;
    // Adds 1 to the counter, which stays readable until a wait takes it, so a wake sent before the
    // wait is not lost.
    return ::write(x->wake, &one, sizeof one) == static_cast<ssize_t>(sizeof one) ? 0
                                                                                  : last_error();
}

} // namespace platform_dirwatch
