// parallel tasks: shares of one job handed to a pool of 64 worker slots, the last share run on
// the calling thread, which waits for the pool's busy count to fall to zero.
#include "vek_sysparallel.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>

#include "runtime/core/nativecall_internal.h"
#include "runtime/core/spinwait_internal.h"
#include "runtime/platform/process_internal.h"
#include "runtime/platform/threads_internal.h"
#include "runtime/system/sysparallel_internal.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_object.h"
#include "vek_post.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"
#include "vek_systhread.h"
#include "vek_systimer.h"

namespace {

// Runs a task's shares in parallel: sysparallel_task_execute reserves a pool, hands all shares but
// the last to slot threads, runs the last one itself and waits until the busy count is 0. Each
// slot passes one worker at a time to its thread through its state, mutex and condition. Ordinary
// tasks use one shared pool, while tasks with raised or private priority get their own, which is
// shut down when the task is freed. A pool serves one execution with handed-out shares at a time,
// and a second one is refused, not queued.
enum SlotState : t_atom_long { kSlotIdle = 0, kSlotPending = 1, kSlotQuit = 3 };
constexpr int kCriticalPriorityLevel = 15; // the system's time-critical level
constexpr t_atom_long kRaisedPriority = 15;
constexpr size_t kCacheLine = 64;

struct Pool;

// A slot's state is set to pending or quit under its mutex, and read by its thread while it
// spins without the mutex; only the thread sets it back to idle. Each slot has its own cache
// line, so that one thread's spin does not slow the others' hand-overs.
struct alignas(kCacheLine) Slot {
    // 0 until the slot gets its first share; pool_shutdown joins only slots where it is set.
    t_systhread thread = 0;
    t_systhread_mutex mutex = nullptr;
    t_systhread_cond cond = nullptr;
    // Set under the mutex together with the pending state, and read under it, so the thread gets
    // the worker that belongs to that state.
    t_sysparallel_worker *worker = nullptr;
    std::atomic<t_atom_long> state{kSlotIdle};
    Pool *pool = nullptr;
};

// The busy count changes under the pool's mutex and is read by a spinning caller without it.
struct Pool {
    Slot slots[SYSPARALLEL_MAX_WORKERS];
    alignas(kCacheLine) std::atomic<t_atom_long> busy{0};
    t_systhread_mutex mutex = nullptr;
    t_systhread_cond cond = nullptr;
};

struct Classes {
    t_class *task = nullptr;
    t_class *worker = nullptr;
    Pool *shared = nullptr;
};

// Values of 0 or below mean that the platform is asked for the count.
std::atomic<t_atom_long> g_processorcount_override{0};
// Set only in slot_thread, so it stays false for a caller running its own share.
thread_local bool t_onpoolthread = false;

// Holds a thread-layer mutex for its lifetime.
class MutexHold {
  public:
    explicit MutexHold(t_systhread_mutex m) : m_(m) { systhread_mutex_lock(m_); }
    ~MutexHold() { systhread_mutex_unlock(m_); }
    MutexHold(const MutexHold &) = delete;
    MutexHold &operator=(const MutexHold &) = delete;

