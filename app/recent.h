// recent.h: the lists of recent files and recent projects behind the recent-items menus,
// remembered across runs in "recentitems.txt" of the preferences folder.
#pragma once

#include "vek_path.h" // before vek_jmenu.h, which uses t_fourcc
#include "vek_jmenu.h"
#include "vek_types.h"

// One recent item: its file name and folder, the file type, the menu item that shows it (0 until
// shown) and its full path name (made on first use).
struct t_recententry {
    t_symbol *name;
    short path;
    t_atom_long type;
    t_atom_long itemid;
    t_symbol *fullpath;
};

// Records the use of a file (a project when its type is "proj"): it goes to the front of its
// list, which keeps kRecentMax entries, and the file of recent items is written.
void recent_add(const char *name, short path, t_atom_long type, t_atom_long flags);
// The application messages "recentfile" and "recentproject": a file-type symbol, a full path
// name and an optional long; a path that names no file is skipped.
void recent_addbypathname(t_symbol *type, t_symbol *fullpath, bool project);
// Creates both lists and reads the file of recent items, once.
void recent_init();
// Empties both lists and reads the file of recent items again.
void recent_read();
// Replaces the command's entries in the menu by one enabled item per entry whose file exists (its
// name), then, when any is listed, a separator and "Clear Menu", which empties the list. Every
// change of a list fills its menus again at once.
void recent_fillmenu(t_jmenu *menu, t_jcommand *cmd, bool projects);
// Whether the menu shows a file that has gone since, or leaves out one that came back.
bool recent_menuisstale(bool projects);
// The entry shown under the item id, or null.
t_recententry *recent_findfilebyitem(t_atom_long itemid);
t_recententry *recent_findprojectbyitem(t_atom_long itemid);
// The entry whose full path name is that symbol, or null.
t_recententry *recent_findbyname(t_symbol *fullpath, bool projects);
// The full path names of all entries as a new array of symbol atoms (the caller frees it with
// sysmem_freeptr; null when the list is empty).
void recent_getlist(bool projects, t_atom_long *count, t_atom **atoms);
// Empties both lists and writes the empty file.
void recent_clear();
// Empties one list and writes the file.
void recent_clearlist(bool projects);
// Takes the entry out of its list and writes the file.
void recent_remove(t_recententry *entry);

// The application messages of recent items: "openrecent", "openrecentproject", "recentbyname",
// "recentprojectbyname" (each opens the entry found; an entry whose file has gone is reported
// and dropped; the "Clear Menu" item of a menu empties its list), "sendrecentlist",
// "sendrecentprojectlist", "recentfile", "recentproject", "listrecent" and "listrecentprojects".
void recent_addmessages(t_class *c);

// Entries a list keeps.
constexpr int kRecentMax = 20;
