// itm clock sources: the records of functions transports read their position, state, tempo,
// signature and sample rate from, filed by name for the process; "internal" is the transports'
// own clock.
#include <map>
#include <mutex>
#include <vector>

#include "runtime/host/nativecall.h"
#include "transport/itm_internal.h"
#include "vek_class.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_symbol.h"

namespace {

constexpr double kNamedSourceTempo = 127.0; // what a record made by name answers until filled

t_class *g_sourceclass = nullptr;
std::mutex g_sourcelock;
// Symbols are unique per text, so comparing them by pointer finds the same record for the same
// name. Entries are not erased here, so a record handed out stays usable after the lock is
// released.
std::map<t_symbol *, t_itm_clocksource *> g_sources; // never freed

void named_getticks(t_itm_clocksource *, t_itm *, double *out) {
    *out = 0;
}

t_atom_long named_getstate(t_itm_clocksource *, t_itm *) {
    return 0;
}

void named_gettempo(t_itm_clocksource *, t_itm *, double *out) {
    *out = kNamedSourceTempo;
}

void any_gettimesignature(t_itm_clocksource *, t_itm *, t_atom_long *n, t_atom_long *d) {
    *n = 4;
    *d = 4;
}

// A stopped transport stands at i_refticks. While an event runs, its own time is the answer, so a
// task reads the tick it was due at and not the scheduler's lateness. Otherwise the position is
// extrapolated from the last synchronisation: with i_reftime 1000, i_refticks 480, 0.96 ticks per
// ms and the clock at 1500, it is 500 * 0.96 + 480 = 960.
void internal_getticks(t_itm_clocksource *, t_itm *x, double *out) {
    if (!x->i_running) {
        *out = x->i_refticks;
        return;
    }
    *out = x->i_dispatchticks != 0
               ? x->i_dispatchticks
               : (clock_fgettime() - x->i_reftime) * x->i_tickspermsec + x->i_refticks;
}

t_atom_long internal_getstate(t_itm_clocksource *, t_itm *x) {
    return x->i_running;
}

void internal_gettempo(t_itm_clocksource *, t_itm *x, double *out) {
    *out = x->i_tempo;
}

void internal_gettimesignature(t_itm_clocksource *, t_itm *x, t_atom_long *n, t_atom_long *d) {
    *n = x->i_numerator;
    *d = x->i_denominator;
}

// The signal-processing engine is the object bound to "dsp"; without it the rate stays 0.
void internal_getsamplerate(t_itm_clocksource *, t_itm *, double *out) {
    // Looked up on each call, so an engine bound later is picked up; zgetfn keeps getsr from being
    // sent to an object without that method.
    t_object *dsp = gensym("dsp")->s_thing;
    if (dsp && zgetfn(dsp, gensym("getsr"))) object_method(dsp, gensym("getsr"), out);
}

t_itm_clocksource *source_new(t_symbol *name) {
    auto *c = static_cast<t_itm_clocksource *>(object_alloc(g_sourceclass));
    if (!c) return nullptr;
    c->c_getticks = named_getticks;
    c->c_getstate = named_getstate;
    c->c_name = name;
    c->c_gettempo = named_gettempo;
    c->c_gettimesignature = any_gettimesignature;
    object_register(gensym("nobox"), symbol_unique(), c);
    return c;
}

} // namespace

// The class has to be made first, since itm_clocksource_getnamed answers null while g_sourceclass
// is null. The record starts with the by-name answers and is then given functions that read the
// transport's own fields.
void itm_clocksource_initclass() {
    g_sourceclass = class_new("itm_clocksource", nullptr, nullptr,
                              static_cast<t_atom_long>(sizeof(t_itm_clocksource)), nullptr, 0);
    class_register(gensym("nobox"), g_sourceclass);
    t_itm_clocksource *c = itm_clocksource_getnamed(gensym("internal"), 1);
    c->c_getticks = internal_getticks;
    c->c_getstate = internal_getstate;
    c->c_gettempo = internal_gettempo;
    c->c_gettimesignature = internal_gettimesignature;
    c->c_getsamplerate = internal_getsamplerate;
}

t_itm_clocksource *itm_clocksource_getnamed(t_symbol *name, t_atom_long create) {
    if (!name || !g_sourceclass) return nullptr;
    // Search and insertion share one lock, so two threads asking for the same new name get one
    // record.
    std::lock_guard<std::mutex> guard(g_sourcelock);
    auto found = g_sources.find(name);
    if (found != g_sources.end()) return found->second;
    if (!create) return nullptr;
    t_itm_clocksource *c = source_new(name);
    if (c) g_sources[name] = c;
    return c;
}

void itm_getclocksources(t_atom_long *count, t_symbol ***names) {
    std::vector<t_symbol *> all;
    {
        std::lock_guard<std::mutex> guard(g_sourcelock);
        for (const auto &entry : g_sources)
            all.push_back(entry.first);
    }
    itm_names(all, count, names);
}

// Told by function, not by name: a source is internal as long as its position comes from
// internal_getticks.
bool itm_isinternal(t_itm *x) {
    return x->i_source && x->i_source->c_getticks == internal_getticks;
}

double itm_sourceticks(t_itm *x) {
    double t = 0;
    if (x->i_source && x->i_source->c_getticks) x->i_source->c_getticks(x->i_source, x, &t);
    return t;
}

double itm_sourcetempo(t_itm *x) {
    double t = 0;
    if (x->i_source && x->i_source->c_gettempo) x->i_source->c_gettempo(x->i_source, x, &t);
    return t <= 0 ? kItmDefaultTempo : t;
}

// A null transport is accepted here, so times can be converted to and from samples without one.
double itm_samplerate(t_itm *x) {
    double sr = 0;
    if (x && x->i_source && x->i_source->c_getsamplerate)
        x->i_source->c_getsamplerate(x->i_source, x, &sr);
    return sr <= 0 ? kItmDefaultSampleRate : sr;
}

t_atom_long itm_getstate(t_itm *x) {
    return x->i_source && x->i_source->c_getstate ? x->i_source->c_getstate(x->i_source, x) : 0;
}

// The transport's own signature is written first, so it stands when there is no source or the
// source has no function for it.
void itm_gettimesignature(t_itm *x, t_atom_long *numerator, t_atom_long *denominator) {
    *numerator = x->i_numerator;
    *denominator = x->i_denominator;
    if (x->i_source && x->i_source->c_gettimesignature)
        x->i_source->c_gettimesignature(x->i_source, x, numerator, denominator);
}
