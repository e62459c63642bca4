// scheduler objects: clock lists with their own logical time, run by whoever owns them or
// chained to the main scheduler's list; the main and auxiliary schedulers; purging clocks.
#include "vek_scheduler.h"

#include <atomic>
#include <cstddef>
#include <limits>
#include <mutex>

#include "runtime/time/critical_internal.h"
#include "runtime/core/class_internal.h"
#include "runtime/core/obex_internal.h"
#include "runtime/core/object_internal.h"
#include "runtime/time/clocklist_internal.h"
#include "runtime/host/overdrive.h"
#include "runtime/time/sched_internal.h"
#include "runtime/time/wakeup_internal.h"
#include "vek_atom.h"
#include "vek_attr.h"
#include "vek_oldstyle.h"
#include "vek_class.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_post.h"
#include "vek_symbol.h"

namespace {

// Makes schedulers, runs their clocks and moves or purges them. Each scheduler has a clock list, a
// logical time, a region for the list and another for a run. A chained scheduler keeps its clocks
// in the main scheduler's list, so list and region are looked up through scheduler_clocklist and
// scheduler_lock. The main and the auxiliary scheduler are made on demand and published through
// atomics, while the current scheduler is kept per thread. The two counters let sched_isthreaded
// tell whether some scheduler is run separately.
std::atomic<t_atom_long> g_count{0};   // schedulers, the main one included
std::atomic<t_atom_long> g_chained{0}; // schedulers chained to the main list
std::atomic<t_scheduler *> g_auxiliary{nullptr};
std::mutex g_mainlock;
// Set while this thread makes the main scheduler and holds g_mainlock. A std::mutex must not be
// locked twice by one thread, so scheduler_main tests this first.
thread_local bool t_making = false;
// Null stands for the main scheduler in scheduler_get and scheduler_set.
thread_local t_scheduler *t_current = nullptr;

struct Syms {
    t_symbol *scheduler = gensym("#S");
    t_symbol *patcher = gensym("#P");
};

const Syms &syms() {
    static const Syms s;
    return s;
}

void scheduler_free(t_scheduler *s);

// Setter of the attribute "chaintoglobal"; the value is read from the field itself.
void *scheduler_chaintoglobal_set(t_scheduler *s, t_object *, t_atom_long ac, t_atom *av) {
    t_atom_long on = ac > 0 && av ? atom_getlong(av) : 0;
    return reinterpret_cast<void *>(t_ptr_int{scheduler_setchaintoglobal(s, on)});
}

t_class *scheduler_class() {
    static std::atomic<t_class *> c;
    return class_lazy(c, [] {
        t_class *k = class_new("scheduler", as_method(scheduler_new), as_method(scheduler_free),
                               static_cast<t_atom_long>(sizeof(t_schedulernode)), nullptr, 0);
        if (k)
            class_addattr(k, attr_offset_new("chaintoglobal", gensym("long"), 0, nullptr,
                                             as_method(scheduler_chaintoglobal_set),
                                             offsetof(t_scheduler, s_chaintoglobal)));
        if (k) class_register(gensym("nobox"), k);
        return k;
    });
}

t_critical scheduler_listlock(t_scheduler *s) {
    if (!s) return nullptr;
    // The clocks of a chained scheduler sit in the main list, so the main scheduler's region
    // guards them.
    return s->s_chaintoglobal ? scheduler_main()->s_lock : s->s_lock;
}

double scheduler_maintime() {
    t_scheduler *m = scheduler_main();
    // The main scheduler is null while this thread is making it, or when that failed; the takeover
    // record's time then stands in.
    return m ? sched_resttime(m->s_time) : sched_gettime();
}

// Takes the clocks of s that match out of the list (leaving them unset) and returns them
// chained in list order.
template <typename Match> t_clock *scheduler_takeclocks(t_clock **list, Match match) {
    // Needs the list's lock. The tail pointer addresses the link to fill next, so clocks are
    // appended and keep their order; next is read first because the clock's own link is reused.
    t_clock *taken = nullptr, **tail = &taken;
    for (t_clock *c = *list, *next = nullptr; c; c = next) {
        next = c->c_next;
        if (!match(c)) continue;
        clock_remove(c);
        *tail = c;
        tail = &c->c_next;
    }
    return taken;
}

t_clock *scheduler_takeclocks(t_scheduler *s, t_clock **list) {
    // The main list can hold clocks of several schedulers, so the scheduler is compared even when
    // the list is known.
    return scheduler_takeclocks(list, [s](t_clock *c) { return c->c_scheduler == s; });
}

void scheduler_free(t_scheduler *s) {
    // Clears the current scheduler of the calling thread; the pointers of other threads are not
    // reached from here.
    if (t_current == s) t_current = nullptr;
    t_scheduler *expected = s;
    // The exchange succeeds when s is the auxiliary scheduler. A spare one that lost the race in
    // scheduler_auxiliary leaves the winner in place.
    g_auxiliary.compare_exchange_strong(expected, nullptr);
    scheduler_lock(s);
    // The clocks are unset but not freed. In a chained scheduler's case this takes them out of the
    // main list and leaves the clocks of other schedulers there.
    scheduler_takeclocks(s, scheduler_clocklist(s));
    clock_droplist(&s->s_everytick);
    scheduler_unlock(s);
    critical_free(s->s_lock);
    critical_free(s->s_runlock);
    if (s->s_chaintoglobal) --g_chained;
    --g_count;
}

// The clock of a due turn of a run, unlinked under s's lock; null when none is due by until.
t_clock *scheduler_takedue(t_scheduler *s, double until, bool lock) {
    if (lock) critical_enter(s->s_lock);
    t_clock *c = s->s_clocks;
    if (c && until >= c->c_nominal) {
        clock_remove(c);
    } else {
        c = nullptr;
    }
    if (lock) critical_exit(s->s_lock);
    return c;
}

} // namespace

