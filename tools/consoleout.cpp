// console output: lines for standard error wait in one queue that a writer thread takes whole,
// so that posting a line mostly costs no system call and a resting program no wake-up.
#include "tools/consoleout.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "runtime/host/platform_process.h"

namespace {

// Lines wait here for a writer thread that takes them all at once to standard error, so that a
// poster never waits for the stream (a pipe nobody reads, a slow terminal). What is left at
// exit is written then. Never freed: the writer may outlive static destruction.
struct Stderr {
    std::mutex lock;
    std::condition_variable ready;
    std::string waiting; // whole lines
    std::mutex writing;  // held while a batch is taken and written
    bool started = false;
    enum { Busy, ForALine, ForABatch } writer = Busy; // what the writer waits for
};

// With nothing to write the writer sleeps until a line comes; then it gives later lines this
// long to join it, and is woken sooner only by a full batch, so that posting a line mostly costs
// no system call and a resting program no wake-up.
constexpr auto kWriterLook = std::chrono::milliseconds(20);
constexpr size_t kFullBatch = 64 * 1024;

Stderr *&stderr_slot() {
    static Stderr *q = new Stderr;
    return q;
}

Stderr &stderr_queue() {
    return *stderr_slot();
}

// A fork takes both locks first, so that no copy of them is held in the child, which leaves the
// parent's lines to the parent and starts its own queue and writer.
void stderr_beforefork() {
    stderr_queue().writing.lock();
    stderr_queue().lock.lock();
}

void stderr_afterfork() {
    stderr_queue().lock.unlock();
    stderr_queue().writing.unlock();
}

void stderr_inchild() {
    stderr_slot() = new Stderr;
}

// Takes what is waiting and writes it; false when nothing was. The writing lock comes before
// the queue's lock, so that batches go out in order.
bool stderr_writebatch(Stderr &q) {
    std::lock_guard<std::mutex> writing(q.writing);
    std::string batch;
    {
        std::lock_guard<std::mutex> guard(q.lock);
        batch.swap(q.waiting);
    }
    if (batch.empty()) return false;
    std::fwrite(batch.data(), 1, batch.size(), stderr);
    return true;
}

void stderr_writer() {
    Stderr &q = stderr_queue();
    for (;;) {
        {
            std::unique_lock<std::mutex> held(q.lock);
            q.writer = Stderr::ForALine;
            q.ready.wait(held, [&q] { return !q.waiting.empty(); });
            q.writer = Stderr::ForABatch;
            q.ready.wait_for(held, kWriterLook, [&q] { return q.waiting.size() >= kFullBatch; });
            q.writer = Stderr::Busy;
        }
        stderr_writebatch(q);
    }
}

void stderr_flushatexit() {
    while (stderr_writebatch(stderr_queue())) {
    }
}

void stderr_post(const char *label, const char *text) {
    static std::once_flag hooks;
    std::call_once(hooks, [] {
        std::atexit(stderr_flushatexit);
        platform_process::at_fork(stderr_beforefork, stderr_afterfork, stderr_inchild);
    });
    Stderr &q = stderr_queue();
    std::lock_guard<std::mutex> guard(q.lock);
    if (!q.started) {
        q.started = true;
        std::thread(stderr_writer).detach();
    }
    q.waiting.append(label).append(text).push_back('\n');
    const bool wake = q.writer == Stderr::ForALine ||
                      (q.writer == Stderr::ForABatch && q.waiting.size() >= kFullBatch);
    if (wake) {
        q.writer = Stderr::Busy;
        q.ready.notify_one();
    }
}

} // namespace

const char *consoleout_kindlabel(t_atom_long kind) {
    switch (kind) {
    case 1: return "error: ";
    case 2: return "warning: ";
    case 3: return "bug: ";
    default: return "";
    }
}

void consoleout_write(const char *label, const char *text) {
    stderr_post(label, text);
}
