// background tasks: four worker threads that run queued functions (or method calls with
// copied atoms) in the order they were queued, each followed by its completion. Idle workers and
// those waiting for a task sleep until a task is queued or ends, so an idle pool never wakes.
#include "vek_backgroundtask.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include "runtime/system/backgroundtask_internal.h"
#include "vek_critical.h"
#include "vek_linklist.h"
#include "vek_object.h"
#include "vek_post.h"
#include "vek_sysmem.h"
#include "vek_oldstyle.h"
#include "vek_systhread.h"

namespace {

constexpr int kBackgroundtaskWorkers = 4;

// The object of a task made by backgroundtask_execute_method.
struct t_methodcall {
    t_object *target;
    t_symbol *sel;
    t_atom_long argc;
    t_atom *argv; // a copy, or null
    t_object *cbtarget;
    t_symbol *cbsel;
    t_atom_long cbargc;
    t_atom *cbargv; // a copy, or null
};

struct Pool {
    std::once_flag started;
    std::atomic<bool> initialised{false};
    std::atomic<bool> shuttingdown{false};
    std::atomic<bool> stop{false}; // the workers end at their next look
    t_critical lock = nullptr;
    t_linklist *waiting = nullptr;
    t_linklist *running = nullptr;
    std::atomic<t_atom_long> waitingcount{0};
    t_systhread workers[kBackgroundtaskWorkers] = {};
};

// Taken after the pool's lock is left, never inside it: a task queued or the stop wakes the idle
// workers (queued), a task ended wakes those waiting for one (ended). Never destroyed: workers of
// a pool that was never shut down still sleep on them while the process exits.
struct Signals {
    std::mutex lock;
    std::condition_variable queued;
    std::condition_variable ended;
};

Signals &g_signals = *new Signals;

Pool g_pool;
thread_local t_backgroundtask *t_running = nullptr; // the task this worker runs

class PoolLock {
  public:
    PoolLock() { critical_enter(g_pool.lock); }
    ~PoolLock() { critical_exit(g_pool.lock); }
    PoolLock(const PoolLock &) = delete;
    PoolLock &operator=(const PoolLock &) = delete;
};

t_atom *backgroundtask_copyatoms(t_atom_long argc, const t_atom *argv) {
    if (argc <= 0 || !argv) return nullptr;
    auto *copy = static_cast<t_atom *>(sysmem_newptr(argc * sizeof(t_atom)));
    if (copy) std::memcpy(copy, argv, argc * sizeof(t_atom));
    return copy;
}

void backgroundtask_freecall(t_methodcall *m) {
    sysmem_freeptr(m->argv);
    sysmem_freeptr(m->cbargv);
    sysmem_freeptr(m);
}

void backgroundtask_callmethod(t_object *object, t_ptr_int, t_backgroundtask *) {
    auto *m = reinterpret_cast<t_methodcall *>(object);
    object_method_typed(m->target, m->sel, m->argc, m->argv, nullptr);
}

void backgroundtask_callcompletion(t_object *object, t_ptr_int, t_backgroundtask *) {
    auto *m = reinterpret_cast<t_methodcall *>(object);
    if (m->cbtarget) object_method_typed(m->cbtarget, m->cbsel, m->cbargc, m->cbargv, nullptr);
    backgroundtask_freecall(m);
}

t_methodcall *backgroundtask_methodcall(const t_backgroundtask *t) {
    if (t->b_fn != backgroundtask_callmethod) return nullptr;
    return reinterpret_cast<t_methodcall *>(t->b_object);
}

// A task that never ran: its record and, for a method call, the copies go.
void backgroundtask_discard(t_backgroundtask *t) {
    if (t_methodcall *m = backgroundtask_methodcall(t)) backgroundtask_freecall(m);
    sysmem_freeptr(t);
}

bool backgroundtask_listed(t_linklist *list, t_backgroundtask *t) {
    return linklist_objptr2index(list, t) >= 0;
}

// Under the lock: the first waiting task, moved to the running list; null when none waits.
t_backgroundtask *backgroundtask_take() {
    PoolLock lock;
    if (g_pool.waitingcount.load() < 1) return nullptr;
    auto *t = static_cast<t_backgroundtask *>(linklist_getindex(g_pool.waiting, 0));
    if (!t) return nullptr;
    linklist_chuckindex(g_pool.waiting, 0);
    linklist_append(g_pool.running, t);
    --g_pool.waitingcount;
    return t;
}

// Wakes the sleepers of the condition; the signal's lock orders the wake after their last look.
void backgroundtask_wake(std::condition_variable &sleepers) {
    { std::lock_guard<std::mutex> hold(g_signals.lock); }
    sleepers.notify_all();
}

void backgroundtask_run(t_backgroundtask *t) {
    t_running = t;
    std::atomic_ref<t_atom_long>(t->b_state).store(BACKGROUNDTASK_RUNNING);
    if (t->b_fn) t->b_fn(t->b_object, t->b_argument, t);
    std::atomic_ref<t_atom_long>(t->b_state).store(BACKGROUNDTASK_FINISHED);
    if (t->b_completion) t->b_completion(t->b_object, t->b_argument, t);
    {
        PoolLock lock;
        linklist_chuckobject(g_pool.running, t);
    }
    t_running = nullptr;
    sysmem_freeptr(t);
    backgroundtask_wake(g_signals.ended);
}

// Sleeps until a task waits or the pool stops.
void backgroundtask_idle() {
    std::unique_lock<std::mutex> hold(g_signals.lock);
    g_signals.queued.wait(hold,
                          [] { return g_pool.stop.load() || g_pool.waitingcount.load() > 0; });
}

void *backgroundtask_worker(void *) {
    while (!g_pool.stop.load()) {
        t_backgroundtask *t = g_pool.waitingcount.load() > 0 ? backgroundtask_take() : nullptr;
        if (t)
            backgroundtask_run(t);
        else
            backgroundtask_idle();
    }
    return nullptr;
}

void *backgroundtask_quittask(void *, ...) {
    backgroundtask_shutdown();
    return nullptr;
}

void backgroundtask_init() {
    critical_new(&g_pool.lock);
    g_pool.waiting = linklist_new();
    g_pool.running = linklist_new();
    linklist_flags(g_pool.waiting, OBJ_FLAG_REF);
    linklist_flags(g_pool.running, OBJ_FLAG_REF);
    g_pool.initialised.store(true);
    quittask_install(backgroundtask_quittask, nullptr);
    for (t_systhread &worker : g_pool.workers) {
        t_errcode err = systhread_create(backgroundtask_worker, nullptr, 0, 0, 0, &worker);
        if (err) error("backgroundtask thread could not be created: %d", (int)err);
    }
}

bool backgroundtask_queue(t_backgroundtask *t) {
    std::call_once(g_pool.started, backgroundtask_init);
    if (!g_pool.waiting || !g_pool.running) return false;
    {
        PoolLock lock;
        if (g_pool.shuttingdown.load()) return false;
        if (linklist_append(g_pool.waiting, t) < 0) return false;
        ++g_pool.waitingcount;
    }
    backgroundtask_wake(g_signals.queued);
    return true;
}

// True while the task is waiting or running; it may be gone (and its memory reused) once
// false, so it is only compared, never read.
bool backgroundtask_pending(t_backgroundtask *t) {
    PoolLock lock;
    return backgroundtask_listed(g_pool.waiting, t) || backgroundtask_listed(g_pool.running, t);
}

// Sleeps until the task is neither waiting nor running, looking again as each task ends; a worker
// never waits for its own task.
void backgroundtask_waitfor(t_backgroundtask *t) {
    if (t == t_running) return;
    std::unique_lock<std::mutex> hold(g_signals.lock);
    g_signals.ended.wait(hold, [t] { return !backgroundtask_pending(t); });
}

bool backgroundtask_concerns(t_backgroundtask *t, const t_object *o) {
    if (t->b_object == o) return true;
    const t_methodcall *m = backgroundtask_methodcall(t);
    return m && (m->target == o || m->cbtarget == o);
}

void backgroundtask_collect(t_linklist *list, const t_object *o, t_linklist *out) {
    const t_atom_long n = linklist_getsize(list);
    for (t_atom_long i = 0; i < n; ++i) {
        auto *t = static_cast<t_backgroundtask *>(linklist_getindex(list, i));
        if (t && backgroundtask_concerns(t, o)) linklist_append(out, t);
    }
}

// The waiting and running tasks of the object, in a list the caller chucks; null when there
// is no pool.
t_linklist *backgroundtask_tasksof(const t_object *o) {
    if (!g_pool.initialised.load() || !o) return nullptr;
    t_linklist *found = linklist_new();
    if (!found) return nullptr;
    linklist_flags(found, OBJ_FLAG_REF);
    PoolLock lock;
    backgroundtask_collect(g_pool.waiting, o, found);
    backgroundtask_collect(g_pool.running, o, found);
    return found;
}

template <typename F> void backgroundtask_forall(t_linklist *tasks, F each) {
    if (!tasks) return;
    const t_atom_long n = linklist_getsize(tasks);
    for (t_atom_long i = 0; i < n; ++i)
        each(static_cast<t_backgroundtask *>(linklist_getindex(tasks, i)));
    linklist_chuck(tasks);
}

} // namespace

