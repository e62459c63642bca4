// clocks: tiny objects that call a function with their owner at a scheduler time, waiting in
// one time-sorted list per scheduler (the main scheduler's for a chained one).
#include "vek_scheduler.h"

#include <algorithm>

#include "runtime/core/class_internal.h"
#include "runtime/core/object_internal.h"
#include "runtime/time/clocklist_internal.h"
#include "runtime/time/sched_internal.h"
#include "vek_eventcontext.h"
#include "vek_class.h"
#include "vek_object.h"
#include "vek_post.h"
#include "vek_symbol.h"

namespace {

// Clocks are set by computing a time and linking them into a scheduler's list under that
// scheduler's lock. A clock's c_list tells whether it is set and where, so setting it again first
// unlinks it, and unsetting an idle clock does nothing. Timed clocks go into a sorted tree list,
// every-tick clocks into a plain chain, and removal and dropping pick the matching method. The
// link, remove and drop functions take no lock themselves. Firing calls the clock's function with
// its owner inside a scheduler event context.
t_class *g_clockclass = nullptr;

// The scheduler's logical time, or the process-wide time for a clock without one.
double clock_now(const t_clock *x) {
    if (!x->c_scheduler) return sched_gettime();
    double now = 0;
    scheduler_gettime(x->c_scheduler, &now);
    return now;
}

// Every set and delay call: an ordered insert under the scheduler's lock. A clock that comes
// first may be due before the time its scheduler's timer rests until: the timer is woken.
void clock_insert(t_clock *x, double time, double offset) {
    if (!x || !x->c_scheduler) return;
    t_scheduler *s = x->c_scheduler;
    scheduler_lock(s);
    // clocklist_insert clears the tree links, so a clock still linked would leave its old
    // neighbours pointing at it.
    if (x->c_list) clock_remove(x);
    t_clock **list = scheduler_clocklist(s);
    clock_link(x, list, time, offset);
    // Read while the lock is held, since the list may change once it is released.
    const bool first = *list == x;
    scheduler_unlock(s);
    if (first) scheduler_wakerunner(s);
}

void clock_setowner_thing(t_clock *x, t_object *owner) {
    clock_setowner(x, owner);
}

} // namespace

void clock_initclass() {
    static const bool made = [] {
        // The size is that of t_clocknode, not t_clock, because the sorted list keeps its tree
        // links behind the clock. With clock_unset as the free function, a clock leaves its list
        // before its memory goes.
        g_clockclass = class_new("clock", nullptr, as_method(clock_unset),
                                 static_cast<t_atom_long>(sizeof(t_clocknode)), nullptr, 0);
        if (g_clockclass) g_clockclass->c_tiny = 1;
        gensym("clock_setowner")->s_thing = reinterpret_cast<t_object *>(clock_setowner_thing);
        return true;
    }();
    (void)made;
}

t_clock *clock_new(void *owner, method fn) {
    return clock_new_withscheduler(owner, fn, scheduler_fromobject(static_cast<t_object *>(owner)));
}

t_clock *clock_new_withscheduler(void *owner, method fn, t_scheduler *s) {
    clock_initclass();
    if (!g_clockclass) return nullptr;
    auto *x = static_cast<t_clock *>(object_alloc(g_clockclass));
    if (!x) return nullptr;
    x->c_owner = static_cast<t_object *>(owner);
    x->c_fn = fn;
    // If there is no main scheduler either, c_scheduler stays null and the set and unset calls do
    // nothing.
    x->c_scheduler = s ? s : scheduler_main();
    return x;
}

void clock_delay(t_clock *x, t_atom_long delay) {
    if (x) clock_insert(x, clock_now(x) + std::max<t_atom_long>(delay, 0), 0);
}

// Unlike clock_delay, a negative delay is not raised to 0: at time 1000, -5 gives 995 here but
// 1000 there.
void clock_fdelay(t_clock *x, double delay) {
    if (x) clock_insert(x, clock_now(x) + delay, 0);
}

