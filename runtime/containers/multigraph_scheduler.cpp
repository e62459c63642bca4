// multigraph scheduler: hands a graph's nodes out in dependency order to concurrent workers,
// releasing each node's consumers when it finishes; and the parallel iteration that drives it
// from a parallel task.
#include <atomic>

#include "runtime/containers/multigraph_internal.h"
#include "runtime/core/nativecall_internal.h"
#include "runtime/core/spinwait_internal.h"
#include "vek_class.h"
#include "vek_object.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// Enters the scheduler's lock; the workers hold it for a few list steps, so a short spin
// usually finds it free before a sleep would begin.
void scheduler_enter(t_multigraph_scheduler *x) {
    if (!spin_wait([x] { return critical_tryenter(x->s_lock) == 0; }, std::chrono::microseconds{0}))
        critical_enter(x->s_lock);
}

// Holds the scheduler's lock; the condition variable waits under it.
class SchedulerLock {
  public:
    explicit SchedulerLock(t_multigraph_scheduler *s) : s_(s) { scheduler_enter(s_); }
    ~SchedulerLock() { critical_exit(s_->s_lock); }
    SchedulerLock(const SchedulerLock &) = delete;
    SchedulerLock &operator=(const SchedulerLock &) = delete;

  private:
    t_multigraph_scheduler *s_;
};

t_linklist *readonly_list(t_linklist *l) {
    if (!l) l = linklist_new();
    if (!l) return nullptr;
    linklist_flags(l, OBJ_FLAG_OBJ);
    linklist_readonly(l, 1);
    return l;
}

void scheduler_free(t_multigraph_scheduler *x) {
    if (x->s_pending) linklist_chuck(x->s_pending);
    if (x->s_done) linklist_chuck(x->s_done);
    if (x->s_cond) systhread_cond_free(x->s_cond);
    if (x->s_lock) critical_free(x->s_lock);
}

// Constructor from a message: the graph.
void *scheduler_new_message(t_symbol *, t_atom_long argc, t_atom *argv) {
    return multigraph_scheduler_new(static_cast<t_multigraph *>(multigraph_argobj(argc, argv, 0)));
}

t_class *scheduler_class_new() {
    t_class *c = class_new("multigraph_scheduler", as_method(scheduler_new_message),
                           as_method(scheduler_free), sizeof(t_multigraph_scheduler), nullptr,
                           ATOM_LISTARGS, 0);
    if (c) class_register(gensym("nobox"), c);
    return c;
}

// The ready count changes only under the lock, always atomically, so that a worker may watch
// it without the lock while it spins.
t_atom_long ready_get(t_multigraph_scheduler *x) {
    return std::atomic_ref<t_atom_long>(x->s_ready).load();
}

void ready_set(t_multigraph_scheduler *x, t_atom_long n) {
    std::atomic_ref<t_atom_long>(x->s_ready).store(n);
}

t_atom_long sources_of(t_multigraph *g) {
    return g ? linklist_getsize(g->g_sources) : 0;
}

bool node_ready(const t_multinode *n) {
    return std::atomic_ref<t_atom_long>(const_cast<t_multinode *>(n)->m_inputsdone).load() >=
           n->m_incount;
}

// Under the lock: the first pending node whose sources have all finished, moved to the done
// list; null when none.
t_multinode *scheduler_take(t_multigraph_scheduler *x) {
    for (t_linklist_node *p = x->s_pending->l_head; p; p = p->n_next) {
        auto *n = static_cast<t_multinode *>(p->n_item);
        if (!node_ready(n)) continue;
        linklist_chuckptr(x->s_pending, p);
        linklist_append(x->s_done, n);
        ready_set(x, x->s_ready - 1);
        return n;
    }
    return nullptr;
}

// Under the lock: the run is over; every waiting worker wakes to find no node.
void scheduler_finish(t_multigraph_scheduler *x) {
    ready_set(x, -1);
    systhread_cond_broadcast(x->s_cond);
}

// Under the lock: counts the node's finish in each consumer; how many it made ready. The ports
// are read in place: the lock is held, and a list copy would cost an allocation per node.
t_atom_long scheduler_releaseoutputs(t_multinode *node) {
    t_atom_long made = 0;
    for (t_atom_long i = 0; node->m_outputs && i < node->m_numoutputs; ++i)
        for (t_linklist_node *p = node->m_outputs[i]->l_head; p; p = p->n_next) {
            t_multinode *dst = static_cast<t_multiedge *>(p->n_item)->e_dst;
            if (!dst) continue;
            if (std::atomic_ref<t_atom_long>(dst->m_inputsdone).fetch_add(1) + 1 == dst->m_incount)
                made++;
        }
    return made;
}

