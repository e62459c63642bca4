// patchlinewatchmenu.h: the watchpoint menu of a patch cord, shown by a press on the cord's menu
// button: watch, break, both, or remove the cord's watchpoint, each one undoable step.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "vek_jpopupmenu.h"
#include "vek_types.h"

// The menu's item ids; the first three are the watchpoint flags they choose.
enum {
    PATCHLINEWATCH_WATCH = 1,
    PATCHLINEWATCH_BREAK = 2,
    PATCHLINEWATCH_BOTH = 3,
    PATCHLINEWATCH_REMOVE = 4,
};

// Shows the menu for the cord at the screen point and applies the choice; the chosen id, or 0.
t_atom_long patchlinewatchmenu_show(t_object *line, juce::Point<int> screen);
// What shows the menu and answers the chosen id (0: none): the popup menu, unless a test puts a
// chooser of its own (null puts the popup back). Answers the one it replaces.
using t_patchlinewatch_tracker = t_atom_long (*)(t_jpopupmenu *menu, juce::Point<int> screen);
t_patchlinewatch_tracker patchlinewatchmenu_settracker(t_patchlinewatch_tracker tracker);
// Applies a choice to the cord: the flags as "Add Watchpoint" or "Modify Watchpoint", or
// "Remove Watchpoint"; a choice that changes nothing, or any other id, does nothing.
void patchlinewatchmenu_apply(t_object *line, t_atom_long choice);
