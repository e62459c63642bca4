// time values: what an object keeps in a timing attribute, fixed (ms, clock time, frequency,
// samples) or tempo-relative (ticks, bars.beats.units, note values), with the clock and the
// transport event that call the owner back when the time has passed.
#include <cmath>
#include <vector>

#include "runtime/host/nativecall.h"
#include "runtime/host/object.h"
#include "transport/time_internal.h"
#include "vek_atom.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_post.h"
#include "vek_setclock.h"
#include "vek_symbol.h"

namespace {

// With a grid of 480 ticks, a target of 580 lies 0.21 into its step and falls back to 480, while
// one of 780 lies 0.63 in and goes on to 960.
constexpr double kQuantizeRoundUp = 0.49; // a fraction above this takes the next multiple
// The limit counts the selector itself, so at most 63 arguments follow it.
constexpr t_atom_long kMaxSelectorAtoms = 64;
// (b + i) - b may exceed i by a rounding: the limiter's restart test allows for it.
constexpr double kRoundingTicks = 1e-6;

// Null until time_initclass has run; time_new tests this one and makes no value before then.
t_class *g_timeclass = nullptr;
t_class *g_interfaceclass = nullptr;

t_symbol *S(const char *s) {
    return gensym(s);
}

bool is_fixed(const t_time *x) {
    return (x->t_flags & TIME_FLAGS_FIXED) != 0;
}

// The interface forgets its values when it is freed, so a value's link to it is never stale.
t_itm *transport_of(const t_time *x) {
    // Null once the interface is gone, so code that schedules or attaches must test the result
    // first.
    return x->t_interface ? x->t_interface->f_itm : nullptr;
}

void call_back(t_time *x) {
    // Only the limiter comes through here: it hands the owner the defer setting as second
    // argument. Without TIME_FLAGS_LIMIT the clocks run the owner's callback directly.
    if (x->t_callback)
        method_as<void (*)(t_object *, t_atom_long)>(x->t_callback)(x->t_owner, x->t_defer);
}

// The object bound to the name when it is a "setclock", else null (the plain scheduler).
t_setclock *bound_setclock(t_symbol *name) {
    t_object *o = name ? name->s_thing : nullptr;
    // A symbol can be bound to any object, so validity and class are both checked before the cast.
    // The name is looked up at each use and no pointer is kept.
    if (!o || !object_valid(o) || object_classname(o) != S("setclock")) return nullptr;
    return reinterpret_cast<t_setclock *>(o);
}

// Values that outlive their interface keep no tie to its transport.
void interface_free(itm_interface *f) {
    // Detaching needs the transport, so the interface's reference to it is dropped only after the
    // loop.
    for (auto &entry : *f->f_values) {
        t_time *x = entry.second;
        if (x->t_attached) object_detach_byptr(x, f->f_itm);
        x->t_attached = 0;
        x->t_interface = nullptr;
    }
    delete f->f_values;
    itm_dereference(f->f_itm);
}

void time_free(t_time *x) {
    // The entry goes first, so that the interface, if freed later, does not reach this value. If
    // the interface went first, t_interface is already null, and both this and the detach are
    // skipped.
    if (x->t_interface) x->t_interface->f_values->erase(x->t_name);
    t_itm *itm = transport_of(x);
    if (x->t_attached && itm) object_detach_byptr(x, itm);
    if (x->t_fixedclock) object_free(x->t_fixedclock);
    if (x->t_event) object_free(x->t_event);
}

void *time_notify(t_time *x, t_symbol *, t_symbol *msg, void *sender, void *data) {
    t_itm *itm = transport_of(x);
    // Only the current transport counts; a notification from any other sender is ignored.
    if (!itm || sender != itm) return nullptr;
    // A tempo change leaves the tick count as it is and alters only its length in ms, so
    // refreshing the mirror is enough. A new time signature can change the tick count itself,
    // which takes a full recompute.
    if (msg == S("attr_modified") && data &&
        reinterpret_cast<t_attribute *>(data)->a_name == S("tempo"))
        time_updatelisten(x);
    else if (msg == S("timesigchanged"))
        time_recompute(x);
    return nullptr;
}

// Returns the delay from position b that lands on a multiple of a, near the wanted delay c. With c
// = 480, a = 480 and b = 100, the target 580 falls back to 480, so the delay becomes 380; from b =
// 300 the target 780 goes up to 960 and the delay is 660.
double quantized(double c, double a, double b) {
    if (a == 0) return c;
    double r = (b + c) / a;
    double e = std::trunc(r);
    // A delay shorter than the grid goes up unless it already lands on a multiple, since rounding
    // down could pick a point already behind b. With a = 480, b = 970 and c = 100, rounding down
    // gives 960; going up gives 1440, a delay of 470.
    if (r - e > kQuantizeRoundUp || (r - e > 0 && c < a)) e += 1;
    double f = e * a - (b + c);
    return c + f < 0 ? c - f : c + f;
}

double fixed_ms(t_time *x) {
    // For samples the count is the source and t_ms is derived from it again at each read.
    if (x->t_unit == S("samples")) x->t_ms = itm_sampstoms(transport_of(x), x->t_samples);
    return x->t_ms;
}

void set_fixedclock(t_time *x, double ms) {
    if (x->t_fixedclock) setclock_fdelay(bound_setclock(x->t_setclockname), x->t_fixedclock, ms);
}

double limiter_interval(t_time *x, t_itm *itm) {
    // Uses the quantize value stored by the last time_schedule_limit, because time_tick runs from
    // a clock and receives none.
    return x->t_quantize ? time_calcquantize(x, itm, x->t_quantize) : x->t_ticks;
}

} // namespace

