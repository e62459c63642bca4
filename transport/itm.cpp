// itm: transports, tempo-based clocks that count ticks on one scheduler; their registry by name,
// lifetime, tempo, pause and resume, clock-source switching, attributes and notifications.
#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

#include "runtime/host/nativecall.h"
#include "runtime/host/object.h"
#include "transport/itm_internal.h"
#include "transport/transport_init.h"
#include "vek_atom.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_post.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// Keeps musical time: a transport ties a position in ticks to a scheduler time and converts
// between them at a rate set by its tempo and the global resolution. itm_getnamed finds a
// transport by name and scheduler or has itm_new build one; transports of one name share a list in
// the registry. A clock source supplies position and tempo, and a source other than the internal
// one is attached so that its notices reach itm_notify, which starts, stops, seeks or changes
// tempo. itm_initclass must run first, since itm_new gives null until the class exists.
constexpr double kDefaultResolution = 480.0;
constexpr t_atom_long kEventsPerTick = 300;
constexpr t_atom_long kDefaultSignature = 4;

t_class *g_itmclass = nullptr;
t_itm *g_global = nullptr;
double g_resolution = kDefaultResolution;
// Guards the name map and the same-name lists its transports share.
std::recursive_mutex g_registrylock;
std::map<t_symbol *, t_itm *> g_byname; // the first transport made with each name

t_symbol *S(const char *s) {
    return gensym(s);
}

t_symbol *internal_name() {
    return S("internal");
}

t_scheduler *main_scheduler() {
    return scheduler_fromobject(nullptr);
}

void itm_free(t_itm *x);

// The first transport of a name creates the shared list and becomes the map's entry; later ones
// borrow the list through that entry and join its end.
void file_byname(t_itm *x) {
    std::lock_guard<std::recursive_mutex> guard(g_registrylock);
    auto found = g_byname.find(x->i_name);
    if (found == g_byname.end()) {
        g_byname[x->i_name] = x;
        x->i_samename = new ItmSameName;
    } else {
        x->i_samename = found->second->i_samename;
    }
    x->i_samename->push_back(x);
}

// When the map's entry leaves, the oldest remaining transport of that name takes its place, so
// lookups by name go on working. The last one out deletes the shared list.
void unfile_byname(t_itm *x) {
    std::lock_guard<std::recursive_mutex> guard(g_registrylock);
    ItmSameName *same = x->i_samename;
    same->erase(std::remove(same->begin(), same->end(), x), same->end());
    auto found = g_byname.find(x->i_name);
    if (found != g_byname.end() && found->second == x) {
        if (same->empty())
            g_byname.erase(found);
        else
            found->second = same->front();
    }
    if (same->empty()) delete same;
}

void init_fields(t_itm *x, t_symbol *name, t_scheduler *s) {
    x->i_name = name;
    x->i_regular = new ItmEventList;
    x->i_permanent = new ItmEventList;
    x->i_eventlists = new std::map<t_symbol *, ItmEventList *>;
    x->i_scheduler = s;
    x->i_eventspertick = kEventsPerTick;
    x->i_tempo = kItmDefaultTempo;
    x->i_lasttempo = kItmDefaultTempo;
    x->i_numerator = kDefaultSignature;
    x->i_denominator = kDefaultSignature;
    x->i_anchorbar = 1;
    x->i_anchorbeat = 1;
    x->i_lastpermpoke = -1;
    x->i_regclock = clock_new_withscheduler(x, as_method(itm_regulartick), s);
    x->i_permclock = clock_new_withscheduler(x, as_method(itm_permtick), s);
}

// Leaves the registry first, so that a lookup by name cannot return a transport whose parts are
// already freed. The clocks carry x as their argument and must go before it does.
void itm_free(t_itm *x) {
    unfile_byname(x);
    if (!itm_isinternal(x)) object_detach_byptr(x, x->i_source);
    object_free(x->i_regclock);
    object_free(x->i_permclock);
    itm_freelists(x);
    delete x->i_host;
}

