// sysmidi_drivers.cpp: loading the MIDI driver plug-ins and each driver's preference file
// "midi@<driver>.txt", which keeps the settings of its ports.
#include <string>

#include "objects/sysmidi_internal.h"
#include "runtime/host/object.h"
#include "vek_binbuf.h"
#include "vek_loading.h"
#include "vek_object.h"
#include "vek_fileformat.h"
#include "vek_path.h"
#include "vek_pathfile.h"
#include "vek_preferences.h"
#include "vek_symbol.h"

namespace {

// Turns the files of a folder into driver objects and keeps each driver's port settings in a text
// file. sysmidi_loaddrivers tries the files that have one of these types, and driver_load keeps an
// object only if it asks to stay. sysmidi_adddriver then sets it up, lists it and reads its
// preferences. The saved port settings are messages to #SM, so loading them runs the same handlers
// as messages sent by a user.
constexpr t_fourcc kDriverTypes[] = {VEK_FOURCC('?', '?', '?', '?'), VEK_FOURCC('i', 'L', 'a', 'F'),
                                     VEK_FOURCC('A', 'A', 'x', 'L'),
                                     VEK_FOURCC('i', 'L', 'a', 'X')};

bool driver_type(t_fourcc type) {
    for (t_fourcc t : kDriverTypes)
        if (t == type) return true;
    return false;
}

// Makes the driver object of the file through the object creator, the file's folder preset.
t_object *driver_make(t_sysmidi *x, const char *name, t_fourcc type, short path) {
    t_object *creator = gensym("#N")->s_thing;
    if (!creator) return nullptr;
    loader_setpath(static_cast<t_atom_long>(type), path);
    t_symbol *sm = gensym("#SM_DI");
    sm->s_thing = &x->ob;
    t_symbol *cls = gensym(name);
    void *made = nullptr;
    if (t_messlist *m = typedmess_lookup(creator, cls, 0))
        made = typedmess_call(nullptr, creator, m, cls, 0);
    sm->s_thing = nullptr;
    loader_setpath(0, 0);
    return made && object_valid(static_cast<t_object *>(made)) ? static_cast<t_object *>(made)
                                                               : nullptr;
}

void driver_load(t_sysmidi *x, const char *name, t_fourcc type, short path) {
    t_object *d = driver_make(x, name, type, path);
    if (!d) return;
    method info = zgetfn(d, gensym("mididriverinfo"));
    if (info) info(d);
    // Staying is opt-in: an object without "mididriverinfo", or with d_keep still 0 after that
    // call, is freed and never reaches the driver list.
    if (!info || !reinterpret_cast<t_mididriver *>(d)->d_keep) {
        object_free(d);
        return;
    }
    sysmidi_adddriver(x, nullptr, d);
}

std::string prefs_name(t_object *driver) {
    t_symbol *name = reinterpret_cast<t_mididriver *>(driver)->d_name;
    return std::string("midi@") + (name ? name->s_name : "") + ".txt";
}

void prefs_addports(t_binbuf *b, t_sysmidi *x, t_object *driver, short input) {
    t_symbol *sm = gensym("#SM");
    t_symbol *dir = gensym(input ? "innum" : "outnum");
    t_linklist *l = sysmidi_portsof(x, input);
    for (t_atom_long i = 0, n = linklist_getsize(l); i < n; ++i) {
        auto *p = static_cast<t_midiport *>(linklist_getindex(l, i));
        if (!p || p->m_driver != driver || !p->m_saved) continue;
        // The line that makes the port must come first: the settings after it find the port by
        // name and do nothing when it is absent.
        if (p->m_recreate)
            textpreferences_addraw(b, "ssss", sm, gensym("createport"), dir, p->m_name);
        textpreferences_addraw(b, "ssssl", sm, gensym("portabbrev"), dir, p->m_name,
                               static_cast<t_atom_long>(p->m_abbrev));
        textpreferences_addraw(b, "ssssl", sm, gensym("portoffset"), dir, p->m_name,
                               static_cast<t_atom_long>(p->m_channeloffset));
        // The last number is the output flag that m_portenable expects, the reverse of input: 0
        // for an input port, 1 for an output port.
        textpreferences_addraw(b, "sssll", sm, gensym("portenable"), p->m_name,
                               static_cast<t_atom_long>(p->m_enabled),
                               static_cast<t_atom_long>(input ? 0 : 1));
    }
}

} // namespace

void sysmidi_loaddrivers(t_sysmidi *x, short path) {
    t_folderiter *it = path_openfolder(path);
    if (!it) return;
    char name[MAX_PATH_CHARS];
    t_fourcc type = 0;
    while (path_foldernextfile(it, &type, name, 0))
        if (driver_type(type)) driver_load(x, name, type, path);
    path_closefolder(it);
}

// The order matters. Ports registered during "setup" are there for the preference lines to find,
// and the driver must be in the list before those lines run, because port settings are ignored
// while the list is empty. The unused symbol is part of the signature of the "adddriver" message.
void sysmidi_adddriver(t_sysmidi *x, t_symbol *, t_object *driver) {
    if (!x || !driver) return;
    method setup = getfn(driver, gensym("setup"));
    setup(driver, &x->ob);
    linklist_append(x->drivers, driver);
    sysmidi_readprefs(driver);
}

// The binding of #MD lasts only for the read; through it m_recreate knows which driver has to make
// a port again.
void sysmidi_readprefs(t_object *driver) {
    t_symbol *md = gensym("#MD");
    md->s_thing = driver;
    std::string name = prefs_name(driver);
    t_symbol *dname = reinterpret_cast<t_mididriver *>(driver)->d_name;
    // Only midi_mme has a second file to fall back on, tried when reading its own returns nonzero.
    if (textpreferences_read(name.c_str(), 0, 0) != 0 && dname == gensym("midi_mme"))
        textpreferences_read("vekmidiprefs.txt", 0, 0);
    md->s_thing = nullptr;
}

void sysmidi_saveprefs(t_object *driver, t_object *layer) {
    auto *x = reinterpret_cast<t_sysmidi *>(layer);
    t_pathid folder = 0;
    if (!x || !driver || preferences_path(nullptr, 1, &folder) != 0) return;
    t_binbuf *b = textpreferences_open();
    if (!b) return;
    textpreferences_add(b, "sss", gensym("midi"), gensym("driverselect"), gensym(""));
    prefs_addports(b, x, driver, 1);
    prefs_addports(b, x, driver, 0);
    // The driver's own lines go last, behind the lines that re-create and set up its ports.
    method save = getfn(driver, gensym("saveprefs"));
    save(driver, gensym("#MD"), b);
    textpreferences_close(b, prefs_name(driver).c_str(), folder);
}
