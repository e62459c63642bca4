// itmclock: tick-stamped events, the transport's time-ordered lists of them, and the two tick
// callbacks that run the regular and the permanent events when they are due.
#include <algorithm>
#include <cmath>
#include <vector>

#include "runtime/host/nativecall.h"
#include "runtime/host/object.h"
#include "transport/itm_internal.h"
#include "vek_class.h"
#include "vek_object.h"
#include "vek_post.h"
#include "vek_symbol.h"

namespace {

constexpr double kRegularEarly = 3.0; // a regular event runs up to this many ticks early
constexpr double kPermWindow = 1.0;   // a permanent event runs within this many ticks of the pass
constexpr double kPokeReach = 5.0;    // the pass keeps the armed tick when this near to it

t_class *g_eventclass = nullptr;

// An event leaves its list before its memory goes, because the lists hold plain pointers and a
// later pass would otherwise read a freed event.
void itmclock_free(t_itmclock *x) {
    itmclock_unset(x);
}

// Inserts after every event with an equal time, so equal times run in scheduling order; the
// first event of the list after it.
t_itmclock *list_insert(ItmEventList *l, t_itmclock *e) {
    std::lock_guard<ItmListLock> guard(l->lock);
    // The list must already be sorted by c_time for this search to work. With times 10, 20, 20 and
    // a new event at 20, upper_bound gives the end, so the newcomer runs last of the three.
    auto at = std::upper_bound(l->events.begin(), l->events.end(), e->c_time,
                               [](double t, const t_itmclock *o) { return t < o->c_time; });
    l->events.insert(at, e);
    return l->events.front();
}

void list_remove(ItmEventList *l, t_itmclock *e) {
    std::lock_guard<ItmListLock> guard(l->lock);
    // The search goes by pointer, not by time: itmclock_delay and itmclock_set overwrite c_time
    // before the event is taken off its list, so a search by time could miss it. An event that is
    // not found changes nothing.
    auto at = std::find(l->events.begin(), l->events.end(), e);
    if (at != l->events.end()) l->events.erase(at);
}

t_itmclock *list_first(ItmEventList *l) {
    std::lock_guard<ItmListLock> guard(l->lock);
    return l->events.empty() ? nullptr : l->events.front();
}

// Takes the first event when it is due by position (up to the early allowance); else null, with
// the first event, if any, in *next.
t_itmclock *list_takedue(ItmEventList *l, double position, t_itmclock **next) {
    std::lock_guard<ItmListLock> guard(l->lock);
    *next = l->events.empty() ? nullptr : l->events.front();
    // At position 100 an event at 103 is taken and one at 103.5 stays. Testing and erasing under
    // one lock keeps another thread from taking the same event.
    if (!*next || (*next)->c_time - position > kRegularEarly) return nullptr;
    l->events.erase(l->events.begin());
    return *next;
}

t_itmclock *list_firstfrom(ItmEventList *l, double ticks) {
    std::lock_guard<ItmListLock> guard(l->lock);
    // The first match is the earliest one because the list is sorted. Null means that no event
    // lies at or after ticks.
    for (t_itmclock *e : l->events)
        if (e->c_time >= ticks) return e;
    return nullptr;
}

// The list a permanent event designates: its named list (made when missing) or the permanent.
ItmEventList *perm_list(t_itm *x, t_symbol *name) {
    if (!name) return x->i_permanent;
    // The map slot is held by reference, so a list made here is stored under its name and later
    // calls find it again.
    ItmEventList *&l = (*x->i_eventlists)[name];
    if (!l) l = new ItmEventList;
    return l;
}

void arm_after(t_clock *c, t_itm *x, double ticks) {
    // A target already past gives a negative delay, which is cut to zero. With a target time of
    // 500 and a clock at 620, -120 becomes 0.
    double delay = itm_tickstoschedtime(x, ticks) - clock_fgettime();
    clock_fdelay2(c, delay < 0 ? 0 : delay, 0);
}

void run_event(t_itm *x, t_itmclock *e) {
    // While the task runs, i_dispatchticks holds the event's own time. A non-zero value also tells
    // itm_seek that a task is running, so it can move this time to the new position.
    x->i_dispatchticks = e->c_time;
    if (e->c_task) method_as<void (*)(t_object *)>(e->c_task)(e->c_owner);
    x->i_dispatchticks = 0;
}

// One pass over the permanent list from reference ref; the next event to arm for, and whether
// the list ran out.
t_itmclock *perm_pass(t_itm *x, double ref, bool *exhausted) {
    x->i_seekflag = 0;
    std::vector<t_itmclock *> events;
    {
        std::lock_guard<ItmListLock> guard(x->i_permanent->lock);
        // The pass walks a copy, so a task that schedules or removes events cannot upset the loop.
        // The lock is released before the first task runs, since scheduling takes the same lock.
        events = x->i_permanent->events;
    }
    for (t_itmclock *e : events) {
        // With ref 100, an event at 98 is passed over, those from 99 to 101 run, and one at 101.5
        // ends the pass as the next to arm. Permanent events stay in the list after they run.
        if (e->c_time - ref > kPermWindow) return e;
        if (ref - e->c_time > kPermWindow) continue;
        run_event(x, e);
        x->i_lastperm = e;
        // A task moved the transport through itm_seek, so the rest of the copy was judged from an
        // old position. Leaving exhausted false tells itm_permtick to search again.
        if (x->i_seekflag) return nullptr;
    }
    *exhausted = true;
    return nullptr;
}

} // namespace