void *itm_sr_get(t_itm *x, void *, t_atom_long *ac, t_atom **av) {
    return itm_attrfloat(itm_samplerate(x), ac, av);
}

// The -1 reports failure to whoever tries to set one of the attributes that can only be read.
void *itm_readonly_set(t_itm *, void *, t_atom_long, t_atom *) {
    return reinterpret_cast<void *>(t_ptr_int{-1});
}

void *itm_tempo_get(t_itm *x, void *, t_atom_long *ac, t_atom **av) {
    return itm_attrfloat(itm_sourcetempo(x), ac, av);
}

// Compares with the last tempo applied, not with i_tempo, which follows only while the source is
// internal. A tempo of zero or less is refused before anything changes.
t_errcode settempo(t_itm *x, double t) {
    if (t <= 0) {
        object_error(&x->i_ob, "cannot set master clock tempo negative or zero");
        return VEK_ERR_GENERIC;
    }
    if (t == x->i_lasttempo) return VEK_ERR_NONE;
    if (itm_isinternal(x)) x->i_tempo = t;
    // Moves the reference point to now before the rate changes; otherwise itm_tickstoschedtime
    // would apply the new rate to the stretch already played at the old one.
    itm_sync(x);
    itm_setrates(x);
    if (itm_getstate(x) != 0) itm_pokeall(x);
    x->i_lasttempo = t;
    return VEK_ERR_NONE;
}

// Goes to settempo directly, so the "attr_modified" notice that itm_settempo sends is not sent
// from here.
void *itm_tempo_set(t_itm *x, void *, t_atom_long ac, t_atom *av) {
    if (ac < 1 || !av) return reinterpret_cast<void *>(t_ptr_int{VEK_ERR_GENERIC});
    return reinterpret_cast<void *>(t_ptr_int{settempo(x, atom_getfloat(av))});
}

void *itm_clocksource_get(t_itm *x, void *, t_atom_long *ac, t_atom **av) {
    return itm_attrsym(x->i_sourcename, ac, av);
}

// A missing or non-symbol argument becomes the empty name, which itm_setclocksource takes as the
// internal source.
void *itm_clocksource_set(t_itm *x, void *, t_atom_long ac, t_atom *av) {
    t_symbol *name = ac > 0 && av && atom_gettype(av) == ATOM_SYM ? atom_getsym(av) : S("");
    return reinterpret_cast<void *>(t_ptr_int{itm_setclocksource(x, name)});
}

void *itm_externalsync_get(t_itm *x, void *, t_atom_long *ac, t_atom **av) {
    char alloc = 0;
    if (atom_alloc(ac, av, &alloc) == 0) atom_setlong(*av, itm_isinternal(x) ? 0 : 1);
    return nullptr;
}

// Both directions first pin the current position to the current time. A stop then only clears the
// running flag and unsets the regular clock, leaving that pinned position behind.
void notify_start(t_itm *x, bool start) {
    double p = itm_getticks(x);
    x->i_refticks = p;
    x->i_reftime = clock_fgettime();
    if (!start) {
        x->i_running = 0;
        itm_stopregular(x);
        return;
    }
    itm_setrates(x);
    x->i_running = 1;
    // Asks the source itself, since itm_getticks may answer with the position being dispatched.
    // Old and new position are equal, so the seek makes no jump.
    double q = itm_sourceticks(x);
    itm_seek(x, q, q, 0);
}

