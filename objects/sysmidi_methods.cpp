// sysmidi_methods.cpp: the messages of the MIDI layer: port settings by index or name, dynamic
// port creation and deletion through a driver, messages forwarded to drivers, port
// descriptions, and the removal of deleted ports.

#include "objects/sysmidi_internal.h"
#include "runtime/host/narrow.h"
#include "runtime/host/nativecall.h"
#include "runtime/host/object.h"
#include "runtime/host/text.h"
#include "vek_atom.h"
#include "vek_class.h"
#include "vek_loading.h"
#include "vek_object.h"
#include "vek_post.h"
#include "vek_qelem.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// Handles the messages sent to the MIDI layer, from port settings to creating and deleting ports.
// sysmidi_addmethods ties the message names to the functions here. Abbreviation, offset and enable
// messages find a port by index or name and pass it to a shared setter; while the driver list is
// empty they change nothing. Creating and deleting is the driver's work: the layer checks the
// request and calls the driver, and after a successful deletion it marks the port and lets
// sysmidi_deletemarked remove it.
bool has_drivers(t_sysmidi *x) {
    return linklist_getsize(x->drivers) != 0;
}

// Only "innum" means input; any other symbol, "outnum" included, selects the output list.
short direction_of(t_symbol *which) {
    return which == gensym("innum") ? 1 : 0;
}

// The index counts from 0, and a negative one gives null. Callers hand the result to a setter that
// accepts null.
t_midiport *port_at(t_sysmidi *x, t_symbol *which, t_atom_long index) {
    if (!has_drivers(x)) return nullptr;
    return sysmidi_indextoport(index, direction_of(which));
}

t_midiport *port_named(t_sysmidi *x, t_symbol *which, t_symbol *name) {
    if (!has_drivers(x)) return nullptr;
    return sysmidi_nametoport(x, name, direction_of(which));
}

void set_enabled(t_midiport *p, t_atom_long enable) {
    sysmidi_setportenable(p, enable);
}

// Numbers each direction separately and overwrites earlier settings: the first port gets
// abbreviation 1 and offset 0, the third gets 3 and 32. An input and an output port at the same
// position therefore end up with the same values.
void m_autosetup(t_sysmidi *x) {
    for (short input : {short{1}, short{0}}) {
        t_linklist *l = sysmidi_portsof(x, input);
        for (t_atom_long i = 0, n = linklist_getsize(l); i < n; ++i) {
            auto *p = static_cast<t_midiport *>(linklist_getindex(l, i));
            p->m_abbrev = narrow_clamped<short>(i + 1);
            p->m_channeloffset = narrow_clamped<short>(16 * i);
        }
    }
    sysmidi_setupchanged();
}

void m_revert(t_sysmidi *) {
    post("sysmidi: revert");
}

void m_systemsetup(t_sysmidi *x) {
    if (has_drivers(x)) linklist_methodall(x->drivers, gensym("setupdialog"));
}

void m_pclose(t_sysmidi *x) {
    // The reference makes the loop clear the layer's own array and not copies of its elements.
    for (t_atom_long &w : x->dialogstate)
        w = 0;
}

void m_open(t_sysmidi *x) {
    // Showing the window is handed to defer_low and not done inside the message. The plus sign
    // turns the lambda, which captures nothing, into a plain function pointer before as_method
    // gets it.
    defer_low(x, as_method(+[](t_sysmidi *) { sysmidi_showsetup(); }), nullptr, 0, nullptr);
}

// Letters run from a to z; offsets are whole ports of 16 channels that a 16-bit channel reaches.
constexpr t_atom_long kLetters = 26;
// This is 2047 * 16, so the last channel of the highest port, 32752 + 15 = 32767, still fits a
// signed 16-bit value.
constexpr t_atom_long kMaxOffset = 32752;

// Takes 0 to 26, where 0 removes the letter. A value outside that is reported under the message
// name in s and the old one stays. A null port is ignored without an error, so a failed lookup can
// be passed straight in.
void set_abbrev(t_midiport *p, t_symbol *s, t_atom_long value) {
    if (!p) return;
    if (value < 0 || value > kLetters) {
        error("sysmidi: %s: bad abbreviation %ld", s->s_name, static_cast<long>(value));
        return;
    }
    p->m_abbrev = narrow_clamped<short>(value);
}

void set_offset(t_midiport *p, t_symbol *s, t_atom_long value) {
    if (!p) return;
    // An offset has to begin a block of 16 channels: 32 passes, while 40 is refused because 40 %
    // 16 is 8.
    if (value < 0 || value > kMaxOffset || value % 16 != 0) {
        error("sysmidi: %s: bad channel offset %ld", s->s_name, static_cast<long>(value));
        return;
    }
    p->m_channeloffset = narrow_clamped<short>(value);
}

