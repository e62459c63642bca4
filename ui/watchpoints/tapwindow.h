// tapwindow.h: the watchpoints window "Watchpoints": the controller "tapcontroller" (namespace
// "nobox") owning a locked patcher window whose box "tapviewer" lists every watchpoint in a data
// view, one row per watchpoint: its badge with the row menu, its action, sender, patcher, last
// value, count and recent history.
#pragma once

#include <string>

#include "tools/wiretap.h"
#include "vek_jdataview.h"

// The window's rectangle until the user moves it, and its column widths' preference file.
constexpr double kTapWindowRect[4] = {300, 100, 380, 400};
constexpr const char *kTapWindowPrefFile = "tapwindow.vekpref";

// The row menu of a watchpoint's badge, by item index.
enum {
    TAPROW_REMOVE = 0,
    TAPROW_SHOW = 1,
    TAPROW_RESETCOUNT = 2,
    TAPROW_HISTORY = 4, // disable or enable
    TAPROW_CLEARHISTORY = 5,
    TAPROW_OPENHISTORY = 6,
};

// Registers "tapcontroller", "tapviewer" and the command object bound to "tapwindow" (whose
// "showwatchpoints" shows the window), defines "tapwindow_rect", and fills the watchpoints'
// window hooks; once.
void tapwindow_initclass();
// Shows the window, making it when there is none; the window's patcher, or null.
t_object *tapwindow_show();
// The window's patcher and its list's data view; null while there is no window.
t_object *tapwindow_patcher();
t_jdataview *tapwindow_dataview();
// The text of a cell as the list shows it.
std::string tapwindow_celltext(t_wiretap *tap, const char *column);
// Runs an item of the row menu, or chooses an action (0 none, 1 watch, 2 break, 3 both), as the
// menus of the list do.
void tapwindow_rowmenu(t_wiretap *tap, t_atom_long item);
void tapwindow_setaction(t_wiretap *tap, t_atom_long action);
// Closes the window (its patcher is freed).
void tapwindow_close();