void *itm_notify(t_itm *x, t_symbol *, t_symbol *msg, void *, void *data) {
    // Notices are taken on the transport's own scheduler or where no scheduler is current; those
    // raised under another scheduler are ignored.
    t_scheduler *current = scheduler_get();
    if (current && current != x->i_scheduler) return nullptr;
    if (msg == S("updatestate")) {
        // Here data is only a flag, non-null for start and null for stop; the other messages read
        // through it and are skipped when it is null.
        notify_start(x, data != nullptr);
    } else if (msg == S("tempo") && data) {
        itm_settempo(x, *static_cast<double *>(data));
    } else if (msg == S("seek") && data) {
        auto *d = static_cast<t_itm_seekdata *>(data);
        itm_seek(x, d->s_old, d->s_new, 0);
    } else if (msg == S("timesigchanged") && data) {
        auto *d = static_cast<t_itm_timesigdata *>(data);
        itm_settimesignature_at(x, d->t_numerator, d->t_denominator, d->t_anchorticks,
                                d->t_anchorbar);
    }
    return nullptr;
}

void add_attributes(t_class *c) {
    t_symbol *f64 = S("float64");
    class_addattr(c,
                  attribute_new("sr", f64, 0, as_method(itm_sr_get), as_method(itm_readonly_set)));
    class_addattr(
        c, attribute_new("tempo", f64, 0, as_method(itm_tempo_get), as_method(itm_tempo_set)));
    class_addattr(c, attribute_new("clocksource", S("symbol"), 0, as_method(itm_clocksource_get),
                                   as_method(itm_clocksource_set)));
    class_addattr(c, attr_offset_new("resetbarcount", S("char"), 0, nullptr, nullptr,
                                     offsetof(t_itm, i_resetbarcount)));
    class_addattr(c, attribute_new("externalsync", S("char"), 0, as_method(itm_externalsync_get),
                                   as_method(itm_readonly_set)));
}

void register_class() {
    // The class has no constructor of its own, so transports come from itm_new, which also sets up
    // their fields, clocks and registry entry.
    g_itmclass = class_new("itm", nullptr, as_method(itm_free),
                           static_cast<t_atom_long>(sizeof(t_itm)), nullptr, 0);
    class_addmethod(g_itmclass, as_method(itm_notify), "notify", ATOM_CCALL, 0);
    add_attributes(g_itmclass);
    class_register(S("nobox"), g_itmclass);
}

} // namespace

void itm_initclass() {
    static std::once_flag once;
    std::call_once(once, [] {
        register_class();
        // The clock sources are set up before the global transport is made below, because itm_new
        // looks its source up by name.
        itm_clocksource_initclass();
        itmclock_initclass();
        time_initclass();
        g_resolution = kDefaultResolution;
        g_global = itm_new(internal_name(), nullptr, nullptr);
        // Two references are taken, so one unmatched itm_dereference does not free the global
        // transport.
        itm_reference(itm_reference(g_global));
        S("##plugsync_host##")->s_thing = reinterpret_cast<t_object *>(g_global->i_host);
        itm_notevalues_init();
    });
}

// Makes a new transport even when the name is already in use; itm_getnamed is the call that reuses
// one. No reference is taken for the caller.
t_itm *itm_new(t_symbol *name, t_scheduler *scheduler, t_symbol *clocksourcename) {
    if (!g_itmclass || !name) return nullptr;
    auto *x = static_cast<t_itm *>(object_alloc(g_itmclass));
    if (!x) return nullptr;
    t_scheduler *s = scheduler ? scheduler : main_scheduler();
    init_fields(x, name, s);
    object_obex_storeflags(x, S("#S"), reinterpret_cast<t_object *>(s), 2);
    x->i_source = itm_clocksource_getnamed(clocksourcename ? clocksourcename : internal_name(), 1);
    x->i_sourcename = x->i_source->c_name;
    // Needs the source to be in place, since the rates are worked out from the source's tempo.
    itm_setrates(x);
    x->i_host = itm_hostnew(x);
    file_byname(x);
    object_register(S("nobox"), symbol_unique(), x);
    if (!itm_isinternal(x)) object_attach_byptr(x, x->i_source);
    return x;
}

void *itm_attrfloat(double v, t_atom_long *ac, t_atom **av) {
    char alloc = 0;
    if (atom_alloc(ac, av, &alloc) == 0) atom_setfloat(*av, v);
    return nullptr;
}

