// setclock: named time bases driven by messages or by their own periodic update, which keep
// the clocks set through them in a list of their own and fire them as their time passes.
#include "vek_setclock.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "runtime/core/nativecall_internal.h"
#include "runtime/core/object_internal.h"
#include "runtime/core/oldstyle_internal.h"
#include "runtime/time/sched_internal.h"
#include "vek_atom.h"
#include "vek_class.h"
#include "vek_inout.h"
#include "vek_object.h"
#include "vek_oldstyle.h"
#include "vek_post.h"
#include "vek_symbol.h"

namespace {

// kNoMode also results from an unknown mode name. Time queries then answer with the scheduler's
// clock, and number messages do nothing.
enum Mode : t_atom_long {
    kNoMode = 0,
    kPass = SETCLOCK_PASS,
    kAdd = SETCLOCK_ADD,
    kExt = SETCLOCK_EXT,
    kInterp = SETCLOCK_INTERP,
    kMul = SETCLOCK_MUL,
    kSmpte = SETCLOCK_SMPTE
};

constexpr double kInitialInterval = 5;
// The lower bound keeps a self-updating setclock from setting its own clock again with no delay at
// all.
constexpr double kMinInterval = 0.001;
constexpr double kMaxInterval = 50000;
constexpr double kResyncLimit = 500; // ext and smpte: a larger jump makes every client due
constexpr double kInterpScale = 1024;

std::mutex g_listlock;
setclock *g_setclocks = nullptr;
double g_smptetime = 0; // nothing in the runtime writes the SMPTE time yet
t_class *g_class = nullptr;

// One step is enough: setclock_new stores the master of the name's holder, and hand_over points
// the other followers at the heir, so s_master never leads to another follower. Null passes
// through and stands for the scheduler's own time.
setclock *master_of(setclock *x) {
    return x && x->s_master ? x->s_master : x;
}

// These modes move on through s_own, which update sets again after each run. In pass and add, time
// moves only when a message arrives.
bool self_updating(t_atom_long mode) {
    return mode == kExt || mode == kInterp || mode == kMul || mode == kSmpte;
}

// ---- the client list (each clock under its own scheduler's lock)

void client_insert(setclock *x, t_clock *c, double time) {
    t_clock **p = &x->s_clients;
    // With <= a new clock goes behind those of the same time, so equal times fire in the order
    // they were set. Into 10, 20, 30 a second 20 goes just before 30. client_takedue relies on
    // this order.
    while (*p && (*p)->c_nominal <= time)
        p = &(*p)->c_next;
    c->c_next = *p;
    *p = c;
    // A filled c_list marks the clock as waiting in a list; setclock_fdelay tests it before
    // inserting the clock again.
    c->c_list = &x->s_clients;
    c->c_nominal = time;
    c->c_due = time;
}

void clients_drop(setclock *x) {
    while (t_clock *c = x->s_clients) {
        scheduler_lock(c->c_scheduler);
        // The lock belongs to the clock's scheduler, so the head must be read before it can be
        // locked. The head is compared again under the lock, and if it has changed the loop goes
        // round with the new one.
        if (x->s_clients == c) clock_remove(c);
        scheduler_unlock(c->c_scheduler);
    }
}

t_atom_long clients_count(setclock *x) {
    t_atom_long n = 0;
    for (t_clock *c = x->s_clients; c; c = c->c_next)
        ++n;
    return n;
}

// Takes the head clock out when it is due by until; null when none is.
t_clock *client_takedue(setclock *x, double until) {
    t_clock *c = x->s_clients;
    if (!c) return nullptr;
    scheduler_lock(c->c_scheduler);
    // The list is sorted by c_nominal, so when the head is not due, no later clock is either and
    // fire can stop.
    bool due = x->s_clients == c && c->c_nominal <= until;
    if (due) clock_remove(c);
    scheduler_unlock(c->c_scheduler);
    return due ? c : nullptr;
}

// Fires the clients due by until, each seeing the setclock's time at its own nominal time. A
// client that sets itself again for a time already passed waits for the next pass, so a pass
// ends.
void fire(setclock *x, double until) {
    for (t_atom_long n = clients_count(x); n > 0; --n) {
        t_clock *c = client_takedue(x, until);
        if (!c) break;
        // A client that sets itself again from its function counts from this time, not from until.
        // With until at 104, a client due at 100 with a period of 10 is next set for 110, so late
        // passes add no drift.
        x->s_time = c->c_nominal;
        if (c->c_fn) c->c_fn(c->c_owner, x->s_time);
    }
    x->s_time = until;
}

// ---- the update

void restart(setclock *x, double delay) {
    // A null s_source sends the own clock to the scheduler; otherwise it waits as a client of the
    // source and runs as that time passes.
    if (x->s_own) setclock_fdelay(x->s_source, x->s_own, delay);
}

// Runs both as the function of s_own and directly from messages. Time is moved first, then clients
// fire up to it, and only then is the next run set.
void update(setclock *x) {
    double source = setclock_fgettime(x);
    switch (x->s_mode) {
    case kExt:
    case kSmpte:
        // Works for jumps both ways. If time falls from 1000 to 200, a client due at 1300 is moved
        // to 200 and fires in this update instead of waiting for 1300 to come round. All clients
        // get the same time, so the list stays sorted.
        if (std::fabs(source - x->s_time) > kResyncLimit)
            for (t_clock *c = x->s_clients; c; c = c->c_next)
                c->c_nominal = c->c_due = source;
        x->s_time = source;
        break;
    case kInterp:
        x->s_accumulator += x->s_rate;
        // Time stops one short of the end of the current increment, however late the next value
        // comes. With base 200 and increment 100 it holds at 299, and interp_value then steps it
        // to 300.
        x->s_time = std::min(x->s_accumulator / kInterpScale, x->s_base + x->s_increment - 1.0);
        break;
    case kMul:
        // The step is interval / divisor: with an interval of 5 and a divisor of 2, time moves 2.5
        // for each 5 of the source, half its speed.
        x->s_time += x->s_rate;
        x->s_lastupdate = source;
        break;
    default: x->s_time = source; break;
    }
    fire(x, x->s_time);
    if (self_updating(x->s_mode)) restart(x, x->s_interval);
}

void interp_value(setclock *x, double v) {
    // Finishes the previous increment before v replaces it, so clients due in the stretch not yet
    // reached still fire.
    fire(x, x->s_base + x->s_increment - 1.0);
    x->s_time += 1.0;
    x->s_increment = v;
    double now = clock_fgettime();
    double elapsed = now - x->s_lastupdate;
    // Two values at the same clock reading would otherwise divide by zero below.
    if (elapsed <= 0) elapsed = 1.0;
    // Spreads v over the time the last value took to arrive. With v 100, 100 ms elapsed and an
    // interval of 5 the rate is 5120, which is 5 units of time per update.
    x->s_rate = x->s_interval * v * kInterpScale / elapsed;
    x->s_accumulator = x->s_time * kInterpScale;
    x->s_lastupdate = now;
    x->s_base = x->s_time;
    restart(x, 0);
}

// ---- messages (a follower passes each to its master)

void setclock_float(setclock *x, double v) {
    x = master_of(x);
    switch (x->s_mode) {
    case kPass: x->s_time = v; return update(x);
    case kAdd: x->s_time += v; return update(x);
    case kMul:
        // In mul the value is the divisor. Zero leaves the old divisor and rate in place, but the
        // update is still started at once.
        if (v != 0) {
            x->s_divisor = v;
            x->s_rate = x->s_interval / v;
            x->s_accumulator = 0;
        }
        return restart(x, 0);
    case kInterp: return interp_value(x, v);
    default: return;
    }
}

void setclock_int(setclock *x, t_atom_long n) {
    setclock_float(x, static_cast<double>(n));
}

void setclock_ft1(setclock *x, double v) {
    x = master_of(x);
    x->s_interval = std::clamp(v, kMinInterval, kMaxInterval);
    if (x->s_mode != kMul) return;
    // The rate follows the interval so that the speed stays the same: at divisor 2, going from 5
    // to 10 changes the step from 2.5 to 5.
    x->s_rate = x->s_interval / x->s_divisor;
    x->s_accumulator = 0;
}

void setclock_set(setclock *x, double v) {
    x = master_of(x);
    if (x->s_mode == kPass || x->s_mode == kAdd)
        x->s_time = v;
    else
        x->s_time += v;
    update(x);
}

// A follower answers from its own outlet with its master's time.
void setclock_bang(setclock *x) {
    setclock *m = master_of(x);
    if (m->s_mode != kNoMode) outlet_float(x->s_out, m->s_time);
}

// True when making s the source of x would let x drive itself.
bool drives_itself(setclock *x, setclock *s) {
    // Walks up the chain of sources, comparing the master of each with x. The guard ends the walk
    // after 1000 steps, and a chain not finished by then counts as driving itself, so it is
    // refused.
    for (int guard = 0; s && guard < 1000; ++guard, s = s->s_source)
        if (master_of(s) == x) return true;
    return s != nullptr;
}

void setclock_clock(setclock *x, t_symbol *name) {
    x = master_of(x);
    if (x->s_mode == kNoMode) return;
    // Both refusals below return before anything is changed, so a bad name leaves the present
    // source in use.
    setclock *s = nullptr;
    if (name && name->s_name[0]) {
        t_object *thing = name->s_thing;
        if (!thing || object_class(thing) != g_class) {
            object_error(&x->s_ob, "%s not a setclock", name->s_name);
            return;
        }
        s = master_of(reinterpret_cast<setclock *>(thing));
        if (drives_itself(x, s)) {
            object_error(&x->s_ob, "%s would drive itself", name->s_name);
            return;
        }
    }
    // The own clock may still wait on the old time base, so it is taken out before s_source
    // changes.
    if (self_updating(x->s_mode)) setclock_unset(x->s_source, x->s_own);
    x->s_source = s;
    if (self_updating(x->s_mode) && s) restart(x, 0);
}

void setclock_reset(setclock *x, double v) {
    x = master_of(x);
    if (x->s_mode != kInterp) return;
    x->s_accumulator = v * kInterpScale; // the accumulator holds time x 1024
    x->s_base = x->s_time = x->s_lastupdate = v;
}

const char *owner_name(t_object *owner) {
    return object_valid(owner) ? object_classname(owner)->s_name : "";
}

void setclock_dblclick(setclock *x) {
    setclock *m = master_of(x);
    // A setclock with an unknown mode still gets an own clock in become_master, so it goes on to
    // the listing.
    if (m->s_mode == kNoMode && !m->s_own) {
        post("system clock");
        return;
    }
    char line[256];
    std::snprintf(line, sizeof line, "setclock %s at %.4f:", m->s_name->s_name, m->s_time);
    std::string text = line;
    t_atom_long i = 0;
    for (t_clock *c = m->s_clients; c; c = c->c_next, ++i) {
        // Each client is formatted into the same buffer and then appended, so a long owner name is
        // cut off in its own entry and does not affect the others.
        std::snprintf(line, sizeof line, " %ld time %.4f fun %" PRIxPTR " owner %s",
                      static_cast<long>(i), c->c_nominal,
                      reinterpret_cast<uintptr_t>(reinterpret_cast<void *>(c->c_fn)),
                      owner_name(c->c_owner));
        text += line;
    }
    post("%s", text.c_str());
}

void setclock_assist(setclock *, void *, t_atom_long msg, t_atom_long arg, char *dst) {
    const char *text = msg == 2   ? " Current Time of Clock (bang Message)"
                       : arg == 1 ? " Time Update Interval"
                                  : " Time Values or Adjustments";
    std::strcpy(dst, text);
}

void setclock_delaymsg(setclock *x, t_clock *c, t_atom_long delay) {
    setclock_delay(x, c, delay);
}

void setclock_fdelaymsg(setclock *x, t_clock *c, double delay) {
    setclock_fdelay(x, c, delay);
}

void setclock_unsetmsg(setclock *x, t_clock *c) {
    setclock_unset(x, c);
}

// ---- lifecycle

t_atom_long mode_of(t_symbol *name) {
    struct Entry {
        const char *name;
        t_atom_long mode;
    };
    static constexpr Entry kModes[] = {{"", kPass},      {"pass", kPass},     {"add", kAdd},
                                       {"ext", kExt},    {"interp", kInterp}, {"mul", kMul},
                                       {"smpte", kSmpte}};
    for (const Entry &e : kModes)
        if (std::strcmp(name->s_name, e.name) == 0) return e.mode;
    error("setclock: no mode %s", name->s_name);
    return kNoMode;
}

// Makes x the master of its name: its own clock, the binding and its mode.
void become_master(setclock *x) {
    x->s_master = nullptr;
    x->s_own = clock_new(x, as_method(update));
    x->s_name->s_thing = &x->s_ob;
    x->s_mode = mode_of(x->s_modename);
    if (x->s_mode == kExt || x->s_mode == kSmpte) {
        x->s_time = x->s_lastupdate = 0;
    } else if (x->s_mode == kMul) {
        // mul starts level with the scheduler's clock, and the rate is worked out here because no
        // divisor or interval message need ever come.
        x->s_time = x->s_lastupdate = clock_fgettime();
        x->s_rate = x->s_interval / x->s_divisor;
    }
    // interp is not started here; its first value sets a rate and starts it.
    if (x->s_mode == kExt || x->s_mode == kSmpte || x->s_mode == kMul) restart(x, 0);
}

// New setclocks go to the end, so hand_over meets the oldest follower first.
void list_add(setclock *x) {
    std::lock_guard guard(g_listlock);
    setclock **p = &g_setclocks;
    while (*p)
        p = &(*p)->s_next;
    *p = x;
}

void list_remove(setclock *x) {
    std::lock_guard guard(g_listlock);
    for (setclock **p = &g_setclocks; *p; p = &(*p)->s_next)
        if (*p == x) {
            *p = x->s_next;
            break;
        }
}

// The first follower of m becomes the master and the others follow it; without followers the
// name is let go.
void hand_over(setclock *m) {
    setclock *heir = nullptr;
    {
        // Only the search and the repointing need the list lock; become_master, which creates and
        // sets clocks, runs after it is released.
        std::lock_guard guard(g_listlock);
        for (setclock *s = g_setclocks; s; s = s->s_next) {
            if (s->s_master != m) continue;
            if (!heir)
                heir = s;
            else
                s->s_master = heir;
        }
    }
    if (heir)
        become_master(heir);
    else if (m->s_name->s_thing == &m->s_ob)
        m->s_name->s_thing = nullptr;
}

// The setclocks that x drove go back to the scheduler: their own clocks were x's clients.
void release_driven(setclock *x) {
    // The setclocks are collected first and restarted after the list lock is released, since
    // restart takes scheduler locks. s_source must be null by then, or the clock would go back
    // into x's list.
    std::vector<setclock *> driven;
    {
        std::lock_guard guard(g_listlock);
        for (setclock *s = g_setclocks; s; s = s->s_next)
            if (s->s_source == x) driven.push_back(s);
    }
    for (setclock *s : driven) {
        s->s_source = nullptr;
        if (self_updating(s->s_mode)) restart(s, s->s_interval);
    }
}

// The order matters. Clients leave first, because their c_list points into x; they are unset, not
// passed to an heir. The own clock leaves its source's list before it is freed. x leaves the
// global list before release_driven and hand_over search it.
void setclock_free(setclock *x) {
    clients_drop(x);
    if (x->s_own) {
        setclock_unset(x->s_source, x->s_own);
        object_free(x->s_own);
        x->s_own = nullptr;
    }
    list_remove(x);
    release_driven(x);
    if (!x->s_master && x->s_name) hand_over(x);
}

void *setclock_new(t_symbol *, t_atom_long ac, t_atom *av) {
    if (ac < 1 || av[0].a_type != ATOM_SYM) {
        object_error(nullptr, "setclock: bad arguments");
        return nullptr;
    }
    auto *x = static_cast<setclock *>(object_alloc(g_class));
    if (!x) return nullptr;
    floatin(x, 1);
    x->s_out = outlet_new(x, nullptr);
    x->s_name = av[0].a_value.w_sym;
    x->s_modename = ac > 1 && av[1].a_type == ATOM_SYM ? av[1].a_value.w_sym : gensym("");
    x->s_divisor = ac > 2 ? atom_getfloat(av + 2) : 1.0;
    if (x->s_divisor == 0) x->s_divisor = 1.0;
    x->s_interval = kInitialInterval;
    // Three cases: a free name makes x the master, a name held by a setclock makes it a follower,
    // and a name held by another object is reported. In the last case x is still returned, but
    // without an own clock or the binding.
    t_object *thing = x->s_name->s_thing;
    if (thing && object_class(thing) == g_class)
        x->s_master = master_of(reinterpret_cast<setclock *>(thing));
    else if (thing)
        object_error(&x->s_ob, "%s in use", x->s_name->s_name);
    list_add(x);
    if (!thing) become_master(x);
    return x;
}

} // namespace