void time_initclass() {
    g_timeclass = class_new("time", nullptr, as_method(time_free),
                            static_cast<t_atom_long>(sizeof(t_time)), nullptr, 0);
    class_addmethod(g_timeclass, as_method(time_notify), "notify", ATOM_CCALL, 0);
    class_register(S("nobox"), g_timeclass);
    g_interfaceclass = class_new("itm_interface", nullptr, as_method(interface_free),
                                 static_cast<t_atom_long>(sizeof(itm_interface)), nullptr, 0);
    class_register(S("nobox"), g_interfaceclass);
}

itm_interface *time_interface(t_object *owner, bool make) {
    // One interface serves all of an owner's time values. With make false the lookup creates
    // nothing, so a null result means that the owner has no time values yet.
    t_object *found = nullptr;
    object_obex_lookup(owner, S("time"), &found);
    if (found || !make) return reinterpret_cast<itm_interface *>(found);
    auto *f = static_cast<itm_interface *>(object_alloc(g_interfaceclass));
    if (!f) return nullptr;
    f->f_values = new std::map<t_symbol *, t_time *>;
    // The interface holds its own reference, given back in interface_free or when
    // time_settransport replaces the transport.
    f->f_itm = itm_reference(itm_getfromarg(owner, S("")));
    object_obex_store(owner, S("time"), &f->f_ob);
    return f;
}

t_time *time_new(t_object *owner, t_symbol *attrname, method callback, t_atom_long flags) {
    if (!owner || !attrname || !g_timeclass) return nullptr;
    itm_interface *f = time_interface(owner, true);
    auto *x = f ? static_cast<t_time *>(object_alloc(g_timeclass)) : nullptr;
    if (!x) return nullptr;
    x->t_interface = f;
    (*f->f_values)[attrname] = x;
    // The scheduler is stored on the value before the clocks are made, because a limited value,
    // not its owner, is the object handed to clock_new.
    object_obex_storeflags(x, S("#S"), reinterpret_cast<t_object *>(scheduler_fromobject(owner)),
                           2);
    x->t_name = attrname;
    x->t_owner = owner;
    x->t_flags = flags;
    x->t_callback = callback;
    x->t_unit = (flags & TIME_FLAGS_TICKSONLY) ? S("ticks") : S("ms");
    x->t_eventlist = S("");
    x->t_setclockname = S("");
    if (flags & TIME_FLAGS_USECLOCK) {
        // A limited value receives its own clock calls in time_tick, which can then open the next
        // waiting period after calling the owner.
        bool limit = flags & TIME_FLAGS_LIMIT;
        t_object *target = limit ? &x->t_ob : owner;
        method task = limit ? as_method(time_tick) : callback;
        x->t_fixedclock = clock_new(target, task);
        x->t_event = itmclock_new(target, &x->t_ob, task, 0, flags & TIME_FLAGS_PERMANENT ? 1 : 0);
    }
    return x;
}