// Under the lock: waits until a node is ready or the run is over, first spinning a little
// without the lock, since a release usually comes soon.
void scheduler_awaitready(t_multigraph_scheduler *x) {
    bool spun = false;
    while (x->s_ready == 0) {
        // Every worker waiting with nothing ready cannot end otherwise: the run is over.
        if (x->s_active <= 0) {
            scheduler_finish(x);
            return;
        }
        if (spun) {
            systhread_cond_wait(x->s_cond, x->s_lock);
            continue;
        }
        critical_exit(x->s_lock);
        spin_wait([x] { return ready_get(x) != 0; });
        scheduler_enter(x);
        spun = true;
    }
}

} // namespace

t_class *multigraph_scheduler_class() {
    static t_class *c = scheduler_class_new();
    return c;
}

t_multigraph_scheduler *multigraph_scheduler_new(t_multigraph *graph) {
    auto *x = static_cast<t_multigraph_scheduler *>(object_alloc(multigraph_scheduler_class()));
    if (!x) return nullptr;
    critical_new(&x->s_lock);
    systhread_cond_new(&x->s_cond, 0);
    x->s_graph = graph;
    x->s_pending = readonly_list(graph ? multigraph_dependency_chain(graph, nullptr) : nullptr);
    x->s_done = readonly_list(nullptr);
    ready_set(x, sources_of(graph));
    if (x->s_lock && x->s_cond && x->s_pending && x->s_done) return x;
    object_free(x);
    return nullptr;
}

t_multinode *multigraph_scheduler_acquire(t_multigraph_scheduler *x) {
    if (!x) return nullptr;
    t_multinode *n = nullptr;
    bool wake;
    {
        SchedulerLock lock(x);
        x->s_active--;
        scheduler_awaitready(x);
        x->s_active++;
        if (x->s_ready > 0) n = scheduler_take(x);
        wake = x->s_active < x->s_ready;
    }
    if (wake) systhread_cond_signal(x->s_cond);
    return n;
}

t_atom_long multigraph_scheduler_release(t_multigraph_scheduler *x, t_multinode *node) {
    if (!x || !node) return 0;
    t_atom_long made = 0;
    bool wake;
    {
        SchedulerLock lock(x);
        made = scheduler_releaseoutputs(node);
        ready_set(x, x->s_ready + made);
        std::atomic_ref<t_atom_long>(node->m_inputsdone).store(0);
        if (x->s_ready == 0 && linklist_getsize(x->s_pending) == 0) scheduler_finish(x);
        wake = x->s_active < x->s_ready;
    }
    if (wake) systhread_cond_signal(x->s_cond);
    return made;
}

void multigraph_scheduler_complete(t_multigraph_scheduler *x) {
    if (!x) return;
    SchedulerLock lock(x);
    t_linklist *pending = x->s_pending;
    x->s_pending = x->s_done;
    x->s_done = pending;
    ready_set(x, sources_of(x->s_graph));
}

t_multigraph_parallel_iterator *multigraph_parallel_iterator_new(t_multigraph_scheduler *scheduler,
                                                                 void *data, t_multigraph_nodefn fn,
                                                                 t_atom_long count,
                                                                 t_atom_long priority) {
    auto *x = static_cast<t_multigraph_parallel_iterator *>(
        sysmem_newptrclear(sizeof(t_multigraph_parallel_iterator)));
    if (!x) return nullptr;
    x->i_task = sysparallel_task_new(x, multigraph_parallel_iterator_workerproc, count);
    if (!x->i_task) {
        sysmem_freeptr(x);
        return nullptr;
    }
    x->i_task->t_priority = static_cast<char>(priority);
    x->i_scheduler = scheduler;
    x->i_data = data ? data : x;
    x->i_fn = fn;
    return x;
}

t_multigraph_scheduler *multigraph_parallel_iterator_scheduler(t_multigraph_parallel_iterator *x,
                                                               t_multigraph_scheduler *scheduler) {
    if (x) x->i_scheduler = scheduler;
    return scheduler;
}

void *multigraph_parallel_iterator_data(t_multigraph_parallel_iterator *x, void *data) {
    if (x) x->i_data = data;
    return data;
}

t_errcode multigraph_parallel_iterator_execute(t_multigraph_parallel_iterator *x) {
    if (!x || !x->i_scheduler) return VEK_ERR_GENERIC;
    t_multigraph_scheduler *s = x->i_scheduler;
    {
        SchedulerLock lock(s);
        if (s->s_ready == 0 && linklist_getsize(s->s_pending) == 0) return VEK_ERR_NONE;
        s->s_active = x->i_task->t_workercount;
    }
    x->i_task->t_options = 0;
    return sysparallel_task_execute(x->i_task);
}

void multigraph_parallel_iterator_workerproc(t_sysparallel_worker *worker) {
    auto *x = static_cast<t_multigraph_parallel_iterator *>(worker->w_data);
    while (t_multinode *n = multigraph_scheduler_acquire(x->i_scheduler)) {
        if (x->i_fn) x->i_fn(worker, n, x->i_data);
        multigraph_scheduler_release(x->i_scheduler, n);
    }
}

void multigraph_parallel_iterator_free(t_multigraph_parallel_iterator *x) {
    if (!x) return;
    sysparallel_task_free(x->i_task);
    sysmem_freeptr(x);
}
