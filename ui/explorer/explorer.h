// explorer.h: the object explorer "explorer", a floating window (or a sidebar pane) of every
// object class of the quick-lookup table shown as icons or as a list, filtered by tabs, a
// category menu and a search text, whose chosen class becomes a box in the patcher being edited.
#pragma once

#include <string>
#include <vector>

#include "vek_jgraphics.h"
#include "vek_types.h"

// Registers "explorer" in "box" and defines its preferences (category "Explorer"); once.
void explorer_initclass();

// The one floating explorer, bound to "##explorer##": made and bound on the first call. Null
// when it cannot be made.
t_object *explorer_floating();

// Aims the floating explorer at the view and its canvas point (when a view is given) and shows
// it; the explorer's window view, or null.
t_object *explorer_showfloating(t_object *view, double x, double y);

// Aims the explorer at the view without a canvas point (a sidebar's explorer at its owner).
void explorer_settargetview(t_object *explorer, t_object *view);

// The state an explorer's "updatecommand" and command enablers write: enabled, ticked.
enum : t_atom_long { EXPLORER_COMMAND_ENABLED = 1, EXPLORER_COMMAND_TICKED = 2 };

// One item of a popup menu the explorer shows: its id (never 0), text and tick.
struct ExplorerMenuItem {
    t_atom_long id;
    std::string text;
    bool ticked;
    bool separatorbefore;
};
// What shows the explorer's popup menus at a screen point and answers the chosen id (0: none).
// Until one is set the program's popup menus show them; tests set their own.
using ExplorerMenuChooser = t_atom_long (*)(const std::vector<ExplorerMenuItem> &items, t_pt at);
void explorer_setmenuchooser(ExplorerMenuChooser chooser);