  private:
    t_systhread_mutex m_;
};

// Starts no threads; slot_hand starts each one when its slot first gets a share.
Pool *pool_new() {
    auto *p = new Pool;
    systhread_mutex_new(&p->mutex, 0);
    systhread_cond_new(&p->cond, 0);
    for (Slot &s : p->slots) {
        systhread_mutex_new(&s.mutex, 0);
        systhread_cond_new(&s.cond, 0);
        s.pool = p;
    }
    return p;
}

// Call only when no execution is using the pool: the quit state would overwrite a pending one, and
// that share would never run.
void pool_shutdown(Pool *p) {
    for (Slot &s : p->slots) {
        if (!s.thread) continue;
        {
            // The lock is released before the join, because the woken thread needs it to leave its
            // wait.
            MutexHold hold(s.mutex);
            s.state.store(kSlotQuit);
            systhread_cond_signal(s.cond);
        }
        systhread_join(s.thread, nullptr);
    }
    // Locks are freed only after every thread has been joined, since a thread may still be inside
    // pool_sharedone when the caller has already seen the busy count reach 0.
    for (Slot &s : p->slots) {
        systhread_mutex_free(s.mutex);
        systhread_cond_free(s.cond);
    }
    systhread_mutex_free(p->mutex);
    systhread_cond_free(p->cond);
    delete p;
}

void worker_raisepriority(const t_sysparallel_task *task) {
    if (task->t_priority & SYSPARALLEL_PRIORITY_CRITICAL)
        platform_threads::set_priority(platform_threads::self(), kCriticalPriorityLevel);
    else if (task->t_priority & SYSPARALLEL_PRIORITY_RAISED)
        systhread_setpriority(systhread_self(), kRaisedPriority);
}

void pool_sharedone(Pool *p) {
    // Counting down and waking under the mutex means that a caller in pool_waitidle cannot check
    // the count, miss this signal and then sleep for good.
    MutexHold hold(p->mutex);
    p->busy.fetch_sub(1);
    systhread_cond_broadcast(p->cond);
}

// The slot's next worker, once one is handed over; null when the pool shuts down. A share
// handed soon after the last one is taken while spinning, without a sleep and a wake-up.
t_sysparallel_worker *slot_await(Slot *s) {
    // The result of the spin is not needed: the state is checked again under the mutex, where the
    // thread sleeps if there is still no work.
    spin_wait([s] { return s->state.load() != kSlotIdle; });
    MutexHold hold(s->mutex);
    while (s->state.load() == kSlotIdle)
        systhread_cond_wait(s->cond, s->mutex);
    return s->state.load() == kSlotQuit ? nullptr : s->worker;
}

// A slot's thread, until its pool shuts down.
void *slot_thread(void *arg) {
    auto *s = static_cast<Slot *>(arg);
    t_onpoolthread = true;
    bool first = true;
    while (t_sysparallel_worker *w = slot_await(s)) {
        // The priority is set once per thread, from its first share. Changing a task's priority
        // later does not affect threads that already run.
        if (first) worker_raisepriority(w->w_task);
        first = false;
        sysparallel_worker_execute(w);
        // Must come before pool_sharedone. Once the busy count is 0, another execution may put a
        // new pending share in this slot; setting idle after that would erase it, and its caller
        // would wait forever.
        s->state.store(kSlotIdle);
        pool_sharedone(s->pool);
    }
    return nullptr;
}

// Hands a share to a slot, starting its thread when it has none; false when no thread could be
// started (the share is then the caller's to run).
bool slot_hand(Slot *s, t_sysparallel_worker *w) {
    MutexHold hold(s->mutex);
    // The new thread cannot take a share before this function returns, as slot_await needs the
    // mutex held here.
    if (!s->thread && systhread_create(slot_thread, s, 0, 0, 0, &s->thread) != 0) {
        // Back to 0, so that the next hand-over tries again and pool_shutdown does not join a
        // thread that never started.
        s->thread = 0;
        return false;
    }
    s->worker = w;
    s->state.store(kSlotPending);
    systhread_cond_signal(s->cond);
    return true;
}

void pool_waitidle(Pool *p) {
    // Short jobs end during the spin and need no sleep; otherwise the caller waits on the
    // condition that pool_sharedone signals.
    if (spin_wait([p] { return p->busy.load() == 0; })) return;
    MutexHold hold(p->mutex);
    while (p->busy.load() > 0)
        systhread_cond_wait(p->cond, p->mutex);
}

// Reserves the pool's slots for the shares: false when another execution holds them. Checking
// and reserving under one lock keeps two callers from handing shares to the same slots.
bool pool_reserve(Pool *p, t_atom_long shares) {
    MutexHold hold(p->mutex);
    // This also refuses a share on a pool thread that executes another task on the same pool,
    // since its own share still counts as busy. Waiting there instead could deadlock.
    if (p->busy.load() != 0) return false;
    p->busy.store(shares);
    return true;
}

// A thread keeps the priority it was given, so raised and critical tasks use their own threads and
// leave the shared ones unchanged.
bool task_wantsprivatepool(const t_sysparallel_task *x) {
    auto priority = static_cast<unsigned char>(x->t_priority);
    return priority == SYSPARALLEL_PRIORITY_RAISED || priority == SYSPARALLEL_PRIORITY_CRITICAL ||
           (priority & (SYSPARALLEL_PRIORITY_PRIVATE1 | SYSPARALLEL_PRIORITY_PRIVATE2));
}

Classes &classes();

Pool *task_pool(t_sysparallel_task *x) {
    if (!task_wantsprivatepool(x)) return classes().shared;
    // Made on the first execution that needs it and kept until task_free, even if the priority
    // later goes back to an ordinary one.
    if (!x->t_pool) x->t_pool = pool_new();
    return static_cast<Pool *>(x->t_pool);
}

// The pool goes first, so that no thread can still touch the workers freed after it. It also
// handles a half-built task: t_maxworkercount covers just the workers that were made.
void task_free(t_sysparallel_task *x) {
    if (x->t_pool) pool_shutdown(static_cast<Pool *>(x->t_pool));
    x->t_pool = nullptr;
    if (!x->t_workers) return;
    for (t_atom_long i = 0; i < x->t_maxworkercount; ++i)
        object_free(x->t_workers[i]);
    sysmem_freeptr(x->t_workers);
    x->t_workers = nullptr;
}

void *task_execute_message(t_sysparallel_task *x) {
    return reinterpret_cast<void *>(t_ptr_int{sysparallel_task_execute(x)});
}

void *task_cancel_message(t_sysparallel_task *x) {
    return reinterpret_cast<void *>(t_ptr_int{sysparallel_task_cancel(x)});
}

void *worker_execute_message(t_sysparallel_worker *x) {
    return reinterpret_cast<void *>(t_ptr_int{sysparallel_worker_execute(x)});
}

void class_addoffsetattr(t_class *c, const char *name, const char *type, t_ptr_int offset) {
    class_addattr(c, attr_offset_new(name, gensym(type), 0, nullptr, nullptr, offset));
}

t_class *task_class_new() {
    t_class *c = class_new("sysparallel_task", nullptr, as_method(task_free),
                           sizeof(t_sysparallel_task), nullptr, 0);
    if (!c) return nullptr;
    class_obexoffset_set(c, offsetof(t_sysparallel_task, t_obex));
    class_addmethod(c, as_method(task_execute_message), "execute", ATOM_CCALL, 0);
    class_addmethod(c, as_method(task_cancel_message), "cancel", ATOM_CCALL, 0);
    class_addmethod(c, as_method(sysparallel_task_data), "data", ATOM_CCALL, 0);
    class_addmethod(c, as_method(sysparallel_task_workerproc), "workerproc", ATOM_CCALL, 0);
    class_addoffsetattr(c, "priority", "char", offsetof(t_sysparallel_task, t_priority));
    class_addoffsetattr(c, "benchmark", "char", offsetof(t_sysparallel_task, t_benchmark));
    class_addoffsetattr(c, "iteration", "long", offsetof(t_sysparallel_task, t_iteration));
    class_addoffsetattr(c, "begintime", "float64", offsetof(t_sysparallel_task, t_begintime));
    class_addoffsetattr(c, "endtime", "float64", offsetof(t_sysparallel_task, t_endtime));
    class_register(gensym("nobox"), c);
    return c;
}

// Has no free method, since a worker only borrows its data and its task.
t_class *worker_class_new() {
    t_class *c =
        class_new("sysparallel_worker", nullptr, nullptr, sizeof(t_sysparallel_worker), nullptr, 0);
    if (!c) return nullptr;
    class_addmethod(c, as_method(worker_execute_message), "execute", ATOM_CCALL, 0);
    class_addoffsetattr(c, "id", "long", offsetof(t_sysparallel_worker, w_id));
    class_addoffsetattr(c, "begintime", "float64", offsetof(t_sysparallel_worker, w_begintime));
    class_addoffsetattr(c, "endtime", "float64", offsetof(t_sysparallel_worker, w_endtime));
    class_register(gensym("nobox"), c);
    return c;
}

// The two classes and the shared pool, made once on first use and kept for the program's life.
Classes &classes() {
    static Classes *c = [] {
        auto *made = new Classes;
        made->task = task_class_new();
        made->worker = worker_class_new();
        made->shared = pool_new();
        return made;
    }();
    return *c;
}

// 0 asks for the processor count and a negative number counts by its size: with a maximum of 8, -3
// gives 3 and 20 gives 8.
t_atom_long task_clampcount(t_atom_long count, t_atom_long max) {
    if (count == 0) count = sysparallel_processorcount();
    return std::min(std::abs(count), max);
}

bool task_makeworkers(t_sysparallel_task *x, t_atom_long count) {
    // The array has room for the full 64 workers whatever the count, and unused entries stay null.
    x->t_workers = static_cast<t_sysparallel_worker **>(
        sysmem_newptrclear(SYSPARALLEL_MAX_WORKERS * sizeof(t_sysparallel_worker *)));
    if (!x->t_workers) return false;
    for (t_atom_long i = 0; i < count; ++i) {
        t_sysparallel_worker *w = sysparallel_worker_new(x->t_data, x->t_fn, x);
        if (!w) return false;
        w->w_id = i;
        x->t_workers[i] = w;
        // Raised after each worker is stored, so that if a later one fails, task_free releases
        // exactly those made so far.
        x->t_maxworkercount = i + 1;
    }
    return true;
}

double task_now(const t_sysparallel_task *x) {
    return x->t_benchmark ? systimer_now() : 0;
}

// Hands shares 0 .. count-2 to the pool; a share no slot could take runs here.
void task_handshares(t_sysparallel_task *x, Pool *p, t_atom_long count) {
    for (t_atom_long i = 0; i < count - 1; ++i) {
        if (slot_hand(&p->slots[i], x->t_workers[i])) continue;
        sysparallel_worker_execute(x->t_workers[i]);
        // pool_reserve counted this share as busy, so it must be counted off here too, or
        // pool_waitidle would not return.
        pool_sharedone(p);
    }
}

} // namespace