t_time *time_getnamed(t_object *owner, t_symbol *attrname) {
    itm_interface *f = owner ? time_interface(owner, false) : nullptr;
    if (!f) return nullptr;
    auto found = f->f_values->find(attrname);
    return found == f->f_values->end() ? nullptr : found->second;
}

t_itm *time_getitm(t_time *x) {
    return x ? transport_of(x) : nullptr;
}

// Everything is parsed into locals first, so a failed parse leaves the value, its unit and its
// flags untouched.
t_errcode time_parse(t_time *x, t_atom_long argc, t_atom *argv) {
    double ticks = 0, ms = 0;
    t_symbol *unit = nullptr;
    t_itm_bbu bbu{};
    char isbbu = 0;
    t_itm *itm = transport_of(x);
    if (itm_parse(itm, argc, argv, x->t_flags, &ticks, &ms, &unit, &bbu, &isbbu) != 0) {
        object_error(x->t_owner, "%s: not a time value; the value is unchanged", x->t_name->s_name);
        return VEK_ERR_GENERIC;
    }
    x->t_ticks = ticks;
    x->t_ms = ms;
    x->t_unit = unit;
    bool fixed = itm_isunitfixed(unit) != 0;
    // The fixed bit is derived from the unit at each parse; is_fixed relies on it to choose
    // between the scheduler clock and the transport event.
    x->t_flags = fixed ? x->t_flags | TIME_FLAGS_FIXED : x->t_flags & ~TIME_FLAGS_FIXED;
    if (unit == S("samples")) x->t_samples = itm_mstosamps(itm, ms);
    // This bit says that the ticks came from bars, beats and units. Those three fields are stored
    // only in that case, and time_recompute reads them only when the bit is set.
    x->t_flags = isbbu ? x->t_flags | TIME_FLAGS_BBUSOURCE : x->t_flags & ~TIME_FLAGS_BBUSOURCE;
    if (isbbu) {
        x->t_bars = bbu.b_bars;
        x->t_beats = bbu.b_beats;
        x->t_units = bbu.b_units;
    }
    return VEK_ERR_NONE;
}

t_errcode time_setvalue(t_time *x, t_symbol *s, t_atom_long argc, t_atom *argv) {
    if (!x || argc < 0 || (argc > 0 && !argv)) return VEK_ERR_GENERIC;
    std::vector<t_atom> atoms;
    // A selector other than "list" is itself part of the value, so it is put back in front of the
    // arguments. With 70 arguments, 63 are copied and the parser sees 64 atoms.
    if (s && s != S("list")) {
        if (argc >= kMaxSelectorAtoms) argc = kMaxSelectorAtoms - 1;
        atoms.resize(static_cast<size_t>(argc) + 1);
        atom_setsym(atoms.data(), s);
        for (t_atom_long i = 0; i < argc; ++i)
            atoms[static_cast<size_t>(i) + 1] = argv[i];
        argv = atoms.data();
        argc += 1;
    }
    t_errcode err = time_parse(x, argc, argv);
    if (err != VEK_ERR_NONE) return err;
    // A permanent value is armed again at once with its new time; others wait until the owner
    // schedules them.
    if (x->t_flags & TIME_FLAGS_PERMANENT) time_schedule(x, nullptr);
    time_updatelisten(x);
    return VEK_ERR_NONE;
}