std::atomic<t_scheduler *> g_scheduler_main{nullptr};

t_scheduler *scheduler_new(void) {
    t_class *c = scheduler_class();
    auto *s = c ? static_cast<t_scheduler *>(object_alloc(c)) : nullptr;
    if (!s) return nullptr;
    critical_new_inheriting(&s->s_lock);
    critical_new_inheriting(&s->s_runlock);
    ++g_count;
    return s;
}

// Made under a lock; a call from inside the making (an object freed meanwhile) gets null.
t_scheduler *scheduler_main() {
    t_scheduler *m = g_scheduler_main.load();
    if (m || t_making) return m;
    std::lock_guard<std::mutex> guard(g_mainlock);
    // Another thread may have finished the making while this one waited for the lock.
    if ((m = g_scheduler_main.load())) return m;
    t_making = true;
    m = scheduler_new();
    if (m) {
        // With a null run lock the main poll enters the global region, so polls and other work
        // under that region shut each other out.
        critical_free(m->s_runlock);
        m->s_runlock = nullptr; // the global critical region
    }
    t_making = false;
    // Published after the run lock has been replaced, so other threads do not see the scheduler
    // half prepared. If the making failed, null is stored and the next call tries again.
    g_scheduler_main.store(m);
    return m;
}

t_scheduler *scheduler_auxiliary(bool make) {
    t_scheduler *aux = g_auxiliary.load();
    if (aux || !make) return aux;
    t_scheduler *made = scheduler_new();
    if (!made) return nullptr;
    // Two threads may both get this far. The loser's exchange writes the winner into aux, so it
    // frees its own scheduler and returns the other one.
    if (g_auxiliary.compare_exchange_strong(aux, made)) return made;
    object_free(made);
    return aux;
}

t_scheduler *scheduler_current() {
    return t_current;
}

t_scheduler *scheduler_set(t_scheduler *s) {
    // Returns the scheduler that was in effect, with the main one in place of null, so the caller
    // can hand it back afterwards.
    t_scheduler *previous = t_current ? t_current : scheduler_main();
    t_current = s;
    return previous;
}

t_scheduler *scheduler_get(void) {
    return t_current ? t_current : scheduler_main();
}

t_clock **scheduler_clocklist(t_scheduler *s) {
    return s->s_chaintoglobal ? &scheduler_main()->s_clocks : &s->s_clocks;
}

void scheduler_lock(t_scheduler *s) {
    critical_enter(scheduler_listlock(s));
}