void m_abbrev(t_sysmidi *x, t_symbol *which, t_atom_long index, t_atom_long value) {
    set_abbrev(port_at(x, which, index), gensym("abbrev"), value);
}

void m_offset(t_sysmidi *x, t_symbol *which, t_atom_long index, t_atom_long value) {
    set_offset(port_at(x, which, index), gensym("offset"), value);
}

void m_portabbrev(t_sysmidi *x, t_symbol *which, t_symbol *name, t_atom_long value) {
    set_abbrev(port_named(x, which, name), gensym("portabbrev"), value);
}

void m_portoffset(t_sysmidi *x, t_symbol *which, t_symbol *name, t_atom_long value) {
    set_offset(port_named(x, which, name), gensym("portoffset"), value);
}

// The last argument runs opposite to the input flag used elsewhere: 0 picks the input list,
// anything else the output list. The preference files are written to match.
void m_portenable(t_sysmidi *x, t_symbol *name, t_atom_long enable, t_atom_long output) {
    if (!has_drivers(x)) return;
    set_enabled(sysmidi_nametoport(x, name, output ? 0 : 1), enable);
}

void m_enable(t_sysmidi *x, t_atom_long index, t_atom_long enable) {
    if (has_drivers(x)) set_enabled(sysmidi_indextoport(index, 1), enable);
}

void m_outenable(t_sysmidi *x, t_atom_long index, t_atom_long enable) {
    if (has_drivers(x)) set_enabled(sysmidi_indextoport(index, 0), enable);
}

void m_driverselect(t_sysmidi *, t_symbol *) {}

// The port name of a create or delete message; null after the error was posted.
t_symbol *port_argument(t_symbol *s, t_atom_long argc, t_atom *argv) {
    if (argc < 1) {
        error("sysmidi: %s: missing arguments", s->s_name);
        return nullptr;
    }
    if (atom_gettype(argv) != ATOM_SYM) {
        error("sysmidi: %s: bad arguments", s->s_name);
        return nullptr;
    }
    return atom_getsym(argv);
}

// Returns the first driver whose name compares equal; drivers without a name are passed over.
t_object *driver_named(t_sysmidi *x, t_symbol *name) {
    for (t_atom_long i = 0, n = linklist_getsize(x->drivers); i < n; ++i) {
        auto *d = static_cast<t_mididriver *>(linklist_getindex(x->drivers, i));
        if (d->d_name && text_casecompare_lowered(d->d_name->s_name, name->s_name) == 0)
            return &d->d_ob;
    }
    return nullptr;
}

// Serves both "createinport" and "createoutport" and takes the direction from s. It adds no port
// to the list itself: once the name and the driver are checked, the message goes to the driver,
// which has to register the port.
void m_createport(t_sysmidi *x, t_symbol *s, t_atom_long argc, t_atom *argv) {
    t_symbol *name = port_argument(s, argc, argv);
    if (!name) return;
    // Only the list of the requested direction is searched, so an input and an output port may
    // share a name.
    if (sysmidi_nametoport(x, name, s == gensym("createinport"))) {
        error("sysmidi: %s: port %s already exists", s->s_name, name->s_name);
        return;
    }
    t_symbol *dname = gensym("midi_mme");
    // A second argument names the driver if it is a symbol; with none, or with a number there,
    // midi_mme is used.
    if (argc >= 2 && atom_gettype(argv + 1) == ATOM_SYM && atom_getsym(argv + 1))
        dname = atom_getsym(argv + 1);
    t_object *d = driver_named(x, dname);
    if (!d) {
        error("sysmidi: %s: no driver %s", s->s_name, dname->s_name);
        return;
    }
    if (!zgetfn(d, s)) {
        error("sysmidi: %s: %s does not support dynamic port creation", s->s_name, dname->s_name);
        return;
    }
    // The driver gets the whole argument list, including the port name and, if given, its own
    // name.
    typedmess(d, s, narrow_clamped<short>(argc), argv);
}

void m_deleteport(t_sysmidi *x, t_symbol *s, t_atom_long argc, t_atom *argv) {
    t_symbol *name = port_argument(s, argc, argv);
    if (!name) return;
    short input = s == gensym("deleteinport");
    t_midiport *p = sysmidi_nametoport(x, name, input);
    if (!p) {
        error("sysmidi: %s: no port %s", s->s_name, name->s_name);
        return;
    }
    method fn = zgetfn(p->m_driver, s);
    if (!fn) {
        error("sysmidi: %s: driver doesn't delete ports", s->s_name);
        return;
    }
    // Starts at 0, so a driver that leaves it untouched counts as having refused.
    short deleted = 0;
    fn(p->m_driver, p, static_cast<t_atom_long>(input), &deleted);
    if (!deleted) {
        error("sysmidi: %s: port %s cannot be deleted", s->s_name, name->s_name);
        return;
    }
    // The mark has to be set before the sweep, which removes marked ports only. The sweep frees
    // the record, so p must not be used after it.
    p->m_deleted = 1;
    sysmidi_deletemarked(input);
}