void itmclock_initclass() {
    g_eventclass = class_new("itmclock", nullptr, as_method(itmclock_free),
                             static_cast<t_atom_long>(sizeof(t_itmclock)), nullptr, 0);
    class_register(gensym("nobox"), g_eventclass);
}

t_itmclock *itmclock_new(t_object *owner, t_object *timeobj, method task, t_atom_long userword,
                         t_atom_long permanent) {
    auto *e = static_cast<t_itmclock *>(object_alloc(g_eventclass));
    if (!e) return nullptr;
    e->c_owner = owner;
    e->c_timeobj = reinterpret_cast<t_time *>(timeobj);
    e->c_task = task;
    e->c_userword = userword;
    e->c_permanent = permanent;
    return e;
}

// The caller sets c_time first, as itmclock_delay and itmclock_set do, because both the place in
// the list and the clock's delay come from it.
void itmclock_schedule(t_itmclock *e, t_itm *x, t_symbol *listname) {
    t_itmclock *arm = nullptr;
    t_itmclock *first = nullptr;
    if (e->c_permanent) {
        // The old list is looked up by the old c_listname, so this must come before the new name
        // is stored.
        if (e->c_itm) list_remove(perm_list(e->c_itm, e->c_listname), e);
        e->c_listname = listname;
        ItmEventList *target = perm_list(x, listname);
        list_insert(target, e);
        arm = list_firstfrom(target, itm_getticks(x));
    } else {
        // A regular event is taken off its list before it is inserted again; otherwise it would
        // stand there twice and run twice.
        itmclock_unset(e);
        first = list_insert(x->i_regular, e);
        // itm_seek reads this to decide whether an overdue event keeps its negative distance from
        // the position.
        e->c_whilerunning = itm_getstate(x) > 0 ? 1 : 0;
    }
    e->c_itm = x;
    if (e->c_permanent) {
        // The event armed for may be another than e, the earliest at or after the current tick.
        // When there is none, the clock is left as it was.
        if (arm) itm_pokeperm(x, arm);
    } else {
        itm_poke(x, first->c_time);
    }
}

void itmclock_delay(t_itmclock *x, t_itm *itm, t_symbol *listname, double delta,
                    t_atom_long quantum) {
    if (!x || !itm) return;
    // At tick 480 a delta of 240 gives 720. The quantum does not alter this time; itm_seek uses it
    // to find a new one after a jump.
    x->c_time = itm_getticks(itm) + delta;
    x->c_quantum = quantum;
    itmclock_schedule(x, itm, listname);
}

