// windowlist.h: the program windows as the window menu lists them: window-list items, the walk
// over the windows, the item of the menu that shows each, and marking the chosen one.
#pragma once

#include <string>
#include <vector>

#include "vek_path.h" // before vek_jmenu.h, which uses t_fourcc
#include "vek_jmenu.h"
#include "vek_types.h"

// One window of the window menu and one more value given by its maker.
struct t_windowitem {
    t_object *window;
    t_ptr_int value;
};

t_windowitem windowitem_new(t_object *window, t_ptr_int value);
// The window's "title", or "<untitled>" when the item has no window or the window no title.
std::string windowitem_gettitle(const t_windowitem &item);
// -1, 0 or 1 by the titles compared byte by byte (unsigned, case-sensitive).
int windowitem_compare(const t_windowitem &a, const t_windowitem &b);

// The window list made anew: every program window whose "listwindow" and "visible" are set.
void windows_iterate();
// The window list of the last walk.
const std::vector<t_windowitem> &windows_list();
// The window menu: the command's entries replaced by the windows' titles, sorted; each item
// remembers its window.
void windowmenu_fill(t_jmenu *menu, t_jcommand *cmd);
// Whether the windows the menu would list now, or their titles, differ from those of the last
// fill.
bool windowmenu_changed();
// The window the window-menu item shows, or null (also when it has gone).
t_object *windowmenu_window(t_atom_long itemid);
// Tells the menu bar object (bound to "menubar") the index of the item in the window menu.
void windowmenu_markwindow(t_atom_long itemid);
// Asks every window to close (the window class's "closeall"); nonzero when one refused.
t_atom_long windows_closeall();
// The patcher of every window gets "dirty" 0.
void windows_setallclean();
// The window object of every program window gets "refresh", the last of the toolkit's list
// first.
void windows_refreshall();