double time_getms(t_time *x) {
    // Tempo-relative values are converted at each call and do not use the stored t_ms.
    if (is_fixed(x)) return fixed_ms(x);
    return itm_tickstoms(transport_of(x), x->t_ticks);
}

double time_getticks(t_time *x) {
    return x->t_ticks;
}

// The result is the flag bit itself, so test it for zero and do not compare it with 1.
t_atom_long time_isfixedunit(t_time *x) {
    return x->t_flags & TIME_FLAGS_FIXED;
}

// Without a quantize value the grid is 0 and the ticks come back unchanged; without a transport
// the position counts as 0.
double time_calcquantize(t_time *x, t_itm *itm, t_time *quantize) {
    double a = quantize ? quantize->t_ticks : 0;
    return quantized(x->t_ticks, a, itm ? itm_getticks(itm) : 0);
}

void time_schedule(t_time *x, t_time *quantize) {
    t_itm *itm = transport_of(x);
    if (is_fixed(x)) {
        // Fixed times ignore quantize, which is measured in transport ticks.
        set_fixedclock(x, fixed_ms(x));
        return;
    }
    if (!x->t_event || !itm) return;
    // A permanent position is an absolute place on the transport, so it is set as such and not
    // turned into a delay from now.
    if ((x->t_flags & TIME_FLAGS_PERMANENT) && (x->t_flags & TIME_FLAGS_POSITION)) {
        itmclock_set(x->t_event, itm, nullptr, x->t_ticks);
        return;
    }
    double delta = quantize ? time_calcquantize(x, itm, quantize) : x->t_ticks;
    t_atom_long quantum = quantize ? itm_trunclong(quantize->t_ticks) : 0;
    itmclock_delay(x->t_event, itm, nullptr, delta, quantum);
}

void time_now(t_time *x, t_time *quantize) {
    t_itm *itm = transport_of(x);
    if (is_fixed(x)) {
        set_fixedclock(x, 0);
        return;
    }
    if (!x->t_event || !itm) return;
    if ((x->t_flags & TIME_FLAGS_PERMANENT) && (x->t_flags & TIME_FLAGS_POSITION)) {
        itmclock_set(x->t_event, itm, nullptr, 0);
        return;
    }
    double a = quantize ? quantize->t_ticks : 0;
    t_atom_long quantum = itm_trunclong(a);
    // A wanted delay of 0 gives the distance to the next grid point: at position 100 with a grid
    // of 480 the wait is 380, and exactly on a multiple it is 0.
    itmclock_delay(x->t_event, itm, nullptr, quantized(0, a, itm_getticks(itm)), quantum);
}

void time_schedule_limit(t_time *x, t_time *quantize) {
    // One delayed call is enough: further requests during the wait are absorbed by it.
    if (x->t_pending) return;
    if (is_fixed(x)) {
        double now = clock_fgettime();
        // With an interval of 100 ms, a request at 1000 calls the owner at once and sets the next
        // allowed time to 1100. A request at 1030 then waits 70 ms.
        if (x->t_nextallowed <= now) {
            x->t_nextallowed = now + fixed_ms(x);
            call_back(x);
            x->t_pending = 0;
        } else {
            set_fixedclock(x, x->t_nextallowed - now);
            x->t_pending = 1;
        }
        return;
    }
    t_itm *itm = transport_of(x);
    if (!itm) return;
    double b = itm_getticks(itm);
    x->t_quantize = quantize;
    double interval = limiter_interval(x, itm);
    // A remaining wait longer than a whole interval means that the transport has moved back, so
    // the limiter starts afresh. With an interval of 480 and a next allowed time of 5280, a jump
    // to 0 would otherwise block calls for 5280 ticks.
    if (x->t_nextallowed - b > interval + kRoundingTicks) x->t_nextallowed = b;
    if (b >= x->t_nextallowed) {
        call_back(x);
        x->t_pending = 0;
        x->t_nextallowed = b + interval;
        return;
    }
    t_atom_long quantum = quantize ? itm_trunclong(quantize->t_ticks) : 0;
    if (x->t_event) itmclock_delay(x->t_event, itm, nullptr, x->t_nextallowed - b, quantum);
    x->t_pending = 1;
}