void itmclock_set(t_itmclock *x, t_itm *itm, t_symbol *listname, double ticks) {
    if (!x || !itm) return;
    // The ticks are absolute, and c_quantum keeps the value it had before.
    x->c_time = ticks;
    itmclock_schedule(x, itm, listname);
}

void itmclock_unset(t_itmclock *x) {
    // An event on no list has a null c_itm, so a second call does nothing.
    if (!x || !x->c_itm) return;
    t_itm *itm = x->c_itm;
    list_remove(x->c_permanent ? perm_list(itm, x->c_listname) : itm->i_regular, x);
    if (itm->i_lastperm == x) itm->i_lastperm = nullptr;
    x->c_itm = nullptr;
}

t_itmclock *itm_firstpermfrom(t_itm *x, double ticks) {
    return list_firstfrom(x->i_permanent, ticks);
}

void itm_poke(t_itm *x, double ticks) {
    arm_after(x->i_regclock, x, ticks);
}

void itm_pokeperm(t_itm *x, t_itmclock *e) {
    arm_after(x->i_permclock, x, e->c_time);
    // The planned tick is remembered because the clock may fire a little late; itm_permtick then
    // measures from the plan instead of from the actual position.
    x->i_lastpermpoke = e->c_time;
}

void itm_pokeall(t_itm *x) {
    // The regular list is armed from its front even when that event is overdue. The permanent list
    // keeps events already run, so its search starts at the current tick.
    if (t_itmclock *first = list_first(x->i_regular)) itm_poke(x, first->c_time);
    if (t_itmclock *perm = itm_firstpermfrom(x, itm_getticks(x))) itm_pokeperm(x, perm);
}

void itm_regulartick(t_itm *x) {
    if (itm_getstate(x) == 0) return;
    x->i_seekflag = 0;
    // The position is read once, so one pass judges its events against the same tick, and it runs
    // at most i_eventspertick of them.
    double position = itm_getticks(x);
    for (t_atom_long budget = x->i_eventspertick; budget > 0;) {
        --budget;
        t_itmclock *next = nullptr;
        t_itmclock *e = list_takedue(x->i_regular, position, &next);
        if (!e) {
            if (next) itm_poke(x, next->c_time);
            return;
        }
        // The event is already off the list. Clearing c_itm before the task runs lets the task
        // schedule the same event again without that being undone afterwards.
        e->c_itm = nullptr;
        run_event(x, e);
        // itm_seek has already armed the clocks for the new position, and the position read above
        // is out of date.
        if (x->i_seekflag) return;
    }
}

void itm_permtick(t_itm *x) {
    if (itm_getstate(x) == 0) return;
    double position = itm_getticks(x);
    x->i_lastperm = nullptr;
    double poke = x->i_lastpermpoke;
    // Armed for 480 and called at 483.2, the pass uses 480, so the event there still runs;
    // measured from 483.2 it would be more than a tick behind and skipped. At 486 the gap is over
    // 5 and the real position is used, as it is when poke is negative.
    double ref =
        poke >= 0 && position - poke >= 0 && position - poke <= kPokeReach ? poke : position;
    bool exhausted = false;
    t_itmclock *next = perm_pass(x, ref, &exhausted);
    // A task may have stopped the transport, and then the clock must not be armed again.
    if (itm_getstate(x) == 0) return;
    if (next) {
        itm_pokeperm(x, next);
        return;
    }
    if (exhausted) return;
    // This point is reached when a seek cut the pass short, so the search starts from the new
    // position.
    if (t_itmclock *e = itm_firstpermfrom(x, x->i_seekflag ? itm_getticks(x) : ref))
        itm_pokeperm(x, e);
}

