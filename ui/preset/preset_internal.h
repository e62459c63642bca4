// preset_internal.h: the preset box's record and slots, shared by the box (preset.cpp) and its
// saving, old-format loading and files (preset_storage.cpp). Private to ui/preset.
#pragma once

#include <string>

#include "vek_atom.h"
#include "vek_atomarray.h"
#include "vek_dictionary.h"
#include "vek_inout.h"
#include "vek_jbox.h"
#include "vek_linklist.h"

// Slots above this number are neither stored nor cleared.
constexpr t_atom_long kPresetMaxSlot = 2048;

// Slot states, as the mouse, the messages and the painting read them.
enum : t_atom_long {
    PRESET_SLOT_PRESSED = 0,
    PRESET_SLOT_CURRENT = 1,
    PRESET_SLOT_STORED = 2,
    PRESET_SLOT_EMPTY = 3,
};

// One slot (class "preobj", in "nobox"): its records as a flat atom list (the long 0 when empty).
struct t_preobj {
    t_object ob;
    char stored;
    char old;           // the flag of an old-format "append"
    t_atomarray *atoms; // owned
};

// The preset box (class "preset", in "box"), fields in the record's order.
struct t_preset {
    t_jbox box;
    char embed;
    char busy; // a slot is being recalled: store, clear and recall are refused
    char storearmed;
    char showtrack;
    char oldpending;   // slots name boxes by their position (old format)
    char namespending; // slots name objects by box id (saved data)
    t_atom_long current;
    t_atom_long pressed;
    t_atom_long hovered;
    t_linklist *slots; // of t_preobj; slot k is item k - 1
    t_symbol *typename_;
    t_outlet *outlets[4];
    t_atom_long spacing, bubblesize, margin;
    t_jrgba bgcolor, bordercolor, textcolor, circlecolor, emptycolor, stored1, stored2, active1,
        active2, clicked1, clicked2;
    t_symbol *storagename;
    t_object *storage;
    t_atom_long singleslot; // the slot "write" is restricted to; 0 = all
};

// The old-format collector (class "vpreset", in "nobox"), bound to "#X" while it lives.
struct t_vpreset {
    t_object ob;
    t_linklist *slots;
};

// Slots.
t_preobj *preset_slot(t_preset *x, t_atom_long k);      // null when slot k does not exist
t_preobj *preset_growslots(t_preset *x, t_atom_long k); // grows the list to k slots; slot k
t_preobj *preobj_new();
void preset_redraw(t_preset *x);
// The state of slot k (PRESET_SLOT_*).
t_atom_long preset_slotstate(t_preset *x, t_atom_long k);
// The slot under pt, a point in the box's rectangle r: 1-based, limited to the grid; 0 when the
// box holds no whole circle.
t_atom_long preset_hittest(t_preset *x, const t_rect &r, t_pt pt);
// The label of slot k: its number, and ": " and the name the linked storage object gives it.
std::string preset_labeltext(t_preset *x, t_atom_long k);
// Walks the records of atoms: calls f(record, count) for each well-formed record (a long count
// of at least 2 that fits); stops at the first that is not.
template <typename F> void preset_records(t_atom_long ac, t_atom *av, F f) {
    for (t_atom_long i = 0; i < ac;) {
        if (av[i].a_type != ATOM_LONG) return;
        const t_atom_long n = atom_getlong(av + i);
        if (n < 2 || n > ac - i) return;
        f(av + i, n);
        i += n;
    }
}

// Saving and loading (preset_storage.cpp).
void preset_finishpending(t_preset *x); // old slots or names turned into objects
t_errcode preset_savedata(t_preset *x, t_dictionary *d);
t_errcode preset_setdata(t_preset *x, void *attr, t_atom_long ac, t_atom *av);
t_errcode preset_getdata(t_preset *x, void *attr, t_atom_long *ac, t_atom **av);
void preset_applyslotdict(t_preset *x, t_dictionary *d);
void preset_readfile(t_preset *x, t_symbol *s, t_atom_long ac, t_atom *av);
void preset_writefile(t_preset *x, t_symbol *s, t_atom_long ac, t_atom *av);
void *preset_loadbang(t_preset *x);
// Takes the slots of the waiting old-format collector, when one is bound to "#X"; else null.
t_linklist *preset_takecollected();
void vpreset_initclass();
// Reads the preset file at the path into the box: 0, or -1 with a console error and the slots
// left as they were.
t_errcode preset_readpath(t_preset *x, const char *name, t_pathid path);
// Writes the box's slots (or slot only, when above 0) as a preset file: 0 or the write error.
t_errcode preset_writepath(t_preset *x, t_atom_long slot, const char *name, t_pathid path);
