// platform_dirwatch.h: folder change notification: one inotify instance with an eventfd that
// wakes its waiter, watches of single folders (never their subfolders), and a wait that hands
// out what happened.
//
// Functions return 0 for success, else the system's error number (errno, a positive value).
#pragma once

#include <cstdint>
#include <vector>

namespace platform_dirwatch {

using Result = int;
constexpr int kNoWatch = -1;

// An instance: both descriptors are -1 while closed.
struct Instance {
    int notify = -1;
    int wake = -1;
};

// What one event says about its watch.
enum EventKind : std::uint32_t {
    EventChanged = 1, // an entry of the folder was made, removed, written, moved or changed
    EventGone = 2,    // the watch ended (its folder went away or the watch was removed)
    EventOverflow = 4 // events were lost; watch is kNoWatch
};

struct Event {
    int watch;
    EventKind kind;
};

// Opens the inotify instance and its wake-up eventfd.
Result open(Instance *x);
// Closes both descriptors (each watch goes with them).
void close(Instance *x);
// Watches the folder itself for created, deleted, modified, moved and closed-after-writing
// entries and attribute changes; *watch receives the watch (the same folder watched twice
// gives the same watch).
Result add(Instance *x, const char *folder, int *watch);
// Ends a watch.
Result remove(Instance *x, int watch);
// Waits up to timeout_ms (negative: without limit) until events are queued or wake is called;
// takes the wake-up (*woken), leaves the events for read.
Result wait(Instance *x, int timeout_ms, bool *woken);
// Reads every event queued now without waiting; *events receives them in order (cleared first).
Result read(Instance *x, std::vector<Event> *events);
// True when events are queued that nobody has read yet.
bool queued(Instance *x);
// Wakes the waiter (from any thread).
Result wake(Instance *x);

} // namespace platform_dirwatch
