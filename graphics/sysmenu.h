// sysmenu.h: what the windows and the application use of the native menus beyond the plug-in
// interface: making the application's menu bar, the menus as the toolkit shows them, and the
// seams the layers above fill (the windows' menu bars, the help menu, the pop-up tracking).
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

#include "vek_sysmenu.h"

// Makes the application's menu bar unless one exists (the start-up step).
void sysmenu_makemenubar();
// The saved default menu bar sysmenu_restoremenubar copies from (null: none); the caller keeps
// owning it.
void sysmenu_setdefaultmenubar(t_sysmenu *menu);

// A new empty menu without record (a window's menu bar, an overflow menu); sysmenu_destroymenu
// frees it.
t_sysmenu *sysmenu_newbar();
// The submenu hung on the item, or null.
t_sysmenu *sysmenu_getsubmenu(t_sysmenu *menu, t_atom_long item);
// Moves an item whole (text, id, marks, submenu) to become item position of the destination, or
// its last item when the destination has fewer.
void sysmenu_moveitem(t_sysmenu *from, t_atom_long item, t_sysmenu *to, t_atom_long position);

// An item's text as shown: "&&" is one ampersand, a single "&" only marks the next character.
juce::String sysmenu_displaytext(t_sysmenu *menu, t_atom_long item);
// Appends the items of the menu to the toolkit's popup, submenus nested; each item gets the
// result id 1 + its index in cmdids, which holds its command id.
void sysmenu_fillpopup(t_sysmenu *menu, juce::PopupMenu &popup, std::vector<t_atom_long> &cmdids);
// The command id of a popup's result id, 0 for none.
t_atom_long sysmenu_resultcmdid(const std::vector<t_atom_long> &cmdids, int result);

// Shows a popup at the screen point and answers the chosen result id, 0 when nothing was
// chosen. Null restores the toolkit's own modal tracking. Answers the handler it replaces.
using t_sysmenu_popuphandler = int (*)(juce::PopupMenu &popup, juce::Point<int> where);
t_sysmenu_popuphandler sysmenu_setpopuphandler(t_sysmenu_popuphandler handler);
// Answers the native menu of the interface menu of that name, or null; until set, none. Answers
// the finder it replaces.
using t_sysmenu_menufinder = t_sysmenu *(*)(const char *name);
t_sysmenu_menufinder sysmenu_setmenufinder(t_sysmenu_menufinder find);

// What the native menus ask of the windows, which the windows fill when their class is
// registered; until then each does nothing.
struct SysmenuWindowHooks {
    // Every program window shows the application's menu bar (or the custom one) as it now is
    // (sysmenu_refreshmenubars, after every change of the bar).
    void (*refreshmenubars)();
    // An item of an open popup is highlighted (its result id; each paint of the highlight
    // reports it again).
    void (*itemhighlighted)(int resultid);
};
SysmenuWindowHooks &sysmenu_windowhooks();