// The preference file's line re-creating a port made on request: the driver being read makes it
// again, unless it exists.
void m_recreate(t_sysmidi *x, t_symbol *which, t_symbol *name) {
    short input = direction_of(which);
    // sysmidi_readprefs binds #MD to the driver whose file is being read; with nothing bound the
    // message has no effect. A port that "setup" already made is found by name and not requested
    // twice.
    t_object *d = gensym("#MD")->s_thing;
    if (!d || !name || sysmidi_nametoport(x, name, input)) return;
    t_symbol *sel = gensym(input ? "createinport" : "createoutport");
    t_atom a;
    atom_setsym(&a, name);
    if (zgetfn(d, sel)) typedmess(d, sel, 1, &a);
}

// A driver is called only if it has a method for s, so one message may reach several drivers or
// none, and no error is posted here.
void forward_todrivers(t_sysmidi *x, t_symbol *s, short argc, t_atom *argv) {
    for (t_atom_long i = 0, n = linklist_getsize(x->drivers); i < n; ++i) {
        auto *d = static_cast<t_object *>(linklist_getindex(x->drivers, i));
        if (zgetfn(d, s)) typedmess(d, s, argc, argv);
    }
}

// The message "driver foo 1 2" reaches the drivers as "foo" with the arguments 1 and 2. The first
// argument has to be a symbol, since it becomes the message name.
void m_driver(t_sysmidi *x, t_symbol *, t_atom_long argc, t_atom *argv) {
    if (argc < 1) return;
    if (atom_gettype(argv) != ATOM_SYM) {
        error("sysmidi_driver: bad message");
        return;
    }
    // Has an effect only if the ports were not opened before; it comes ahead of the forwarding so
    // that drivers get "openports" first.
    sysmidi_openports();
    defer(x, as_method(forward_todrivers), atom_getsym(argv), narrow_clamped<short>(argc - 1),
          argv + 1);
}

// An unknown port is reported, but a receiver that is unbound, no longer valid or without an
// "infolist" method ends the call silently.
void portinfo(t_sysmidi *x, t_symbol *s, t_symbol *name, t_symbol *receiver, short input) {
    t_midiport *p = sysmidi_nametoport(x, name, input);
    if (!p) {
        error("sysmidi: %s: no port %s", s->s_name, name ? name->s_name : "");
        return;
    }
    t_object *r = receiver ? receiver->s_thing : nullptr;
    if (!r || !object_valid(r) || !zgetfn(r, gensym("infolist"))) return;
    t_atom av[7];
    auto *d = reinterpret_cast<t_mididriver *>(p->m_driver);
    // The receiver can tell these seven values apart only by position: name, driver name, id,
    // abbreviation, channel offset, enabled, recreate. Changing the order changes the meaning of
    // the message.
    atom_setsym(av, p->m_name);
    atom_setsym(av + 1, d && d->d_name ? d->d_name : gensym(""));
    atom_setlong(av + 2, p->m_id);
    atom_setlong(av + 3, p->m_abbrev);
    atom_setlong(av + 4, p->m_channeloffset);
    atom_setlong(av + 5, p->m_enabled);
    atom_setlong(av + 6, p->m_recreate);
    typedmess(r, gensym("infolist"), 7, av);
}

void m_inportinfo(t_sysmidi *x, t_symbol *name, t_symbol *receiver) {
    portinfo(x, gensym("inportinfo"), name, receiver, 1);
}

void m_outportinfo(t_sysmidi *x, t_symbol *name, t_symbol *receiver) {
    portinfo(x, gensym("outportinfo"), name, receiver, 0);
}

t_linklist *m_getinports(t_sysmidi *x) {
    return x->inports;
}

t_linklist *m_getoutports(t_sysmidi *x) {
    return x->outports;
}

// Carries the message name and the port through the untyped argument of the patcher walk down to
// visit_object.
struct DeletedVisit {
    t_symbol *selector;
    t_midiport *port;
};

// An object takes part simply by having a method of the selector's name. It has to let go of the
// port during that call, because the record is freed once the walk is over.
t_atom_long visit_object(DeletedVisit *v, t_object *o) {
    if (o && object_valid(o)) {
        if (method fn = zgetfn(o, v->selector)) fn(o, v->port);
    }
    return 0;
}

t_atom_long visit_patcher(t_object *patcher, void *arg) {
    t_object *out = nullptr;
    object_method(patcher, gensym("iterate"), visit_object, arg, static_cast<t_ptr_int>(2), &out);
    return 0;
}

