// asynchronous files: reads, writes, closes and length requests done one at a time, in queue
// order, on one file thread fed through a ring of 4096 requests; callers either go on at once
// (the callback reports) or wait until their request is done.
#include "vek_asyncfile.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <set>

#include "runtime/host/narrow.h"
#include "vek_oldstyle.h"
#include "vek_pathfile.h"
#include "vek_post.h"
#include "vek_sysmem.h"
#include "vek_systhread.h"

namespace {

constexpr std::size_t kRingSize = ASYNCFILE_QUEUE_SIZE;

enum SlotState : t_atom_long { kSlotDone = 0, kSlotPending = 1, kSlotRunning = 2 };

struct Slot {
    std::atomic<t_atom_long> state{kSlotDone};
    t_asyncfile_params *request = nullptr;
    std::uint64_t ticket = 0;
};

// Everything below lock is guarded by it. A request keeps its slot until it is done, so a slot
// is never handed out again while the file thread still works on it. Waiting callers wait for
// their ticket: the thread finishes tickets in the order they were given.
struct FileThread {
    std::mutex lock;
    std::condition_variable work; // the thread waits for a request or the stop
    std::condition_variable done; // callers wait for their ticket or for room
    Slot slots[kRingSize];
    std::size_t head = 0;
    std::size_t count = 0; // pending requests from head
    bool running = false;  // the request before head is being done
    std::uint64_t issued = 0;
    std::uint64_t finished = 0;
    std::multiset<std::uint64_t> waiting; // tickets callers wait for
    int roomwaiters = 0;                  // callers waiting for room in the ring
    bool stopping = false;
    std::once_flag started;
    t_systhread thread = 0;
};

FileThread &filethread() {
    static FileThread &f = *new FileThread; // the thread may outlive static destruction
    return f;
}

thread_local bool t_onfilethread = false;

enum class Submitted { Queued, Full, Stopping };

// Reads and writes start at the position: a window or memory record clamps it to its length.
void asyncfile_transfer(t_asyncfile_params *p, t_filehandle *f) {
    t_errcode r = sysfile_setpos(f, SYSFILE_POS_START, p->p_position);
    t_ptr_size n = p->p_count > 0 ? static_cast<t_ptr_size>(p->p_count) : 0;
    if (r == 0) {
        r = p->p_operation == ASYNCFILE_READ ? sysfile_readwindow(f, &n, p->p_buffer)
                                             : sysfile_write(f, &n, p->p_buffer);
    } else {
        n = 0;
    }
    p->p_count = p->p_actual = static_cast<t_ptr_int>(n);
    p->p_result = r;
}

// The record is freed by the close whatever its result, so the file field never dangles.
void asyncfile_perform(t_asyncfile_params *p) {
    t_asyncfile *x = p->p_asyncfile;
    t_filehandle *f = x ? x->a_file : nullptr;
    if (!f) {
        p->p_result = -1;
        return;
    }
    t_ptr_size length = 0;
    switch (p->p_operation) {
    case ASYNCFILE_READ:
    case ASYNCFILE_WRITE: asyncfile_transfer(p, f); break;
    case ASYNCFILE_CLOSE:
        p->p_result = sysfile_close(f);
        x->a_file = nullptr;
        break;
    case ASYNCFILE_GETEOF:
        p->p_result = sysfile_geteof(f, &length);
        p->p_position = static_cast<t_ptr_int>(length);
        break;
    case ASYNCFILE_SETEOF:
        p->p_result =
            p->p_position < 0 ? -1 : sysfile_seteof(f, static_cast<t_ptr_size>(p->p_position));
        break;
    default: p->p_result = -1;
    }
}

// The callback may free the request: nothing reads it afterwards.
void asyncfile_run(t_asyncfile_params *p) {
    asyncfile_perform(p);
    if (p->p_callback) p->p_callback(p);
}

// Under the lock: the next request, its slot marked running; null once stopping has drained
// the ring.
Slot *asyncfile_take(std::unique_lock<std::mutex> &hold) {
    FileThread &t = filethread();
    t.work.wait(hold, [&t] { return t.count > 0 || t.stopping; });
    if (t.count == 0) return nullptr;
    Slot *slot = &t.slots[t.head];
    t.head = (t.head + 1) % kRingSize;
    --t.count;
    t.running = true;
    slot->state.store(kSlotRunning);
    return slot;
}

// Waiting callers are woken only when one of them may go on: a stream of requests nobody waits
// for wakes nobody.
void asyncfile_finish(Slot *slot, std::uint64_t ticket) {
    FileThread &t = filethread();
    bool wake = false;
    {
        std::lock_guard<std::mutex> guard(t.lock);
        slot->state.store(kSlotDone);
        t.running = false;
        t.finished = ticket;
        wake = t.roomwaiters > 0 || (!t.waiting.empty() && *t.waiting.begin() <= ticket);
    }
    if (wake) t.done.notify_all();
}

void *asyncfile_thread(void *) {
    FileThread &t = filethread();
    t_onfilethread = true;
    for (;;) {
        std::unique_lock<std::mutex> hold(t.lock);
        Slot *slot = asyncfile_take(hold);
        if (!slot) break;
        t_asyncfile_params *p = slot->request;
        std::uint64_t ticket = slot->ticket;
        hold.unlock();
        asyncfile_run(p);
        asyncfile_finish(slot, ticket);
    }
    return nullptr;
}

void *asyncfile_quittask(void *, ...) {
    FileThread &t = filethread();
    {
        std::lock_guard<std::mutex> guard(t.lock);
        t.stopping = true;
    }
    t.work.notify_all();
    t.done.notify_all();
    if (t.thread) systhread_join(t.thread, nullptr);
    t.thread = 0;
    return nullptr;
}

bool asyncfile_full(const FileThread &t) {
    return t.count + (t.running ? 1 : 0) >= kRingSize;
}

// Stopping is decided under the lock, so a request either runs before the thread ends or is
// refused.
Submitted asyncfile_submit(t_asyncfile_params *p, std::uint64_t *ticket) {
    asyncfile_init();
    FileThread &t = filethread();
    bool wake = false;
    {
        std::lock_guard<std::mutex> guard(t.lock);
        if (t.stopping) return Submitted::Stopping;
        if (asyncfile_full(t)) return Submitted::Full;
        Slot &slot = t.slots[(t.head + t.count) % kRingSize];
        slot.request = p;
        slot.ticket = *ticket = ++t.issued;
        slot.state.store(kSlotPending);
        wake = t.count++ == 0; // the thread waits only while the ring is empty
    }
    if (wake) t.work.notify_one();
    return Submitted::Queued;
}

void asyncfile_waitfor(std::uint64_t ticket) {
    FileThread &t = filethread();
    std::unique_lock<std::mutex> hold(t.lock);
    auto mine = t.waiting.insert(ticket);
    t.done.wait(hold, [&t, ticket] { return t.finished >= ticket; });
    t.waiting.erase(mine);
}

// A waiting request made by a callback on the file thread itself is done at once: waiting
// for the queue there would wait forever.
t_atom_long asyncfile_queue(t_asyncfile_params *p, t_atom_long operation) {
    if (!p) return -1;
    p->p_operation = operation;
    if (t_onfilethread && (p->p_flags & ASYNCFILE_WAIT)) {
        asyncfile_run(p);
        return 0;
    }
    std::uint64_t ticket = 0;
    if (asyncfile_submit(p, &ticket) != Submitted::Queued) return -1;
    if (p->p_flags & ASYNCFILE_WAIT) asyncfile_waitfor(ticket);
    return 0;
}

// Waits for room in the ring, or until the thread stops and has done every queued request.
Submitted asyncfile_waitroom() {
    FileThread &t = filethread();
    std::unique_lock<std::mutex> hold(t.lock);
    ++t.roomwaiters;
    t.done.wait(hold, [&t] { return t.stopping || !asyncfile_full(t); });
    if (t.stopping) t.done.wait(hold, [&t] { return t.count == 0 && !t.running; });
    --t.roomwaiters;
    return t.stopping ? Submitted::Stopping : Submitted::Full;
}

t_asyncfile_params asyncfile_request(t_asyncfile *x, t_atom_long operation) {
    t_asyncfile_params p{};
    p.p_asyncfile = x;
    p.p_operation = operation;
    p.p_flags = ASYNCFILE_WAIT;
    return p;
}

} // namespace