void sysparallel_setprocessorcount(t_atom_long count) {
    g_processorcount_override.store(count);
}

bool sysparallel_onpoolthread() {
    return t_onpoolthread;
}

t_atom_long sysparallel_processorcount() {
    t_atom_long forced = g_processorcount_override.load();
    return forced > 0 ? forced : platform_process::processor_count();
}

t_sysparallel_task *sysparallel_task_new(void *data, t_sysparallel_fn fn, t_atom_long count) {
    if (!fn) return nullptr;
    Classes &c = classes();
    auto *x = static_cast<t_sysparallel_task *>(object_alloc(c.task));
    if (!x) return nullptr;
    x->t_data = data;
    x->t_fn = fn;
    // A negative count means the processor count here, whereas sysparallel_task_workercount takes
    // its absolute value.
    if (count <= 0) count = sysparallel_processorcount();
    count = std::min<t_atom_long>(count, SYSPARALLEL_MAX_WORKERS);
    if (!task_makeworkers(x, count)) {
        object_free(x);
        return nullptr;
    }
    x->t_workercount = count;
    return x;
}

void sysparallel_task_free(t_sysparallel_task *x) {
    if (x) object_free(x);
}

t_errcode sysparallel_task_workercount(t_sysparallel_task *x, t_atom_long count) {
    // Cannot exceed the number of workers made with the task: one created with 4 stays at 4 when
    // asked for 10.
    if (x) x->t_workercount = task_clampcount(count, x->t_maxworkercount);
    return VEK_ERR_NONE;
}

