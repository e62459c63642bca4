// sysmenu_internal.h: the in-memory native menu shared by the files of graphics/sysmenu*: its
// items, its record and the set of live menus.
#pragma once

#include <string>
#include <vector>

#include "vek_sysmenu.h"

struct t_sysmenu_item {
    std::u16string text; // as stored: "&&" is a literal ampersand, "&x" marks x
    t_atom_long cmdid = 0;
    t_sysmenu *submenu = nullptr; // not owned
    bool enabled = true;
    bool checked = false;
    bool separator = false;
    bool raw = false; // appended without the text step
};

struct t_sysmenu {
    std::vector<t_sysmenu_item> items;
    t_sysmenu_data *data = nullptr; // null: no record (the menu bars)
};

// The menu when it is live, else null: calls on null and destroyed menus fail quietly.
t_sysmenu *sysmenu_live(t_sysmenu *menu);
// The item of a 1-based number, or null.
t_sysmenu_item *sysmenu_item(t_sysmenu *menu, t_atom_long item);
// A new live menu without record, and the destruction of any menu (its submenus stay; items of
// other menus that hung it lose it).
t_sysmenu *sysmenu_make();
void sysmenu_unmake(t_sysmenu *menu);
// UTF-8 to the stored form and back; bytes that are not UTF-8 become U+FFFD.
std::u16string sysmenu_utf16(const char *text);
std::string sysmenu_utf8(const std::u16string &text);
