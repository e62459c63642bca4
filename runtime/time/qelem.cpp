// queue elements: tiny objects whose function runs once, soon, on the main thread, waiting in
// the one main queue that the idle pass services.
#include "vek_qelem.h"

#include <atomic>
#include <mutex>
#include <vector>

#include "runtime/core/class_internal.h"
#include "runtime/core/object_internal.h"
#include "runtime/time/critical_internal.h"
#include "runtime/time/qelem_internal.h"
#include "runtime/time/wakeup_internal.h"
#include "vek_eventcontext.h"
#include "vek_class.h"
#include "vek_object.h"
#include "vek_post.h"
#include "vek_symbol.h"
#include "vek_systhread.h"

namespace {

// The main queue: a head sentinel and the last element (the sentinel when empty).
t_qelem g_head = {};
t_qelem *g_tail = &g_head;
// The queue's region, made on first use; it inherits priority, since the scheduler's timer thread
// queues while the main thread services.
t_critical queue_region() {
    static t_critical region = [] {
        t_critical made = nullptr;
        critical_new_inheriting(&made);
        return made;
    }();
    return region;
}

class QueueLock {
  public:
    QueueLock() { critical_enter(queue_region()); }
    ~QueueLock() { critical_exit(queue_region()); }
    QueueLock(const QueueLock &) = delete;
    QueueLock &operator=(const QueueLock &) = delete;
};

t_class *qelem_class() {
    static std::atomic<t_class *> c;
    return class_lazy(c, [] {
        t_class *k =
            class_new("", nullptr, nullptr, static_cast<t_atom_long>(sizeof(t_qelem)), nullptr, 0);
        if (k) k->c_tiny = 1;
        return k;
    });
}

void qelem_setowner_thing(t_qelem *q, t_object *owner) {
    qelem_setowner(q, owner);
}

// With the lock held: takes the element out of the queue, whatever its set flag says.
void qelem_unlink(t_qelem *q) {
    for (t_qelem *p = &g_head; p->q_next; p = p->q_next) {
        if (p->q_next != q) continue;
        p->q_next = q->q_next;
        if (g_tail == q) g_tail = p;
        break;
    }
    q->q_next = nullptr;
    q->q_set = 0;
}

// With the lock held: the head element, taken out of the queue.
t_qelem *qelem_pophead() {
    t_qelem *q = g_head.q_next;
    if (!q) return nullptr;
    g_head.q_next = q->q_next;
    if (g_tail == q) g_tail = &g_head;
    q->q_next = nullptr;
    q->q_set = 0;
    return q;
}

// With the lock held: the first element whose purge owner is o, or null.
t_qelem *qelem_findpurged(const t_object *o) {
    for (t_qelem *q = g_head.q_next; q; q = q->q_next)
        if (q->q_purgeowner == o) return q;
    return nullptr;
}

void qelem_run(void *owner, method fn) {
    t_eventcontext *context =
        eventcontext_new(EVENTCONTEXT_QUEUE, 0, static_cast<t_object *>(owner));
    if (context) context->previous = eventcontext_push(context);
    if (fn) fn(owner);
    if (context) eventcontext_pop();
}

} // namespace

void defer_init() {
    static std::once_flag once;
    std::call_once(once, [] {
        QueueLock lock;
        g_head.q_next = nullptr;
        g_tail = &g_head;
        gensym("qelem_setowner")->s_thing = reinterpret_cast<t_object *>(qelem_setowner_thing);
    });
}

t_qelem *qelem_new(void *owner, method fn) {
    defer_init();
    t_class *c = qelem_class();
    auto *q = c ? static_cast<t_qelem *>(object_alloc(c)) : nullptr;
    if (!q) return nullptr;
    q->q_next = nullptr;
    q->q_owner = owner;
    q->q_fn = fn;
    q->q_set = 0;
    q->q_purgeowner = nullptr;
    return q;
}

void qelem_set(t_qelem *q) {
    if (!q) return;
    {
        QueueLock lock;
        if (q->q_set) return;
        q->q_next = nullptr;
        g_tail->q_next = q;
        g_tail = q;
        q->q_set = 1;
    }
    wakeup_idle();
}

void qelem_front(t_qelem *q) {
    if (!q) return;
    {
        QueueLock lock;
        if (q->q_set) qelem_unlink(q);
        q->q_next = g_head.q_next;
        g_head.q_next = q;
        if (g_tail == &g_head) g_tail = q;
        q->q_set = 1;
    }
    wakeup_idle();
}

void qelem_unset(t_qelem *q) {
    if (!q) return;
    QueueLock lock;
    if (q->q_set) qelem_unlink(q);
}

void qelem_free(t_qelem *q) {
    if (!q) return;
    qelem_unset(q);
    object_free(q);
}

void qelem_idleset(t_qelem *q) {
    qelem_set(q);
}

void qelem_idlefront(t_qelem *q) {
    qelem_front(q);
}

void qelem_idleunset(t_qelem *q) {
    qelem_unset(q);
}

void qelem_idlefree(t_qelem *q) {
    qelem_free(q);
}

void qelem_setowner(t_qelem *q, t_object *owner) {
    if (!object_valid(owner)) {
        error("trying to set purgebit on non object");
        return;
    }
    if (q) q->q_purgeowner = owner;
    object_class(owner)->c_flags |= CLASS_FLAG_PURGE;
}

void qelem_service(t_atom_long throttle) {
    QueueLock lock;
    for (t_atom_long n = qelem_countwaiting(throttle); n > 0; --n) {
        t_qelem *q = qelem_pophead();
        if (!q) break;
        void *owner = q->q_owner; // read under the lock: the function may free q
        method fn = q->q_fn;
        critical_exit(queue_region());
        qelem_run(owner, fn);
        critical_enter(queue_region());
    }
}

t_atom_long qelem_countwaiting(t_atom_long max) {
    QueueLock lock;
    t_atom_long n = 0;
    for (t_qelem *q = g_head.q_next; q && n < max; q = q->q_next)
        ++n;
    return n;
}

void sched_purgequeue(t_object *o) {
    if (!o) return;
    if (!object_valid(o)) {
        object_error(nullptr, "trying to get purgebit on non object"); // o is not readable
        return;
    }
    if (!(object_class(o)->c_flags & CLASS_FLAG_PURGE)) return;
    // Freed only once the queue lock is released: freeing takes the global region, which the
    // scheduler's poll holds while it queues.
    std::vector<t_qelem *> purged;
    {
        QueueLock lock;
        while (t_qelem *q = qelem_findpurged(o)) {
            qelem_unlink(q);
            purged.push_back(q);
        }
    }
    for (t_qelem *q : purged)
        defer_purge(q);
}
