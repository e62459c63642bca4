// folder watchers: one record and one system watch per watched folder, a single watcher thread
// that waits for notifications (or the wake-up that stops it), and the notice that, on the
// main thread, moves the check of each of the folder's file watchers 1000 ms ahead.
#include "storage/files/folderwatcher_internal.h"
#include "storage/files/folderwatcher.h"

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "runtime/host/debugcheck.h"
#include "runtime/host/nativecall.h"
#include "runtime/host/platform_dirwatch.h"
#include "runtime/host/sched.h"
#include "vek_object.h"
#include "vek_oldstyle.h"
#include "vek_post.h"
#include "vek_systhread.h"

namespace {

namespace dw = platform_dirwatch;

constexpr t_atom_long kErrorPauseMs = 5; // after a failed wait, before the next one

// One watched folder. The notice is a clock of the auxiliary scheduler that the watcher thread
// sets to fire at once; it runs on the main thread and sets the watchers' checks.
struct FolderRecord {
    t_pathid folder;
    int watch;
    std::vector<t_filewatcher *> watchers;
    t_clock *notice;
    std::uint64_t stamp; // the last change taken in, from one count of the whole process
};

// The records and the watch map are guarded by lock, which the watcher thread takes to set
// notices: a record is freed only under it, so the thread never meets a freed one.
struct Watchers {
    std::mutex lock;
    std::unordered_map<t_pathid, FolderRecord *> records;
    std::unordered_multimap<int, FolderRecord *> bywatch;
    dw::Instance instance;
    bool opened = false;
    t_systhread thread = 0;
    std::atomic<bool> stop{false};
    std::uint64_t stamps = 0;    // under lock
    std::atomic<int> reading{0}; // the thread is between reading events and stamping them
    std::mutex synclock;
    std::condition_variable synced;
    std::atomic<unsigned> requested{0};
    unsigned acked = 0; // under synclock
};

Watchers &watchers() {
    static Watchers &w = *new Watchers; // the thread may outlive static destruction
    return w;
}

// A thread's holds, and whether the first look of the open ones found the queue empty.
struct QueueLook {
    int holds = 0;
    bool empty = false;
};
thread_local QueueLook t_look;

// True when the system has no notification queued that the watcher thread has not read, as
// the first look of an open hold saw it; a look that finds one is made again next time.
bool none_queued(Watchers &w) {
    if (t_look.holds > 0 && t_look.empty) return true;
    bool empty = !dw::queued(&w.instance);
    if (t_look.holds > 0) t_look.empty = empty;
    return empty;
}

void folderwatcher_notice(FolderRecord *r) {
    Watchers &w = watchers();
    std::lock_guard<std::mutex> guard(w.lock);
    for (t_filewatcher *x : r->watchers)
        clock_fdelay(x->w_clock, kFolderwatcherCheckDelay);
}

// With the lock held.
void notice(FolderRecord *r) {
    r->stamp = ++watchers().stamps;
    clock_fset(r->notice, 0);
}

// With the lock held.
void notice_all(int watch) {
    Watchers &w = watchers();
    auto [from, to] = w.bywatch.equal_range(watch);
    for (auto it = from; it != to; ++it)
        notice(it->second);
}

// With the lock held: the system ended the watch (its folder went away); a last check is due.
void watch_gone(int watch) {
    Watchers &w = watchers();
    notice_all(watch);
    auto [from, to] = w.bywatch.equal_range(watch);
    for (auto it = from; it != to; ++it)
        it->second->watch = dw::kNoWatch;
    w.bywatch.erase(watch);
}

void take_events(const std::vector<dw::Event> &events) {
    if (events.empty()) return;
    Watchers &w = watchers();
    std::lock_guard<std::mutex> guard(w.lock);
    for (const dw::Event &e : events) {
        if (e.kind == dw::EventOverflow) {
            for (auto &entry : w.records)
                notice(entry.second);
        } else if (e.kind == dw::EventGone) {
            watch_gone(e.watch);
        } else {
            notice_all(e.watch);
        }
    }
}

void acknowledge(unsigned seen) {
    Watchers &w = watchers();
    std::lock_guard<std::mutex> guard(w.synclock);
    w.acked = std::max(w.acked, seen);
    w.synced.notify_all();
}

// Every notification queued before a flush request is read before the request is acknowledged:
// the read that follows the look at the requests takes everything queued up to then. While
// events are read and stamped, reading stays raised (see folderwatcher_unchangedsince).
void *folderwatcher_thread(void *) {
    Watchers &w = watchers();
    std::vector<dw::Event> events;
    bool woken = false;
    while (!w.stop.load()) {
        if (dw::wait(&w.instance, -1, &woken) != 0) systhread_sleep(kErrorPauseMs);
        unsigned seen = w.requested.load();
        ++w.reading;
        if (dw::read(&w.instance, &events) == 0) take_events(events);
        --w.reading;
        acknowledge(seen);
    }
    return nullptr;
}

void *folderwatcher_quittask(void *, ...) {
    folderwatcher_stopthread();
    return nullptr;
}

bool instance_ready() {
    Watchers &w = watchers();
    if (w.opened) return true;
    dw::Result r = dw::open(&w.instance);
    if (r != 0) error("folderwatcher_beginproc: error %d calling CreateFile", r);
    w.opened = r == 0;
    return w.opened;
}

void thread_start() {
    Watchers &w = watchers();
    if (w.thread) return;
    w.stop.store(false);
    if (systhread_create(folderwatcher_thread, nullptr, 0, 0, 0, &w.thread) != 0) {
        w.thread = 0;
        error("folderwatcher_begin: error getting thread handle");
        return;
    }
    quittask_install(folderwatcher_quittask, nullptr);
}

// With the lock held.
void watch_open(FolderRecord *r) {
    Watchers &w = watchers();
    char name[MAX_PATH_CHARS];
    if (path_topathname(r->folder, "", name) != 0) return;
    int watch = dw::kNoWatch;
    dw::Result err = dw::add(&w.instance, name, &watch);
    if (err != 0) {
        error("folderwatcher_beginproc: error %d calling CreateFile", err);
        return;
    }
    r->watch = watch;
    w.bywatch.emplace(watch, r);
}

// With the lock held: the same folder reached through two ids shares one system watch.
void watch_close(FolderRecord *r) {
    Watchers &w = watchers();
    if (r->watch == dw::kNoWatch) return;
    auto [from, to] = w.bywatch.equal_range(r->watch);
    for (auto it = from; it != to; ++it) {
        if (it->second != r) continue;
        w.bywatch.erase(it);
        break;
    }
    if (w.bywatch.count(r->watch) == 0) {
        dw::Result err = dw::remove(&w.instance, r->watch);
        if (err != 0 && err != EINVAL)
            error("folderwatcher_endproc: error %d calling CloseHandle", err);
    }
    r->watch = dw::kNoWatch;
}

FolderRecord *record_make(t_pathid path) {
    t_scheduler *aux = scheduler_auxiliary(true);
    auto *r = new FolderRecord{path, dw::kNoWatch, {}, nullptr, ++watchers().stamps};
    r->notice = clock_new_withscheduler(r, as_method(folderwatcher_notice), aux);
    return r;
}

void record_free(FolderRecord *r) {
    if (r->notice) object_free(r->notice);
    delete r;
}

} // namespace