void time_tick(t_time *x) {
    char pending = x->t_pending;
    call_back(x);
    x->t_pending = 0;
    // Without a waiting request the tick was not armed by the limiter, so it opens no new period.
    // Otherwise the next period is measured from this delivery.
    if (!pending) return;
    t_itm *itm = transport_of(x);
    if (is_fixed(x))
        x->t_nextallowed = clock_fgettime() + fixed_ms(x);
    else if (itm)
        x->t_nextallowed = itm_getticks(itm) + limiter_interval(x, itm);
}

void time_stop(t_time *x) {
    // Both are stopped whatever the unit is now, since it may have changed after a clock was
    // armed.
    if (x->t_fixedclock) clock_unset(x->t_fixedclock);
    if (x->t_event) itmclock_unset(x->t_event);
}

void time_updatelisten(t_time *x) {
    if (x->t_listen)
        object_attr_setfloat(x->t_owner, x->t_listen, static_cast<t_atom_float>(time_getms(x)));
}

void time_listen(t_time *x, t_symbol *attrname, t_atom_long flags) {
    t_itm *itm = transport_of(x);
    if (!attrname || !itm) return;
    x->t_listen = attrname;
    if (!x->t_attached) {
        // The name is already stored here, but a fixed value is neither attached nor mirrored at
        // this point.
        if ((flags & TIME_FLAGS_LISTENTICKS) && is_fixed(x)) return;
        object_attach_byptr(x, itm);
        x->t_attached = 1;
    }
    time_updatelisten(x);
}

namespace {

// The stored position lies before the current one (bar, then beat, then units).
bool position_passed(t_time *x, t_itm *itm) {
    t_atom_long bar = 0, beat = 0;
    double units = 0;
    itm_tickstobarbeatunits(itm, itm_getticks(itm), &bar, &beat, &units, 1);
    // The first field that differs decides, so bar 2 beat 4 comes before bar 3 beat 1. An equal
    // position has not passed.
    if (x->t_bars != bar) return x->t_bars < bar;
    if (x->t_beats != beat) return x->t_beats < beat;
    return static_cast<double>(x->t_units) < units;
}

bool owner_allows(t_time *x) {
    if (!(x->t_flags & TIME_FLAGS_CHECKSCHEDULE)) return true;
    // An owner without a "canschedule" method is taken to agree; asking first keeps a missing
    // method from being read as a refusal.
    if (!zgetfn(x->t_owner, S("canschedule"))) return true;
    return object_method(x->t_owner, S("canschedule"), x->t_name) != nullptr;
}

} // namespace

void time_recompute(t_time *x) {
    t_itm *itm = transport_of(x);
    if (!itm || !(x->t_flags & TIME_FLAGS_BBUSOURCE)) return;
    // A position already behind the transport keeps its old ticks and is not armed again.
    if ((x->t_flags & TIME_FLAGS_POSITION) && position_passed(x, itm)) return;
    // A length of one bar is four beats in 4/4 but three in 3/4, so the ticks are rebuilt from the
    // stored fields.
    itm_barbeatunitstoticks(itm, x->t_bars, x->t_beats, static_cast<double>(x->t_units),
                            &x->t_ticks, static_cast<char>(x->t_flags & TIME_FLAGS_POSITION));
    x->t_ms = itm_tickstoms(itm, x->t_ticks);
    time_updatelisten(x); // a mirror in ms follows tempo-relative values too
    if (!is_fixed(x) && (x->t_flags & TIME_FLAGS_PERMANENT) && owner_allows(x))
        time_schedule(x, nullptr);
}