void itm_seek(t_itm *x, double oldticks, double newticks, t_atom_long) {
    // The new anchor of time and ticks is stored before the clocks are armed below, since arming
    // converts ticks to scheduler time.
    x->i_reftime = clock_fgettime();
    x->i_refticks = newticks;
    if (x->i_dispatchticks != 0) x->i_dispatchticks = newticks;
    if (x->i_timesigchanged) {
        itm_reanchor(x, oldticks, newticks);
        if (oldticks > newticks) itm_retimeperm(x);
        x->i_timesigchanged = 0;
    }
    {
        std::lock_guard<ItmListLock> guard(x->i_regular->lock);
        for (t_itmclock *e : x->i_regular->events) {
            double q = static_cast<double>(e->c_quantum);
            if (q == 0) {
                // Without a quantum the distance to the position is kept: a jump from 100 to 1000
                // moves an event at 340 to 1240. An overdue event scheduled while the transport
                // stood still goes to the new position itself.
                double offset = e->c_time - oldticks;
                e->c_time = newticks + (offset < 0 && !e->c_whilerunning ? 0 : offset);
            } else if (newticks - e->c_time > kRegularEarly || newticks - e->c_time < 0) {
                // The event moves to the first multiple of q at or after the new position: with q
                // 480, position 1000 gives 1440 and 960 stays 960. An event at the new position or
                // up to 3 ticks behind it is not moved.
                double base = std::trunc(newticks / q) * q;
                e->c_time = base < newticks ? base + q : base;
            }
        }
    }
    if (itm_getstate(x) != 0) {
        // The list lock was released above, as itm_pokeall takes it again. The flag then stops a
        // pass whose task caused this seek.
        itm_pokeall(x);
        x->i_seekflag = 1;
    }
}

void *itm_switcheventlist(t_itm *x, t_symbol *name) {
    if (!name) {
        x->i_currentlist = x->i_permanent;
        return x->i_permanent;
    }
    auto found = x->i_eventlists->find(name);
    // An unknown name returns null and leaves the current list as it was; unlike perm_list, this
    // makes no new list.
    if (found == x->i_eventlists->end()) return nullptr;
    x->i_currentlist = found->second;
    return found->second;
}

void itm_deleteeventlist(t_itm *x, t_symbol *name) {
    auto found = x->i_eventlists->find(name);
    if (found == x->i_eventlists->end()) return;
    // The events are detached, not freed, because the list does not own them. With c_itm null, a
    // later itmclock_unset does not look for the deleted list.
    for (t_itmclock *e : found->second->events)
        e->c_itm = nullptr;
    if (x->i_currentlist == found->second) x->i_currentlist = x->i_permanent;
    delete found->second;
    x->i_eventlists->erase(found);
}

void itm_eventlistseek(t_itm *) {}

void itm_geteventlistnames(t_itm *x, t_atom_long *count, t_symbol ***names) {
    std::vector<t_symbol *> all;
    for (const auto &entry : *x->i_eventlists)
        all.push_back(entry.first);
    itm_names(all, count, names);
}

void itm_freelists(t_itm *x) {
    // The events outlive their lists, so each is detached before its list is deleted. The pointers
    // in x are not reset, and nothing may use the lists after this.
    for (ItmEventList *l : {x->i_regular, x->i_permanent})
        for (t_itmclock *e : l->events)
            e->c_itm = nullptr;
    for (auto &entry : *x->i_eventlists) {
        for (t_itmclock *e : entry.second->events)
            e->c_itm = nullptr;
        delete entry.second;
    }
    delete x->i_eventlists;
    delete x->i_regular;
    delete x->i_permanent;
}

namespace {

void dump_list(const char *title, t_itm *x, ItmEventList *l) {
    post("%s %s:", x->i_name->s_name, title);
    std::lock_guard<ItmListLock> guard(l->lock);
    for (t_itmclock *e : l->events) {
        if (!e->c_owner)
            post("<no owner> %.2f", e->c_time);
        else if (!object_valid(e->c_owner))
            post("BAD OWNER -- this is not good");
        else
            post("%s %.2f", object_classname(e->c_owner)->s_name, e->c_time);
    }
}

} // namespace

void itm_dump(t_itm *x) {
    dump_list("regular list", x, x->i_regular);
    dump_list("permanent list", x, x->i_permanent);
    // After itm_switcheventlist with a null name the current list is the permanent one, which is
    // then printed twice.
    if (x->i_currentlist) dump_list("current eventlist", x, x->i_currentlist);
}