void scheduler_unlock(t_scheduler *s) {
    // The region is looked up a second time here. That gives the same one, because
    // scheduler_setchaintoglobal takes both regions before it switches, and so another thread
    // cannot switch while either is held.
    critical_exit(scheduler_listlock(s));
}

void scheduler_run(t_scheduler *s, double until) {
    scheduler_runtime(s, until, 0);
}

void scheduler_runtime(t_scheduler *s, double until, t_atom_long flags) {
    if (!s) return;
    t_atom_long count = sched_getpollthrottle();
    const bool lock = !(flags & SCHEDULER_RUN_NOLOCK);
    if (sched_isstopped()) {
        if (lock) critical_enter(s->s_lock);
        clock_droplist(&s->s_clocks);
        if (lock) critical_exit(s->s_lock);
        return;
    }
    if (!(flags & SCHEDULER_RUN_NOMARK)) sched_markthread();
    // If the region is held elsewhere, this run is given up and the scheduler's time stays where
    // it was.
    if (lock && critical_tryenter(s->s_runlock)) return;
    evnum_incr();
    // Kept because a clock function may run another scheduler; when that inner run ends, the outer
    // one must be current again.
    t_scheduler *previous = t_current;
    t_current = s;
    clock_fireall(s->s_everytick);
    const double slop = sched_getslop();
    // At most the poll throttle's number of clocks fire in one run: with 30 allowed and 35 due, 5
    // stay listed for the next run, although the time still moves on to until.
    for (; count > 0; --count) {
        t_clock *c = scheduler_takedue(s, until, lock);
        if (!c) break;
        s->s_time = s->s_time - c->c_due < slop ? c->c_nominal : until;
        clock_fire(c);
    }
    s->s_time = until;
    if (lock) critical_exit(s->s_runlock);
    t_current = previous;
}

void scheduler_settime(t_scheduler *s, double t) {
    if (s) {
        s->s_time = t;
        return;
    }
    // Without a scheduler, the main logical time and the takeover record are set together so that
    // they agree.
    if (t_scheduler *m = scheduler_main()) m->s_time = t;
    sched_settime(t);
}

void scheduler_gettime(t_scheduler *s, double *out) {
    if (!out) return;
    if (!s || s->s_chaintoglobal) {
        *out = scheduler_maintime();
        return;
    }
    // A time of 0 is taken as not yet set, and the scheduler then starts from the main time.
    if (s->s_time == 0) s->s_time = scheduler_maintime();
    // The poll and the idle pass run these two; the poll's own reads are its logical time.
    bool timed = s == g_scheduler_main.load() || (s == g_auxiliary.load() && t_current != s);
    *out = timed ? sched_resttime(s->s_time) : s->s_time;
}

void scheduler_shift(t_scheduler *s, double dt) {
    if (!s) return;
    scheduler_lock(s);
    s->s_time += dt;
    clocklist_shift(&s->s_clocks, dt);
    scheduler_unlock(s);
    // A negative shift can bring a clock nearer than the time its runner is waiting for; a
    // positive one cannot, so no wake-up is needed then.
    if (dt < 0) scheduler_wakerunner(s);
}

t_scheduler *scheduler_fromobject(t_object *x) {
    // As long as no object has been given a scheduler, the lookups below are skipped.
    if (!object_valid(x) || !obex_schedulers_given()) return scheduler_main();
    t_object *found = nullptr;
    object_obex_lookup(x, syms().scheduler, &found);
    if (found) return reinterpret_cast<t_scheduler *>(found);
    t_object *patcher = nullptr;
    object_obex_lookup(x, syms().patcher, &patcher);
    if (patcher && object_valid(patcher)) {
        object_obex_lookup(patcher, syms().scheduler, &found);
        if (found) {
            // Stores the patcher's scheduler on x, so the next lookup ends at the first step.
            object_obex_storeflags(x, syms().scheduler, found, 0);
            return reinterpret_cast<t_scheduler *>(found);
        }
    }
    return scheduler_main();
}