void *itm_attrsym(t_symbol *s, t_atom_long *ac, t_atom **av) {
    char alloc = 0;
    if (atom_alloc(ac, av, &alloc) == 0) atom_setsym(*av, s);
    return nullptr;
}

void itm_names(const std::vector<t_symbol *> &names, t_atom_long *count, t_symbol ***out) {
    // The extra slot keeps the request above zero bytes for an empty list; it is not filled or
    // counted, so three names ask for four slots and report 3. A failed allocation reports 0.
    size_t bytes = sizeof(t_symbol *) * (names.size() + 1);
    *out = static_cast<t_symbol **>(sysmem_newptr(static_cast<t_ptr_size>(bytes)));
    *count = *out ? static_cast<t_atom_long>(names.size()) : 0;
    for (size_t i = 0; *out && i < names.size(); ++i)
        (*out)[i] = names[i];
}

t_itm *itm_getglobal() {
    return g_global;
}

t_itm *itm_getnamed(t_symbol *name, t_scheduler *scheduler, t_symbol *clocksourcename,
                    t_atom_long create) {
    t_scheduler *s = scheduler ? scheduler : main_scheduler();
    // Null, the empty name and "<default>" all mean the internal transport.
    if (!name || name == S("") || name == S("<default>")) name = internal_name();
    {
        std::lock_guard<std::recursive_mutex> guard(g_registrylock);
        auto found = g_byname.find(name);
        if (found != g_byname.end()) {
            // A name alone is not enough: the transport must also run on the wanted scheduler, so
            // the others of that name are searched when the map's entry runs on a different one.
            // The clock source name matters only when a transport is created.
            if (found->second->i_scheduler == s) return found->second;
            for (t_itm *same : *found->second->i_samename)
                if (same->i_scheduler == s) return same;
        }
    }
    return create ? itm_new(name, s, clocksourcename) : nullptr;
}

namespace {

// An object's own scheduler counts only inside a hosted patcher (a plug interface whose
// "plugcontext" is 1 behind the scheduler's owner).
t_scheduler *hosted_scheduler(t_object *o) {
    t_scheduler *s = scheduler_fromobject(o);
    if (!s || !object_valid(s->s_owner)) return nullptr;
    t_object *iface = nullptr;
    object_obex_lookup(s->s_owner, S("##pluginterface##"), &iface);
    if (!iface || object_attr_getlong(iface, S("plugcontext")) != 1) return nullptr;
    return s;
}

t_symbol *default_sourcename(t_object *o) {
    t_object *patcher = nullptr;
    if (!object_valid(o)) return nullptr;
    object_obex_lookup(o, S("#P"), &patcher);
    if (!patcher) return nullptr;
    t_object *name = nullptr;
    object_obex_lookup(patcher, S("##defaultclocksourcename##"), &name);
    // The slot holds a symbol stored as an object pointer, hence the cast back.
    return reinterpret_cast<t_symbol *>(name);
}

} // namespace

t_itm *itm_getfromarg(t_object *o, t_symbol *name) {
    t_scheduler *s = hosted_scheduler(o);
    if (!s) s = main_scheduler();
    t_symbol *source = default_sourcename(o);
    t_itm *x = itm_getnamed(name, s, source, 1);
    // A patcher with a default clock source redirects a request for the internal transport to the
    // one named after that source; an explicitly named transport is left alone.
    if (source && x && x->i_name == internal_name()) return itm_getnamed(source, s, source, 1);
    return x;
}

t_itm *itm_reference(t_itm *x) {
    if (x) ++x->i_refcount;
    return x;
}

void itm_dereference(t_itm *x) {
    // Only the step from 1 to 0 frees the transport, so further calls must not follow the one that
    // matches the last itm_reference.
    if (x && x->i_refcount-- == 1) object_free(x);
}

t_symbol *itm_getname(t_itm *x) {
    return x ? x->i_name : nullptr;
}