void asyncfile_init(void) {
    FileThread &t = filethread();
    std::call_once(t.started, [&t] {
        t_errcode err = systhread_create(asyncfile_thread, nullptr, 0, 0, 0, &t.thread);
        if (err != 0) {
            error("asyncfile thread could not be created: %d", static_cast<int>(err));
            std::lock_guard<std::mutex> guard(t.lock);
            t.stopping = true;
            return;
        }
        quittask_install(asyncfile_quittask, nullptr);
    });
}

t_errcode asyncfile_create(const char *name, t_pathid path, t_atom_long permission, t_fourcc type,
                           t_asyncfile **out, t_ptr_int refcon) {
    if (!out) return VEK_ERR_INVALID_PTR;
    asyncfile_init();
    auto *x = static_cast<t_asyncfile *>(sysmem_newptrclear(sizeof(t_asyncfile)));
    *out = x;
    if (!x) return VEK_ERR_OUT_OF_MEM;
    x->a_refcon = refcon;
    x->a_permission = permission;
    if (permission == PATH_WRITE_PERM || permission == PATH_RW_PERM)
        return path_createsysfile(name, path, type, &x->a_file);
    return path_opensysfile(name, path, &x->a_file, narrow_wrapped<short>(permission));
}

// A full ring is waited out; once the thread has stopped the file is closed here.
void asyncfile_close(t_asyncfile *x) {
    if (!x) return;
    while (x->a_file) {
        t_asyncfile_params p = asyncfile_request(x, ASYNCFILE_CLOSE);
        if (asyncfile_queue(&p, ASYNCFILE_CLOSE) == 0) break;
        if (asyncfile_waitroom() != Submitted::Stopping) continue;
        sysfile_close(x->a_file);
        x->a_file = nullptr;
    }
    sysmem_freeptr(x);
}