void clock_fdelay2(t_clock *x, double delay, double offset) {
    if (x) clock_insert(x, clock_now(x) + delay, offset);
}

void clock_set(t_clock *x, t_atom_long time) {
    clock_insert(x, time, 0);
}

void clock_fset(t_clock *x, double time) {
    clock_insert(x, time, 0);
}

void clock_fset2(t_clock *x, double time, double offset) {
    clock_insert(x, time, offset);
}

void clock_unset(t_clock *x) {
    if (!x || !x->c_scheduler) return;
    scheduler_lock(x->c_scheduler);
    if (x->c_list) clock_remove(x);
    scheduler_unlock(x->c_scheduler);
}

void clock_everytime_set(t_clock *x) {
    if (!x || !x->c_scheduler) return;
    t_scheduler *s = x->c_scheduler;
    scheduler_lock(s);
    if (x->c_list) clock_remove(x);
    x->c_next = s->s_everytick;
    s->s_everytick = x;
    // Records the chain's head so that clock_remove can find the clock again.
    x->c_list = &s->s_everytick;
    scheduler_unlock(s);
    scheduler_wakerunner(s);
}

double clock_fgettime(void) {
    t_scheduler *s = scheduler_current();
    if (!s) s = scheduler_main();
    if (!s) return sched_gettime();
    double now = 0;
    scheduler_gettime(s, &now);
    return now;
}

void clock_getftime(double *out) {
    if (out) *out = clock_fgettime();
}

// Every-tick lists are short and unsorted: they are walked.
void clock_remove(t_clock *x) {
    // A set clock's list is not empty, so clocklist_issorted judges it by a real first clock.
    if (x->c_list && clocklist_issorted(x->c_list)) {
        clocklist_remove(x);
        return;
    }
    // Walks the links rather than the clocks, so the head is unlinked like any other.
    for (t_clock **p = x->c_list; p && *p; p = &(*p)->c_next) {
        if (*p != x) continue;
        *p = x->c_next;
        break;
    }
    x->c_list = nullptr;
    x->c_next = nullptr;
}

// The offset moves the due time, which decides the order, but not the nominal time: time 1010 with
// offset -0.5 is nominal 1010, due 1009.5.
void clock_link(t_clock *x, t_clock **list, double time, double offset) {
    x->c_nominal = time;
    x->c_due = time + offset;
    clocklist_insert(list, x, x->c_due);
}

void clock_setowner(t_clock *x, t_object *owner) {
    if (!object_valid(owner)) {
        error("trying to set purgebit on non object");
        return;
    }
    if (x) x->c_purgeowner = owner;
    // The flag is set on the owner's class, so it holds for all objects of that class.
    object_class(owner)->c_flags |= CLASS_FLAG_PURGE;
}

void clock_fire(t_clock *x) {
    // Owner and function are copied first and x is not touched after the call, so the function may
    // free its own clock.
    t_object *owner = x->c_owner;
    method fn = x->c_fn;
    if (!fn) return;
    t_eventcontext *context = eventcontext_new(EVENTCONTEXT_SCHEDULER, 0, owner);
    if (context) context->previous = eventcontext_push(context);
    fn(owner);
    if (context) eventcontext_pop();
}

void clock_fireall(t_clock *list) {
    for (t_clock *c = list, *next = nullptr; c; c = next) {
        // Taken before firing, because the function may unset or set its clock again and so change
        // c_next.
        next = c->c_next;
        clock_fire(c);
    }
}

void clock_droplist(t_clock **list) {
    // clocklist_issorted also answers true for an empty list. Without the first test,
    // clocklist_clear would look for a scheduler's tree around the head of an empty plain chain.
    if (*list && clocklist_issorted(list)) {
        clocklist_clear(list);
        return;
    }
    while (t_clock *c = *list) {
        *list = c->c_next;
        // A null c_list marks the clock as unset, so a later set does not try to unlink it from
        // this list.
        c->c_list = nullptr;
        c->c_next = nullptr;
    }
}