// While events are dispatched, callers see the position being dispatched rather than the source's
// moving one. Zero means no dispatch position, so a dispatch at tick 0 asks the source.
double itm_getticks(t_itm *x) {
    return x->i_dispatchticks != 0 ? x->i_dispatchticks : itm_sourceticks(x);
}

double itm_gettime() {
    return clock_fgettime();
}

void itm_sync(t_itm *x) {
    x->i_refticks = itm_getticks(x);
    x->i_reftime = clock_fgettime();
}

// At a resolution of 480 and a tempo of 120 this gives 480 * 120 / 60000 = 0.96 ticks per
// millisecond and about 1.0417 milliseconds per tick.
void itm_setrates(t_itm *x) {
    double tempo = itm_sourcetempo(x);
    x->i_tickspermsec = g_resolution * tempo / 60000.0;
    x->i_msecpertick = 60000.0 / (g_resolution * tempo);
}

// With an internal source, reference 960 ticks at 5000 ms and about 1.0417 ms per tick, tick 1440
// falls at 5500 ms. An external source is measured from its present position and the present time
// instead of the stored reference.
double itm_tickstoschedtime(t_itm *x, double ticks) {
    if (itm_isinternal(x)) return (ticks - x->i_refticks) * x->i_msecpertick + x->i_reftime;
    return (ticks - itm_getticks(x)) * x->i_msecpertick + clock_fgettime();
}

void itm_stopregular(t_itm *x) {
    clock_unset(x->i_regclock);
}

// Only the internal source can be paused from here. The position is pinned by itm_sync before the
// running flag drops.
void itm_pause(t_itm *x) {
    if (!itm_isinternal(x)) return;
    itm_sync(x);
    x->i_running = 0;
    itm_stopregular(x);
}

void itm_resume(t_itm *x) {
    if (!itm_isinternal(x)) return;
    // Stamps the reference with the present time, so the time spent paused does not lie between it
    // and the next events.
    itm_sync(x);
    x->i_running = 1;
    double p = itm_getticks(x);
    itm_seek(x, p, p, 1);
}

t_errcode itm_settempo(t_itm *x, double tempo) {
    double before = x->i_lasttempo;
    t_errcode err = settempo(x, tempo);
    // Listeners hear only of a real change: a refused tempo, or one equal to the last applied,
    // leaves i_lasttempo as it was.
    if (err == VEK_ERR_NONE && before != x->i_lasttempo)
        object_notify(x, S("attr_modified"), object_attr_get(&x->i_ob, S("tempo")));
    return err;
}

// Transports store their rates, so existing ones use the new resolution only after itm_setrates
// runs on them again. A value set before itm_initclass is replaced by the default there.
void itm_setresolution(double ticksperquarter) {
    g_resolution = ticksperquarter;
}

double itm_getresolution() {
    return g_resolution;
}

t_errcode itm_setclocksource(t_itm *x, t_symbol *name) {
    bool isdefault = !name || name == S("") || name == S("default");
    t_itm_clocksource *source = isdefault ? itm_clocksource_getnamed(internal_name(), 1)
                                          : itm_clocksource_getnamed(name, 1);
    // Without a source, or with the one already in use, nothing is touched and no seek takes
    // place.
    if (!source || source == x->i_source) return VEK_ERR_NONE;
    // Read before the source is swapped, because it is the old position for the seek below; the
    // new source may stand somewhere else entirely.
    double p = itm_getticks(x);
    // The detach must see the old source and the attach below the new one, so each stands on its
    // own side of the assignment.
    if (!itm_isinternal(x)) object_detach_byptr(x, x->i_source);
    x->i_source = source;
    x->i_sourcename = source->c_name;
    if (!itm_isinternal(x)) object_attach_byptr(x, source);
    itm_settempo(x, itm_sourcetempo(x));
    itm_seek(x, p, itm_sourceticks(x), 0);
    // itm_settempo returns early when the new source's tempo equals the last one applied, so the
    // rates are set here in either case.
    itm_setrates(x);
    return VEK_ERR_NONE;
}