void setclock_initclass() {
    static std::once_flag once;
    std::call_once(once, [] {
        t_class *c =
            class_new("setclock", as_method(setclock_new), as_method(setclock_free),
                      static_cast<t_atom_long>(sizeof(setclock)), nullptr, ATOM_LISTARGS, 0);
        // call_once counts this as done, so a failed class_new is not tried again and g_class
        // stays null.
        if (!c) return;
        class_addmethod(c, as_method(setclock_int), "int", ATOM_LONG, 0);
        class_addmethod(c, as_method(setclock_float), "float", ATOM_FLOAT, 0);
        class_addmethod(c, as_method(setclock_ft1), "ft1", ATOM_FLOAT, 0);
        class_addmethod(c, as_method(setclock_set), "set", ATOM_FLOAT, 0);
        class_addmethod(c, as_method(setclock_bang), "bang", 0);
        class_addmethod(c, as_method(setclock_clock), "clock", ATOM_SYM_OPT, 0);
        class_addmethod(c, as_method(setclock_reset), "reset", ATOM_FLOAT, 0);
        class_addmethod(c, as_method(setclock_delaymsg), "delay", ATOM_CCALL, 0);
        class_addmethod(c, as_method(setclock_fdelaymsg), "fdelay", ATOM_CCALL, 0);
        class_addmethod(c, as_method(setclock_unsetmsg), "unset", ATOM_CCALL, 0);
        class_addmethod(c, as_method(setclock_dblclick), "dblclick", ATOM_CCALL, 0);
        class_addmethod(c, as_method(setclock_assist), "assist", ATOM_CCALL, 0);
        class_register(gensym("box"), c);
        g_class = c;
    });
}