void time_getphase(t_time *x, double *phase, double *slope, double *ticks) {
    // Fixed values have no phase on the transport: phase is set to 0, while slope and ticks are
    // left as the caller had them.
    if (is_fixed(x)) {
        if (phase) *phase = 0;
        return;
    }
    t_itm *itm = transport_of(x);
    double p = itm ? itm_getticks(itm) : 0;
    if (ticks) *ticks = p;
    // A period of 480 ticks at position 1200 leaves 240, a phase of 0.5. A zero period would
    // divide by zero and gives 0.
    if (phase) *phase = x->t_ticks == 0 ? 0 : std::fmod(p, x->t_ticks) / x->t_ticks;
    if (!slope) return;
    *slope = 0;
    if (!itm || itm_getstate(itm) == 0 || x->t_ticks == 0) return;
    double sr = itm_samplerate(itm);
    // Slope is the phase gained per sample: a period of 500 ms at 44100 Hz is 22050 samples, hence
    // 1/22050. A period shorter than one sample truncates to 0 and keeps the slope at 0.
    double samples = itm_tickstoms(itm, x->t_ticks) * (sr <= 0 ? kItmDefaultSampleRate : sr) / 1000;
    t_atom_long n = itm_trunclong(samples);
    if (n != 0) *slope = 1.0 / static_cast<double>(n);
}

void time_setclock(t_time *x, t_symbol *setclockname) {
    t_setclock *old = bound_setclock(x->t_setclockname);
    double remaining = -1;
    // The time left is read on the old clock before the name changes: due at 1500 with the clock
    // at 1200, the remaining 300 ms carry over. A negative value means that there is nothing to
    // restart.
    if (x->t_fixedclock && x->t_fixedclock->c_list)
        remaining = x->t_fixedclock->c_nominal - setclock_fgettime(old);
    if (old && x->t_fixedclock) setclock_unset(old, x->t_fixedclock);
    x->t_setclockname = setclockname ? setclockname : S("");
    if (remaining < 0 || !x->t_fixedclock) return;
    if (t_setclock *now = bound_setclock(x->t_setclockname))
        setclock_delay(now, x->t_fixedclock, itm_trunclong(remaining));
    else
        clock_fdelay(x->t_fixedclock, remaining);
}

void time_enable_attributes(t_time *x) {
    // Quantize and transport have no bearing on a fixed time, so both attributes are disabled
    // while one is set.
    t_atom_long fixed = is_fixed(x) ? 1 : 0;
    object_attr_setdisabled(x->t_owner, S("quantize"), fixed);
    object_attr_setdisabled(x->t_owner, S("transport"), fixed);
}

void time_settransport(t_object *owner, t_symbol *name) {
    itm_interface *f = time_interface(owner, false);
    if (!f) return;
    // The new transport is referenced before the comparison; if it is the one already in use, the
    // extra reference is given back.
    t_itm *t = itm_reference(itm_getfromarg(owner, name));
    if (t == f->f_itm) {
        itm_dereference(t);
        return;
    }
    t_itm *old = f->f_itm;
    // The pointers are copied out because the owner's "reschedule" method runs inside the loop and
    // could change the map.
    std::vector<t_time *> values;
    for (auto &entry : *f->f_values)
        values.push_back(entry.second);
    for (t_time *v : values) {
        if (v->t_attached) { // listeners follow the new transport's tempo and signature
            object_detach_byptr(v, old);
            object_attach_byptr(v, t);
        }
        if (!v->t_event) continue;
        // The event leaves the old transport before f_itm changes, and f_itm changes before
        // "reschedule", so that scheduling from there finds the new one.
        itmclock_unset(v->t_event);
        f->f_itm = t;
        object_method(owner, S("reschedule"), v);
    }
    // Also needed when no value has an event. The old transport is released last, as the loop
    // still detaches from it.
    f->f_itm = t;
    itm_dereference(old);
}