// With 4 workers, 3 shares are reserved, workers 0 to 2 go to slots 0 to 2, and worker 3 runs on
// the calling thread. The call returns after all of them have finished, so data on the caller's
// stack can be used by the shares.
t_errcode sysparallel_task_execute(t_sysparallel_task *x) {
    if (!x) return VEK_ERR_GENERIC;
    Pool *p = task_pool(x);
    t_atom_long count = std::clamp<t_atom_long>(x->t_workercount, 0, x->t_maxworkercount);
    // With the caller-only option nothing is handed out, and just the last worker runs. The max
    // keeps a count of 0 from reserving -1 shares.
    t_atom_long handed =
        (x->t_options & SYSPARALLEL_OPTION_CALLERONLY) ? 0 : std::max(count - 1, 0);
    // Comes before any change to the task, so a refused execution leaves the earlier times in
    // place.
    if (!pool_reserve(p, handed)) return VEK_ERR_GENERIC;
    x->t_begintime = task_now(x);
    task_handshares(x, p, handed + 1);
    if (count > 0) sysparallel_worker_execute(x->t_workers[count - 1]);
    if (handed > 0) pool_waitidle(p);
    x->t_endtime = task_now(x);
    return VEK_ERR_NONE;
}

// Only sets the flag. Execution does not look at it, so shares still start and run to their end
// unless the task's function reads t_cancel itself.
t_errcode sysparallel_task_cancel(t_sysparallel_task *x) {
    if (x) x->t_cancel = 1;
    return VEK_ERR_NONE;
}