void folderwatcher_begin(t_pathid path, t_filewatcher *x) {
    VEK_ASSERT_MAIN_THREAD();
    if (!x || !instance_ready()) return;
    Watchers &w = watchers();
    {
        std::lock_guard<std::mutex> guard(w.lock);
        FolderRecord *&r = w.records[path];
        if (!r) {
            r = record_make(path);
            watch_open(r);
        }
        r->watchers.push_back(x);
    }
    thread_start();
}

void folderwatcher_remove(t_pathid path, t_filewatcher *x) {
    VEK_ASSERT_MAIN_THREAD();
    Watchers &w = watchers();
    FolderRecord *ended = nullptr;
    {
        std::lock_guard<std::mutex> guard(w.lock);
        auto found = w.records.find(path);
        if (found == w.records.end()) return;
        FolderRecord *r = found->second;
        std::erase(r->watchers, x);
        if (!r->watchers.empty()) return;
        watch_close(r);
        w.records.erase(found);
        ended = r;
    }
    record_free(ended);
}

void folderwatcher_stopthread() {
    Watchers &w = watchers();
    if (!w.thread) return;
    w.stop.store(true);
    dw::wake(&w.instance);
    systhread_join(w.thread, nullptr);
    w.thread = 0;
    quittask_remove2(folderwatcher_quittask, nullptr);
    acknowledge(w.requested.load()); // nobody waits for a thread that is gone
}

std::uint64_t folderwatcher_stamp(t_pathid path) {
    Watchers &w = watchers();
    std::lock_guard<std::mutex> guard(w.lock);
    auto found = w.records.find(path);
    return found != w.records.end() ? found->second->stamp : 0;
}

// A change made before the call is either still queued (unread), being read (reading raised),
// or already stamped: the stamp is read after both looks, and stamping comes before reading
// goes down again.
bool folderwatcher_unchangedsince(t_pathid path, std::uint64_t stamp) {
    Watchers &w = watchers();
    if (stamp == 0 || !w.opened || !none_queued(w) || w.reading.load() != 0) return false;
    std::lock_guard<std::mutex> guard(w.lock);
    auto found = w.records.find(path);
    return found != w.records.end() && found->second->watch != dw::kNoWatch &&
           found->second->stamp == stamp;
}

std::uint64_t folderwatcher_laststamp() {
    Watchers &w = watchers();
    std::lock_guard<std::mutex> guard(w.lock);
    return w.stamps;
}

bool folderwatcher_quietsince(std::uint64_t stamp) {
    Watchers &w = watchers();
    if (!w.opened || !none_queued(w) || w.reading.load() != 0) return false;
    std::lock_guard<std::mutex> guard(w.lock);
    return w.stamps == stamp;
}

bool folderwatcher_exists(t_pathid path) {
    Watchers &w = watchers();
    std::lock_guard<std::mutex> guard(w.lock);
    return w.records.count(path) != 0;
}

bool folderwatcher_watching(t_pathid path) {
    Watchers &w = watchers();
    std::lock_guard<std::mutex> guard(w.lock);
    auto found = w.records.find(path);
    return found != w.records.end() && found->second->watch != dw::kNoWatch;
}

bool folderwatcher_running() {
    return watchers().thread != 0;
}

bool folderwatcher_flush(int timeout_ms) {
    Watchers &w = watchers();
    if (!w.thread) return false;
    unsigned want = ++w.requested;
    dw::wake(&w.instance);
    std::unique_lock<std::mutex> hold(w.synclock);
    return w.synced.wait_for(hold, std::chrono::milliseconds(timeout_ms),
                             [&w, want] { return w.acked >= want; });
}

void folderwatcher_hold() {
    if (t_look.holds++ == 0) t_look.empty = false;
}

void folderwatcher_release() {
    if (t_look.holds > 0) --t_look.holds;
}