t_atom_long asyncfile_read(t_asyncfile_params *p) {
    return asyncfile_queue(p, ASYNCFILE_READ);
}

t_atom_long asyncfile_write(t_asyncfile_params *p) {
    return asyncfile_queue(p, ASYNCFILE_WRITE);
}

t_atom_long asyncfile_geteof(t_asyncfile *x, t_ptr_int *length) {
    t_asyncfile_params p = asyncfile_request(x, ASYNCFILE_GETEOF);
    if (asyncfile_queue(&p, ASYNCFILE_GETEOF) != 0) return -1;
    if (length) *length = p.p_position;
    return p.p_result;
}

t_atom_long asyncfile_seteof(t_asyncfile *x, t_ptr_int length) {
    t_asyncfile_params p = asyncfile_request(x, ASYNCFILE_SETEOF);
    p.p_position = length;
    if (asyncfile_queue(&p, ASYNCFILE_SETEOF) != 0) return -1;
    return p.p_result;
}

t_asyncfile_params *asyncfile_params_new(void) {
    return static_cast<t_asyncfile_params *>(sysmem_newptrclear(sizeof(t_asyncfile_params)));
}

t_asyncfile_params *asyncfile_params_default(t_asyncfile_params *p) {
    if (p) *p = t_asyncfile_params{};
    return p;
}

void asyncfile_params_free(t_asyncfile_params *p) {
    sysmem_freeptr(p);
}

t_asyncfile_callback asyncfile_callback_new(t_asyncfile_callback fn) {
    return fn;
}