void setclock_delay(setclock *x, t_clock *c, t_atom_long delay) {
    setclock_fdelay(x, c, static_cast<double>(delay));
}

void setclock_fdelay(setclock *x, t_clock *c, double delay) {
    if (!c || !c->c_scheduler) return;
    if (!x) return clock_fdelay2(c, delay, 0);
    x = master_of(x);
    scheduler_lock(c->c_scheduler);
    // A clock waits in one list at a time, so setting it again moves it instead of adding a second
    // entry.
    if (c->c_list) clock_remove(c);
    client_insert(x, c, x->s_time + delay);
    scheduler_unlock(c->c_scheduler);
}

// The setclock is not used, so callers may pass null, as setclock_free does when x has no source.
void setclock_unset(setclock *, t_clock *c) {
    clock_unset(c);
}

double setclock_fgettime(setclock *x) {
    x = master_of(x);
    switch (x ? x->s_mode : kNoMode) {
    case kPass:
    case kAdd:
    case kMul: return x->s_time;
    case kExt: return exttime_get();
    case kSmpte: return g_smptetime;
    default: return clock_fgettime();
    }
}

void setclock_getftime(setclock *x, double *out) {
    if (out) *out = setclock_fgettime(x);
}

// Truncates toward zero: 2.9 gives 2 and -1.5 gives -1.
t_atom_long setclock_gettime(setclock *x) {
    return static_cast<t_atom_long>(std::trunc(setclock_fgettime(x)));
}