// Holds both lists' locks while the clocks move, so that neither list changes under the move.
t_errcode scheduler_setchaintoglobal(t_scheduler *s, t_atom_long on) {
    if (!s) return VEK_ERR_INVALID_PTR;
    t_scheduler *m = scheduler_main();
    const t_atom_long value = on ? 1 : 0;
    // The main scheduler cannot be chained to itself, and asking for the present state succeeds
    // without any work.
    if (!m || s == m || value == s->s_chaintoglobal) return VEK_ERR_NONE;
    // The order is the scheduler's own region first, then the main one; code that needs both must
    // keep to it, or two threads could block each other.
    critical_enter(s->s_lock);
    critical_enter(m->s_lock);
    // The clocks must be taken before the flag changes, because scheduler_clocklist follows the
    // flag: here it names the old list, below the new one.
    t_clock *moving = scheduler_takeclocks(s, scheduler_clocklist(s));
    s->s_chaintoglobal = value;
    g_chained += value ? 1 : -1;
    t_clock **list = scheduler_clocklist(s);
    for (t_clock *c = moving, *next = nullptr; c; c = next) {
        next = c->c_next;
        // An offset of 0 relinks the clock at its nominal time. Linking reuses c_next, which is
        // why next is read first.
        clock_link(c, list, c->c_nominal, 0);
    }
    critical_exit(m->s_lock);
    critical_exit(s->s_lock);
    // The clocks now depend on a different runner, which may be waiting for something later than
    // the first of them.
    if (moving) scheduler_wakerunner(value ? m : s);
    return VEK_ERR_NONE;
}

t_atom_long scheduler_getchaintoglobal(t_scheduler *s) {
    return s && s->s_chaintoglobal ? 1 : 0;
}

void scheduler_runauxiliary(void) {
    t_scheduler *aux = g_auxiliary.load();
    if (!aux) return;
    const double now = scheduler_maintime();
    if (aux->s_clocks)
        scheduler_runtime(aux, now, SCHEDULER_RUN_NOMARK);
    else
        aux->s_time = now;
}

double scheduler_auxnextdue() {
    constexpr double never = std::numeric_limits<double>::infinity();
    t_scheduler *aux = g_auxiliary.load();
    if (!aux) return never;
    scheduler_lock(aux);
    // Uses c_nominal, the field that scheduler_takedue tests, so the time reported is the one at
    // which a run will take the clock.
    double due = aux->s_everytick ? -never : aux->s_clocks ? aux->s_clocks->c_nominal : never;
    scheduler_unlock(aux);
    return due;
}

void scheduler_wakerunner(t_scheduler *s) {
    // Chained clocks are fired by the main poll. A scheduler that is neither chained, main nor
    // auxiliary is run by its owner, so nothing is woken for it.
    if (s == scheduler_main() || s->s_chaintoglobal)
        wakeup_mainclocks();
    else if (s == g_auxiliary.load())
        wakeup_idle();
}

// The clocks are unlinked under the lock and freed after it, so that freeing a timed call
// runs no code while the list is held.
void scheduler_purgeclocks(t_scheduler *s, t_object *o) {
    if (!object_valid(o)) {
        object_error(nullptr, "trying to get purgebit on non object");
        return;
    }
    // clock_setowner marks the class, so objects of an unmarked class own no clocks and the list
    // need not be searched.
    if (!(object_class(o)->c_flags & CLASS_FLAG_PURGE)) return;
    if (!s && !(s = scheduler_main())) return;
    scheduler_lock(s);
    t_clock *purged = scheduler_takeclocks(scheduler_clocklist(s), [s, o](t_clock *c) {
        // Both tests are needed: the list may hold other schedulers' clocks, and those are left
        // for a purge of their own scheduler.
        return c->c_purgeowner == o && c->c_scheduler == s;
    });
    scheduler_unlock(s);
    for (t_clock *c = purged, *next = nullptr; c; c = next) {
        // schedule_purge may free c, so its link is read beforehand.
        next = c->c_next;
        c->c_next = nullptr;
        schedule_purge(c);
    }
}

t_atom_long sched_isthreaded(void) {
    if (*app_overdrive()) return 1;
    // Makes sure that the main scheduler exists and is counted, since 1 is subtracted for it
    // below.
    scheduler_main();
    // With 4 schedulers, among them the main and an auxiliary one, 2 others remain. If both are
    // chained the main poll runs them and the answer is 0; if one is chained, 2 differs from 1 and
    // the answer is 1.
    t_atom_long others = g_count.load() - 1 - (g_auxiliary.load() ? 1 : 0);
    return others != g_chained.load() ? 1 : 0;
}
