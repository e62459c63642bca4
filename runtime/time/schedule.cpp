// timed calls: one-shot method calls with copied arguments, carried by a clock on the owner's
// scheduler and dropped when the owner is freed first.
#include "vek_scheduler.h"

#include <algorithm>
#include <cstring>

#include "runtime/core/class_internal.h"
#include "runtime/core/object_internal.h"
#include "runtime/time/sched_internal.h"
#include "vek_class.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_qelem.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"
#include "vek_systhread.h"

namespace {

// The element's extras entry "#S" is not the element's to free.
constexpr t_atom_long kScheduleSchedulerFlags = 2;

// Carries a method call to a later time. An element keeps the owner, the selector, the function
// and a copy of the arguments, and its clock runs on the owner's scheduler. When the clock fires,
// the runner makes the call and frees the element, which takes the clock and the arguments with
// it. The public functions differ in whether they take a time or a delay, and in whether the call
// must be made on the main thread. The clock's purge owner is the call's owner, so that a purge
// can drop a waiting call.
struct t_schedule {
    t_object e_ob;
    t_object *e_owner;
    t_symbol *e_sel;
    method e_fn;
    short e_argc;
    t_atom *e_argv; // a copy, or null
    t_clock *e_clock;
};

using schedule_fn = void (*)(void *owner, t_symbol *s, short argc, t_atom *argv);

// This also runs from inside the clock's own function, through the object_free in the runners;
// clock_fire allows its clock to be freed there.
void schedule_free(t_schedule *e) {
    object_free(e->e_clock);
    e->e_clock = nullptr;
    sysmem_freeptr(e->e_argv);
    e->e_argv = nullptr;
}

t_class *schedule_class() {
    static t_class *c = class_new("", nullptr, as_method(schedule_free),
                                  static_cast<t_atom_long>(sizeof(t_schedule)), nullptr, 0);
    return c;
}

bool schedule_ownerlives(const t_schedule *e) {
    // A call without an owner counts as live. For the others this is tested when the clock fires,
    // since the owner may have gone in the meantime.
    return !e->e_owner || object_valid(e->e_owner);
}

void schedule_call(t_schedule *e) {
    method_as<schedule_fn>(e->e_fn)(e->e_owner, e->e_sel, e->e_argc, e->e_argv);
}

// The clock functions; the element goes once the call is made (or dropped).
void schedule_run(t_schedule *e) {
    if (e->e_fn && schedule_ownerlives(e)) schedule_call(e);
    object_free(e);
}

void schedule_deferrun(t_schedule *e) {
    if (e->e_fn && schedule_ownerlives(e)) {
        // A clock may fire on a scheduler thread. The call is then passed on with defer_low
        // instead of being made here.
        if (systhread_ismainthread())
            schedule_call(e);
        else
            defer_low(e->e_owner, e->e_fn, e->e_sel, e->e_argc, e->e_argv);
    }
    object_free(e);
}

t_schedule *schedule_element(void *owner, method fn, t_symbol *sel, short argc, t_atom *argv) {
    t_class *c = schedule_class();
    auto *e = c ? static_cast<t_schedule *>(object_alloc(c)) : nullptr;
    if (!e) return nullptr;
    e->e_owner = static_cast<t_object *>(owner);
    e->e_sel = sel;
    e->e_fn = fn;
    // A null argv gives a count of 0 whatever argc says, and a negative argc becomes 0.
    e->e_argc = argv ? std::max<short>(argc, 0) : 0;
    if (e->e_argc > 0) {
        e->e_argv = static_cast<t_atom *>(sysmem_newptr(e->e_argc * sizeof(t_atom)));
        if (e->e_argv)
            std::memcpy(e->e_argv, argv, e->e_argc * sizeof(t_atom));
        else
            e->e_argc = 0;
    }
    t_scheduler *s = scheduler_fromobject(e->e_owner);
    // With the scheduler stored on the element itself, the scheduler_fromobject call in
    // schedule_start finds it there.
    object_obex_storeflags(e, gensym("#S"), reinterpret_cast<t_object *>(s),
                           kScheduleSchedulerFlags);
    return e;
}

void schedule_start(void *owner, method fn, double delay, t_symbol *sel, short argc, t_atom *argv,
                    bool deferred) {
    t_schedule *e = schedule_element(owner, fn, sel, argc, argv);
    if (!e) return;
    method runner = deferred ? as_method(schedule_deferrun) : as_method(schedule_run);
    e->e_clock = clock_new_withscheduler(e, runner, scheduler_fromobject(&e->e_ob));
    if (!e->e_clock) {
        // Without a clock the call could not fire, so the element is freed and the call is dropped
        // silently.
        object_free(e);
        return;
    }
    // Done before the clock is set, so the clock does not wait in a list without its purge owner.
    if (owner) clock_setowner(e->e_clock, e->e_owner);
    clock_fdelay2(e->e_clock, delay, 0);
}

double schedule_delayuntil(double time) {
    // A time of 1500 asked for at 1200 becomes a delay of 300; a time already past becomes 0.
    return std::max(time - clock_fgettime(), 0.0);
}

} // namespace

void schedule(void *owner, method fn, t_atom_long time, t_symbol *sel, short argc, t_atom *argv) {
    schedule_start(owner, fn, schedule_delayuntil(time), sel, argc, argv, false);
}

void schedulef(void *owner, method fn, double time, t_symbol *sel, short argc, t_atom *argv) {
    schedule_start(owner, fn, schedule_delayuntil(time), sel, argc, argv, false);
}

void schedule_delay(void *owner, method fn, t_atom_long delay, t_symbol *sel, short argc,
                    t_atom *argv) {
    schedule_start(owner, fn, std::max<t_atom_long>(delay, 0), sel, argc, argv, false);
}

void schedule_fdelay(void *owner, method fn, double delay, t_symbol *sel, short argc,
                     t_atom *argv) {
    schedule_start(owner, fn, delay, sel, argc, argv, false);
}

void schedule_defer(void *owner, method fn, t_atom_long delay, t_symbol *sel, short argc,
                    t_atom *argv) {
    schedule_start(owner, fn, std::max<t_atom_long>(delay, 0), sel, argc, argv, true);
}

void schedule_fdefer(void *owner, method fn, double delay, t_symbol *sel, short argc,
                     t_atom *argv) {
    schedule_start(owner, fn, delay, sel, argc, argv, true);
}

void schedule_purge(t_clock *c) {
    auto *owner = c->c_owner;
    // A purge meets clocks of all kinds, so the class tells whether the owner is a timed call.
    // Freeing the element frees c too, so the caller must have read c's next link beforehand.
    if (object_valid(owner) && object_class(owner) == schedule_class()) object_free(owner);
}