// Each worker has its own copy of the pointer, so all of them must be updated as well. Nothing is
// locked here, so call it between executions; the same holds for sysparallel_task_workerproc.
void sysparallel_task_data(t_sysparallel_task *x, void *data) {
    if (!x) return;
    x->t_data = data;
    for (t_atom_long i = 0; i < x->t_maxworkercount; ++i)
        x->t_workers[i]->w_data = data;
}

void sysparallel_task_workerproc(t_sysparallel_task *x, t_sysparallel_fn fn) {
    if (!x) return;
    x->t_fn = fn;
    for (t_atom_long i = 0; i < x->t_maxworkercount; ++i)
        x->t_workers[i]->w_fn = fn;
}

// The times come from the last execution with t_benchmark set; without it the total is 0.
void sysparallel_task_benchprint(t_sysparallel_task *x) {
    if (!x) return;
    post("SYSPARALLEL BENCH");
    post("PROCESSOR COUNT: %d", static_cast<int>(sysparallel_processorcount()));
    post("WORKER COUNT: %d", static_cast<int>(x->t_workercount));
    post("TOTAL TASK TIME:  %f", x->t_endtime - x->t_begintime);
    double sum = 0;
    for (t_atom_long i = 0; i < x->t_workercount; ++i) {
        // The worker count may be larger than the number of workers made, so the index is checked
        // before the array is read.
        t_sysparallel_worker *w = i < x->t_maxworkercount ? x->t_workers[i] : nullptr;
        if (!w) {
            post("error trying to print worker[%d]", static_cast<int>(i));
            continue;
        }
        post("WORKER[%d] TIME:  %f", static_cast<int>(i), w->w_endtime - w->w_begintime);
        sum += w->w_endtime - w->w_begintime;
    }
    post("AVERAGE WORKER TIME: %f", x->t_workercount > 0 ? sum / x->t_workercount : 0.0);
}

// The caller owns the new worker: it is not added to the task's array, and its w_id is left for
// the caller to set, as task_makeworkers does.
t_sysparallel_worker *sysparallel_worker_new(void *data, t_sysparallel_fn fn,
                                             t_sysparallel_task *task) {
    if (!fn || !task) return nullptr;
    auto *w = static_cast<t_sysparallel_worker *>(object_alloc(classes().worker));
    if (!w) return nullptr;
    w->w_data = data;
    w->w_fn = fn;
    w->w_task = task;
    return w;
}

t_errcode sysparallel_worker_execute(t_sysparallel_worker *x) {
    if (!x) return VEK_ERR_NONE;
    // Read once, so that a change to the flag during the run cannot leave a start time without its
    // end time.
    bool bench = x->w_task && x->w_task->t_benchmark;
    if (bench) x->w_begintime = systimer_now();
    if (x->w_fn) x->w_fn(x);
    if (bench) x->w_endtime = systimer_now();
    return VEK_ERR_NONE;
}