t_atom_long backgroundtask_execute(void *object, t_ptr_int argument, t_backgroundtask_fn fn,
                                   t_backgroundtask_fn completion, t_backgroundtask **out,
                                   t_atom_long flags) {
    if (out) *out = nullptr;
    if (g_pool.shuttingdown.load()) return -1;
    auto *t = static_cast<t_backgroundtask *>(sysmem_newptrclear(sizeof(t_backgroundtask)));
    if (!t) return -1;
    *t = {flags,     BACKGROUNDTASK_WAITING, 0, static_cast<t_object *>(object), argument, fn,
          completion};
    if (out) *out = t; // before the queue: a worker may finish and free it at once
    if (backgroundtask_queue(t)) return 0;
    if (out) *out = nullptr;
    sysmem_freeptr(t);
    return -1;
}

t_atom_long backgroundtask_execute_method(t_object *target, t_symbol *sel, t_atom_long argc,
                                          t_atom *argv, t_object *cbtarget, t_symbol *cbsel,
                                          t_atom_long cbargc, t_atom *cbargv,
                                          t_backgroundtask **out, t_atom_long flags) {
    if (out) *out = nullptr;
    auto *m = static_cast<t_methodcall *>(sysmem_newptrclear(sizeof(t_methodcall)));
    if (!m) return -1;
    m->target = target;
    m->sel = sel;
    m->argv = backgroundtask_copyatoms(argc, argv);
    m->argc = m->argv ? argc : 0;
    m->cbtarget = cbtarget;
    m->cbsel = cbsel;
    m->cbargv = backgroundtask_copyatoms(cbargc, cbargv);
    m->cbargc = m->cbargv ? cbargc : 0;
    t_atom_long r = backgroundtask_execute(m, 0, backgroundtask_callmethod,
                                           backgroundtask_callcompletion, out, flags);
    if (r != 0) backgroundtask_freecall(m);
    return r;
}