// Searches from the head each time, because taking a port out shifts the indexes behind it.
t_midiport *first_deleted(t_linklist *l) {
    for (t_atom_long i = 0, n = linklist_getsize(l); i < n; ++i) {
        auto *p = static_cast<t_midiport *>(linklist_getindex(l, i));
        if (p && p->m_deleted) return p;
    }
    return nullptr;
}

} // namespace

// For each marked port the order is fixed: it leaves the list first, so lookups no longer return
// it, then the objects in the patchers are told while the record is still readable, and only then
// is it freed. A port of the same direction that gets marked during the walk is picked up by the
// next round.
void sysmidi_deletemarked(short input) {
    t_sysmidi *x = sysmidi_get();
    if (!x) return;
    t_linklist *l = sysmidi_portsof(x, input);
    while (t_midiport *p = first_deleted(l)) {
        linklist_chuckobject(l, p);
        DeletedVisit v{gensym(input ? "inportdeleted" : "outportdeleted"), p};
        patcher_eachdo(visit_patcher, &v);
        sysmem_freeptr(p);
    }
    sysmidi_setupchanged(); // the setup window drops the rows of the ports gone
}

void sysmidi_addmethods(t_class *c) {
    class_addmethod(c, as_method(m_autosetup), "autosetup", 0);
    class_addmethod(c, as_method(m_revert), "revert", 0);
    class_addmethod(c, as_method(m_systemsetup), "systemsetup", 0);
    class_addmethod(c, as_method(m_pclose), "pclose", ATOM_CCALL, 0);
    class_addmethod(c, as_method(m_open), "open", 0);
    class_addmethod(c, as_method(m_abbrev), "abbrev", ATOM_SYM, ATOM_LONG, ATOM_LONG, 0);
    class_addmethod(c, as_method(m_offset), "offset", ATOM_SYM, ATOM_LONG, ATOM_LONG, 0);
    class_addmethod(c, as_method(m_portabbrev), "portabbrev", ATOM_SYM, ATOM_SYM, ATOM_LONG, 0);
    class_addmethod(c, as_method(m_portoffset), "portoffset", ATOM_SYM, ATOM_SYM, ATOM_LONG, 0);
    class_addmethod(c, as_method(m_portenable), "portenable", ATOM_SYM, ATOM_LONG, ATOM_LONG_OPT,
                    0);
    class_addmethod(c, as_method(m_enable), "enable", ATOM_LONG, ATOM_LONG, 0);
    class_addmethod(c, as_method(m_outenable), "outenable", ATOM_LONG, ATOM_LONG, 0);
    class_addmethod(c, as_method(m_driverselect), "driverselect", ATOM_SYM_OPT, 0);
    // The create and delete functions each serve two names and compare the selector with one of
    // them to get the direction, so renaming a message here means changing that comparison too.
    class_addmethod(c, as_method(m_createport), "createinport", ATOM_LISTARGS, 0);
    class_addmethod(c, as_method(m_createport), "createoutport", ATOM_LISTARGS, 0);
    class_addmethod(c, as_method(m_deleteport), "deleteinport", ATOM_LISTARGS, 0);
    class_addmethod(c, as_method(m_deleteport), "deleteoutport", ATOM_LISTARGS, 0);
    class_addmethod(c, as_method(m_driver), "driver", ATOM_LISTARGS, 0);
    class_addmethod(c, as_method(m_inportinfo), "inportinfo", ATOM_SYM, ATOM_SYM, 0);
    class_addmethod(c, as_method(m_outportinfo), "outportinfo", ATOM_SYM, ATOM_SYM, 0);
    class_addmethod(c, as_method(m_getinports), "getinports", ATOM_CCALL, 0);
    class_addmethod(c, as_method(m_getoutports), "getoutports", ATOM_CCALL, 0);
    class_addmethod(c, as_method(sysmidi_adddriver), "adddriver", ATOM_CCALL, 0);
    // "createport" is the line in the preference files and goes to m_recreate, not to
    // m_createport: the driver comes from #MD, and an existing port is passed over without an
    // error.
    class_addmethod(c, as_method(m_recreate), "createport", ATOM_SYM, ATOM_SYM, 0);
}

// Stores the new state before calling the owning driver and passes the old one along, so the
// driver can compare the two. A null port is ignored, which lets the message handlers pass on a
// failed lookup.
void sysmidi_setportenable(t_midiport *p, t_atom_long enable) {
    if (!p) return;
    t_atom_long previous = p->m_enabled;
    p->m_enabled = static_cast<char>(enable);
    method fn = getfn(p->m_driver, gensym("portenable"));
    fn(p->m_driver, p, previous);
}
