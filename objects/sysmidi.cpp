// sysmidi.cpp: the MIDI layer object: its start-up, its driver and port lists, the calls drivers
// make to register ports, and the port lookups of the MIDI objects.
#include <cstring>

#include "objects/objects_init.h"
#include "objects/sysmidi_internal.h"
#include "runtime/host/narrow.h"
#include "runtime/host/nativecall.h"
#include "vek_class.h"
#include "vek_linklist.h"
#include "vek_object.h"
#include "vek_fileformat.h"
#include "vek_path.h"
#include "vek_post.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// Keeps the one MIDI layer and answers port lookups through it. sched_midiinit creates the layer,
// stores it here and only then loads the drivers, because sysmidi_createport, the call that
// registers a port, reaches the port lists through this pointer. Lookups scan the input or the
// output list and fall back to a fixed value such as null or -1 while there is no layer.
// midilayer_shutdown saves the preferences and stops the drivers but frees nothing; sysmidi_free
// does the teardown and clears this pointer.
t_sysmidi *g_layer = nullptr;
// Starts at 1, so the first ids handed out are 1, 2 and 3.
short g_uniqueid = 1;

// Unpublishes x first when it is the current layer, so code called during the teardown finds no
// layer through the pointer or through #SM.
void sysmidi_free(t_sysmidi *x) {
    if (g_layer == x) g_layer = nullptr;
    if (gensym("#SM")->s_thing == &x->ob) gensym("#SM")->s_thing = nullptr;
    sysmidi_setupchanged(); // before the ports go: the setup window lets go of them
    sysmidi_queuefree(x);
    if (x->drivers) {
        // Each driver leaves the list before it is freed, so the list holds no freed object. The
        // port lists go after the drivers, so they still exist while a driver is being freed.
        while (linklist_getsize(x->drivers) > 0) {
            void *d = linklist_getindex(x->drivers, 0);
            linklist_chuckindex(x->drivers, 0);
            object_free(d);
        }
        object_free(x->drivers);
    }
    if (x->inports) object_free(x->inports);
    if (x->outports) object_free(x->outports);
}

