// menubar.h: the custom menu bar a switched-on "menubar" object shows in place of the
// application's own, as the program's window reads it, and the choice of one of its items.
#pragma once

#include <string>
#include <vector>

#include "vek_types.h"

struct MenubarShownItem {
    t_atom_long id;    // unique while the bar is shown
    t_symbol *command; // the command the item sends ("customabout"), or null for a script item
    std::string text;
    char shortcut; // 0: none
    bool enabled;
    bool checked;
};

struct MenubarShownMenu {
    std::string title;
    std::vector<MenubarShownItem> items;
};

// The menus of the custom bar shown now, left to right; empty while the application's own bar
// is shown.
std::vector<MenubarShownMenu> menubar_shown();
// Chooses the shown item with that id as a click on it does: its command or its number reaches
// every switched-on menubar through the object bound to "menubar". Unknown ids do nothing.
void menubar_choose(t_atom_long id);

// Calls changed(arg) whenever the shown bar or one of its items changes (null: nobody); one
// listener at a time, the toolkit's menu bar model.
void menubar_setlistener(void (*changed)(void *), void *arg);

// The script of the menubar object as text, without its creation line (what its editor shows).
std::string menubar_scripttext(t_object *menubar);
// Replaces the script with the text (the editor's OK): a shown bar is switched off, rebuilt from
// the new script and switched on again.
void menubar_setscripttext(t_object *menubar, const std::string &text);
