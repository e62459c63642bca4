// patch cord watchpoint menu: the items ticked by the cord's watchpoint flags, and the choice
// set through the patcher's controller so that it can be undone.
#include "patcherview/canvas/patchlinewatchmenu.h"

#include "patcher/jpatchline.h"
#include "runtime/host/object.h"
#include "vek_atom.h"
#include "vek_attr.h"
#include "vek_jpopupmenu.h"
#include "vek_object.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

struct PatchlineWatchItem {
    t_atom_long id;
    const char *label;
};

// The table gives the order in the menu, and each id is also the flags value it stands for, which
// lets the menu compare the two directly for the tick.
constexpr PatchlineWatchItem patchlinewatch_items[] = {
    {PATCHLINEWATCH_WATCH, "Watch"},
    {PATCHLINEWATCH_BREAK, "Break"},
    {PATCHLINEWATCH_BOTH, "Watch and Break"},
};

// The cord's watchpoint id and flags (0 0 without one).
void patchlinewatch_info(t_object *line, t_atom_long &id, t_atom_long &flags) {
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    id = flags = 0;
    if (object_attr_getvalueof(line, gensym("wiretap_info"), &ac, &av) == 0 && ac >= 2) {
        id = atom_getlong(av);
        flags = atom_getlong(av + 1);
    }
    // The atoms are freed whether or not the list was long enough to be read.
    if (av) sysmem_freeptr(av);
}

t_atom_long patchlinewatch_popup(t_jpopupmenu *menu, juce::Point<int> screen) {
    return jpopupmenu_popup(menu, t_pt{double(screen.x), double(screen.y)}, 0);
}

t_patchlinewatch_tracker g_patchlinewatch_tracker = patchlinewatch_popup;

// Whether there is a watchpoint is decided by this object and not by the flags, which read 0 when
// the information is absent.
bool patchlinewatch_has(t_object *line) {
    return object_attr_getobj(line, gensym("wiretap")) != nullptr;
}

} // namespace

t_atom_long patchlinewatchmenu_show(t_object *line, juce::Point<int> screen) {
    t_atom_long id = 0, flags = 0;
    patchlinewatch_info(line, id, flags);
    const bool has = patchlinewatch_has(line);
    t_jpopupmenu *menu = jpopupmenu_create();
    for (const PatchlineWatchItem &item : patchlinewatch_items)
        jpopupmenu_additem(menu, item.id, item.label, nullptr, has && flags == item.id ? 1 : 0, 0,
                           nullptr);
    jpopupmenu_addseperator(menu);
    jpopupmenu_additem(menu, PATCHLINEWATCH_REMOVE, "Remove Watchpoint", nullptr, 0, has ? 0 : 1,
                       nullptr);
    const t_atom_long chosen = g_patchlinewatch_tracker(menu, screen);
    // The menu is finished with before the choice is applied, so it is destroyed on every outcome.
    jpopupmenu_destroy(menu);
    // The cord may have been freed while the menu was open, so it is checked again before use. The
    // chosen id is returned even if it could not be applied.
    if (chosen && object_valid(line)) patchlinewatchmenu_apply(line, chosen);
    return chosen;
}

t_patchlinewatch_tracker patchlinewatchmenu_settracker(t_patchlinewatch_tracker tracker) {
    t_patchlinewatch_tracker old = g_patchlinewatch_tracker;
    // Null is turned into the popup here, so the pointer can be called without a test.
    g_patchlinewatch_tracker = tracker ? tracker : patchlinewatch_popup;
    return old;
}

// Reads the cord's state again instead of taking it from the menu, so it also works when called
// directly.
void patchlinewatchmenu_apply(t_object *line, t_atom_long choice) {
    t_atom_long id = 0, flags = 0;
    patchlinewatch_info(line, id, flags);
    const bool has = patchlinewatch_has(line);
    if (choice == PATCHLINEWATCH_REMOVE) {
        // Removal is asked for as id 0 with flags 0.
        if (has) jpatchline_setwatchpoint(line, 0, 0, gensym("Remove Watchpoint"));
    } else if (choice >= PATCHLINEWATCH_WATCH && choice <= PATCHLINEWATCH_BOTH) {
        // Choosing the item that is already ticked must not add an undo step.
        if (has && flags == choice) return;
        // A cord with flags 1 and choice 3 keeps its watchpoint's id and is modified; a cord
        // without one passes id 0 and gets a new watchpoint.
        jpatchline_setwatchpoint(line, has ? id : 0, choice,
                                 gensym(has ? "Modify Watchpoint" : "Add Watchpoint"));
    }
}