t_atom_long backgroundtask_cancel(t_backgroundtask *t) {
    if (!g_pool.initialised.load()) return 0;
    {
        PoolLock lock;
        if (t && linklist_chuckobject(g_pool.waiting, t) == 0) {
            --g_pool.waitingcount;
            backgroundtask_discard(t);
            return 0;
        }
    }
    backgroundtask_waitfor(t);
    return 1;
}

t_atom_long backgroundtask_join(t_backgroundtask *t) {
    if (!g_pool.initialised.load()) return 0;
    if (!backgroundtask_pending(t)) return -1;
    backgroundtask_waitfor(t);
    return 0;
}

void backgroundtask_purge_object(t_object *o) {
    backgroundtask_forall(backgroundtask_tasksof(o), backgroundtask_cancel);
}

void backgroundtask_join_object(t_object *o) {
    backgroundtask_forall(backgroundtask_tasksof(o), backgroundtask_join);
}

void backgroundtask_shutdown() {
    if (g_pool.shuttingdown.exchange(true) || !g_pool.initialised.load()) return;
    g_pool.stop.store(true);
    backgroundtask_wake(g_signals.queued);
    for (t_systhread &worker : g_pool.workers) {
        if (worker) systhread_join(worker, nullptr);
        worker = 0;
    }
    PoolLock lock;
    while (auto *t = static_cast<t_backgroundtask *>(linklist_getindex(g_pool.waiting, 0))) {
        linklist_chuckindex(g_pool.waiting, 0);
        backgroundtask_discard(t);
    }
    g_pool.waitingcount.store(0);
}