// The initializer of a local static runs once, so the class is built on the first call and the
// same pointer is returned afterwards.
t_class *sysmidi_class() {
    static t_class *c = [] {
        t_class *k = class_new("sysmidi", nullptr, as_method(sysmidi_free),
                               static_cast<t_atom_long>(sizeof(t_sysmidi)), nullptr, 0);
        if (!k) return k;
        sysmidi_addmethods(k);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

t_linklist *owned_list(t_atom_long flags) {
    t_linklist *l = linklist_new();
    if (l) linklist_flags(l, flags);
    return l;
}

t_sysmidi *sysmidi_new() {
    auto *x = static_cast<t_sysmidi *>(object_alloc(sysmidi_class()));
    if (!x) return nullptr;
    // Starting values for one port each way; sched_midiinit replaces them once the drivers have
    // loaded.
    x->inchannels = x->outchannels = 16;
    x->drivers = owned_list(OBJ_FLAG_OBJ);
    x->inports = owned_list(OBJ_FLAG_DATA);
    x->outports = owned_list(OBJ_FLAG_DATA);
    std::memset(x->dialogstate, 0, sizeof(x->dialogstate));
    x->portsopened = 0;
    x->dropped = 0;
    x->reported = 0;
    sysmidi_queuenew(x);
    return x;
}

// Loads the drivers of the folder "mididrivers", else of the folder holding "midi_mme".
void sysmidi_finddrivers(t_sysmidi *x) {
    t_pathid path = 0;
    if (path_sysnameinpath("mididrivers", &path) == 0) sysmidi_loaddrivers(x, path);
    // What counts is whether a driver was kept, not whether the folder was found: a "mididrivers"
    // folder without a usable driver still leads to the fallback.
    if (linklist_getsize(x->drivers) != 0) return;
    char name[MAX_PATH_CHARS] = "midi_mme";
    t_fourcc type = 0;
    t_fourcc types[] = {VEK_FOURCC('i', 'L', 'a', 'F')};
    if (locatefile_extended(name, &path, &type, types, 1) == 0) sysmidi_loaddrivers(x, path);
}

// Scans one direction in list order and returns the first port that match accepts, so among
// duplicates the earliest registered wins. Null means no layer or no match.
template <typename Match> t_midiport *port_where(short input, Match match) {
    t_sysmidi *x = g_layer;
    if (!x) return nullptr;
    t_linklist *l = sysmidi_portsof(x, input);
    for (t_atom_long i = 0, n = linklist_getsize(l); i < n; ++i) {
        auto *p = static_cast<t_midiport *>(linklist_getindex(l, i));
        if (p && match(p)) return p;
    }
    return nullptr;
}

} // namespace

t_sysmidi *sysmidi_get() {
    return g_layer;
}

t_object *sysmidi_layer() {
    return g_layer ? &g_layer->ob : nullptr;
}

t_linklist *sysmidi_portsof(t_sysmidi *x, short input) {
    return input ? x->inports : x->outports;
}

t_midiport *sysmidi_nametoport(t_sysmidi *x, t_symbol *name, short input) {
    if (!x || !name) return nullptr;
    return port_where(input, [name](t_midiport *p) { return p->m_name == name; });
}

bool midilayer_exists() {
    return g_layer != nullptr;
}

void sched_midiinit() {
    if (g_layer) return;
    for (const char *s : {"sysmidi", "#SM", "#MD", "#SM_DI", "mididriverinfo", "portname",
                          "starttimer", "stoptimer", "innum", "createinport"})
        gensym(s);
    sysmidi_queuelock();
    g_layer = sysmidi_new();
    if (!g_layer) return;
    // The binding has to be in place before the drivers load, since the preference lines read for
    // each driver are addressed to #SM.
    gensym("#SM")->s_thing = &g_layer->ob;
    sysmidi_finddrivers(g_layer);
    if (linklist_getsize(g_layer->drivers) == 0) error("No midi driver folder or default driver");
    // Three input ports give 48 channels; a list without ports gives 0 and not the initial 16.
    g_layer->inchannels = narrow_clamped<short>(16 * linklist_getsize(g_layer->inports));
    g_layer->outchannels = narrow_clamped<short>(16 * linklist_getsize(g_layer->outports));
}

// Preferences are written before "stop" is sent, so they record the ports as they stood while the
// drivers were still running.
void midilayer_shutdown() {
    t_sysmidi *x = g_layer;
    if (!x) return;
    for (t_atom_long i = 0, n = linklist_getsize(x->drivers); i < n; ++i)
        sysmidi_saveprefs(static_cast<t_object *>(linklist_getindex(x->drivers, i)), &x->ob);
    linklist_methodall(x->drivers, gensym("stop"));
}

// The record comes zeroed, so abbreviation, channel offset and deletion mark start at 0. Appending
// makes a port's index its place in the order of registration. The layer owns the record: the
// driver gets the pointer back, but sysmidi_deletemarked is what frees it on deletion.
t_midiport *sysmidi_createport(short id, t_atom_long refnum, t_symbol *name, t_object *driver,
                               short input, t_atom_long flags) {
    t_sysmidi *x = g_layer;
    if (!x) return nullptr;
    auto *p = static_cast<t_midiport *>(sysmem_newptrclear(sizeof(t_midiport)));
    if (!p) return nullptr;
    p->m_name = name;
    p->m_driver = driver;
    p->m_refnum = refnum;
    p->m_id = id;
    p->m_enabled = static_cast<char>(flags & MIDIPORT_ENABLED);
    // These two decide what prefs_addports writes: m_saved whether the port gets lines at all,
    // m_recreate whether they begin with one that makes the port again.
    p->m_recreate = (flags & MIDIPORT_RECREATE) != 0;
    p->m_saved = (flags & MIDIPORT_SAVED) != 0;
    linklist_append(sysmidi_portsof(x, input), p);
    return p;
}

t_midiport *sysmidi_idtoport(short id, short input) {
    return port_where(input, [id](t_midiport *p) { return p->m_id == id; });
}

t_midiport *sysmidi_abbrevtoport(short abbrev, short input) {
    return port_where(input, [abbrev](t_midiport *p) { return p->m_abbrev == abbrev; });
}

// New ports have offset 0, so until offsets are assigned several can share it and the first in the
// list answers.
t_midiport *sysmidi_offsettoport(short offset, short input) {
    return port_where(input, [offset](t_midiport *p) { return p->m_channeloffset == offset; });
}

t_midiport *sysmidi_indextoport(t_atom_long index, short input) {
    t_sysmidi *x = g_layer;
    if (!x || index < 0) return nullptr;
    return static_cast<t_midiport *>(linklist_getindex(sysmidi_portsof(x, input), index));
}

t_atom_long sysmidi_porttoindex(t_midiport *port, short input) {
    t_sysmidi *x = g_layer;
    if (!x || !port) return -1;
    return linklist_objptr2index(sysmidi_portsof(x, input), port);
}

// An unknown id gives 0, which is also a valid offset, so the result does not tell whether the
// port exists.
short sysmidi_idtooffset(short id) {
    t_midiport *p = sysmidi_idtoport(id, 1);
    return p ? p->m_channeloffset : 0;
}

t_symbol *sysmidi_indextoname(t_atom_long index, short input) {
    t_midiport *p = sysmidi_indextoport(index, input);
    return p ? p->m_name : nullptr;
}

t_atom_long sysmidi_iterate(method fn, void *arg, short input) {
    t_sysmidi *x = g_layer;
    return x && fn ? linklist_funall(sysmidi_portsof(x, input), fn, arg) : 0;
}

// Without a layer the count is 1, while a layer with no input ports gives 0.
t_atom_long sysmidi_numinports() {
    return g_layer ? linklist_getsize(g_layer->inports) : 1;
}

t_atom_long sysmidi_numoutports() {
    return g_layer ? linklist_getsize(g_layer->outports) : 1;
}

short sysmidi_uniqueid() {
    return g_uniqueid++;
}

// Tries the full name, then a one-character name as a port letter, and at last takes the first
// port of the list. That last case still returns a usable id, so only *found tells a match from
// the default. The result is 0 without a layer and -1 when the list is empty.
short sysmidi_findport(t_symbol *name, short input, short *abbrev, short *found) {
    if (abbrev) *abbrev = 0;
    if (found) *found = 0;
    t_sysmidi *x = g_layer;
    if (!x) return 0;
    t_midiport *p = sysmidi_nametoport(x, name, input);
    short letter = 0;
    if (!p && name && name->s_name[0] && !name->s_name[1]) {
        // For "c", 99 - 96 gives abbreviation 3. The cast keeps bytes above 127 from counting as
        // negative.
        letter = narrow_clamped<short>(static_cast<unsigned char>(name->s_name[0]) - 96);
        p = sysmidi_abbrevtoport(letter, input);
    }
    if (p) {
        if (abbrev) *abbrev = p->m_abbrev;
        if (found) *found = 1;
        return p->m_id;
    }
    t_midiport *first = sysmidi_indextoport(0, input);
    return first ? first->m_id : -1;
}

void sysmidi_openports() {
    t_sysmidi *x = g_layer;
    if (!x || x->portsopened) return;
    // Set before the drivers are called, so a call back into this function from an "openports"
    // method returns at once.
    x->portsopened = 1;
    linklist_methodall(x->drivers, gensym("openports"));
}

// The driver's write function is read straight from its t_mididriver struct, with no message
// lookup. Null can mean a missing layer, port, driver or function, or be the driver's own answer.
void *sysmidi_write(t_midiport *port, t_atom_long count, t_atom_long status, t_atom_long first,
                    t_atom_long second) {
    if (!g_layer || !port || !port->m_driver) return nullptr;
    auto *d = reinterpret_cast<t_mididriver *>(port->m_driver);
    return d->d_write ? d->d_write(port->m_driver, port, count, status, first, second) : nullptr;
}

void sysmidi_list() {
    t_sysmidi *x = g_layer;
    if (!x) return;
    for (short input : {short{1}, short{0}}) {
        post(input ? "input ports" : "output ports");
        t_linklist *l = sysmidi_portsof(x, input);
        for (t_atom_long i = 0, n = linklist_getsize(l); i < n; ++i) {
            auto *p = static_cast<t_midiport *>(linklist_getindex(l, i));
            auto *d = reinterpret_cast<t_mididriver *>(p->m_driver);
            // Abbreviation 1 prints as a and 26 as z; 0 stands for no letter and prints as a dash.
            char letter = p->m_abbrev ? static_cast<char>(96 + p->m_abbrev) : '-';
            // The printed number counts from 1, whereas the index in messages such as "abbrev" and
            // "enable" counts from 0.
            post(" %ld -- %s (%s) %c %ld %ld %ld", static_cast<long>(i + 1), p->m_name->s_name,
                 d && d->d_name ? d->d_name->s_name : "", letter, static_cast<long>(p->m_refnum),
                 static_cast<long>(p->m_id), static_cast<long>(p->m_channeloffset));
        }
    }
}

namespace {

void setup_none() {}

// These hooks are never null: they start as setup_none and sysmidi_setsetupwindow puts it back for
// a null argument, so callers need no test.
void (*g_showsetup)() = setup_none;
void (*g_setupchanged)() = setup_none;

} // namespace

void sysmidi_setsetupwindow(void (*show)(), void (*changed)()) {
    g_showsetup = show ? show : setup_none;
    g_setupchanged = changed ? changed : setup_none;
}

void sysmidi_showsetup() {
    g_showsetup();
}

void sysmidi_setupchanged() {
    g_setupchanged();
}
