// jmenu_internal.h: the records of commands, menus, menu items, the menu bar and toolbars, the
// program-wide tables that find them, and what the files of the command layer share.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "vek_dictionary.h"
#include "vek_jmenu.h"
#include "vek_types.h"

// A parsed shortcut: the key code (a character, 9 the delete key, 16 a function key), the kind,
// the function-key number and the modifier bits.
struct t_jshortcut {
    int32_t keycode;
    int16_t kind;
    int16_t fkey;
    int16_t modifiers;
    int16_t spare;
};

enum : int16_t { SHORTCUT_NONE = 0, SHORTCUT_CHAR = 1, SHORTCUT_FKEY = 2 };
enum : int16_t { SHORTCUT_SHIFT = 1, SHORTCUT_ALT = 2, SHORTCUT_CTRL = 4 };
enum : int32_t { SHORTCUT_DELKEY = 9, SHORTCUT_FKEYCODE = 16 };

// Command flags, as the interface definition's "flags" gives them: a toggle, a toggle that does
// not report "optionsdirty", enumerated entries in a submenu of their own, initially checked, and
// a caption that heads the items after it in a circle menu instead of being an item.
enum : t_atom_long {
    JCOMMAND_TOGGLE = 1,
    JCOMMAND_QUIETTOGGLE = 2,
    JCOMMAND_SUBMENU = 8,
    JCOMMAND_CHECKED = 16,
    JCOMMAND_HEADER = 0x100,
};

struct t_jcommand {
    t_object ob;
    t_symbol *name;
    t_symbol *label;
    t_symbol *target;
    t_symbol *invmsg;
    t_symbol *invlabel;
    t_symbol *enummsg;
    t_symbol *enumtarget;
    t_symbol *icon;
    t_symbol *downicon;
    t_symbol *downcaption;
    t_symbol *caption;
    t_symbol *extra;
    t_symbol *cluename;
    t_atom_long flags;
    t_jshortcut shortcut;
    t_atom_long checked;
    char navkey;
    t_atom_long itemid;
    t_atom_long fixedid; // set by jmenu_command_setid: the id every new item of it takes
    std::vector<t_jmenu *> *menus;
};

enum : t_atom_long { JMENU_ENUMSUBMENU = 1, JMENU_FOLDER = 2 };

struct t_jmenu {
    t_object ob;
    t_symbol *name;
    t_symbol *label;
    t_symbol *enabler;
    t_symbol *icon;
    t_symbol *downicon;
    t_symbol *downcaption;
    t_symbol *caption;
    t_symbol *defaultcommand;
    char navkey;
    std::vector<t_jmenuitem *> *items;
    t_atom_long flags;
    t_sysmenu *sysmenu;
};

enum : int32_t { JMENUITEM_COMMAND = 1, JMENUITEM_SUBMENU = 2, JMENUITEM_SEPARATOR = 3 };
// Item flags: made by an enumeration; holds the submenu of its command's enumerated entries.
enum : int32_t { JMENUITEM_ENUMERATED = 1, JMENUITEM_HOLDER = 2 };

struct t_jmenuitem {
    int32_t kind;
    t_jmenu *menu;
    t_jmenu *submenu;
    t_jcommand *command;
    t_atom_long id;
    char enabled;
    t_jshortcut shortcut;
    int16_t position;
    int16_t textchanged;
    int32_t flags;
    int32_t enumvalue;
    std::string text; // the text without navigation mark and shortcut
};

struct t_jmenubar {
    t_object ob;
    t_symbol *id;
    std::vector<t_jmenu *> *menus;
};

struct t_jtoolbaritem {
    t_object ob;
    t_symbol *name;
    t_jcommand *command;
    t_jmenu *menu;
};

struct t_jtoolbar {
    t_object ob;
    t_symbol *id;
    std::vector<t_jtoolbaritem *> *items;
    t_atom_long flags;
};

struct t_jenum {
    t_object ob;
    t_fourcc type;
    t_symbol *name;
    short folder;
    t_atom_long extra;
};

// A file a folder enumeration listed as an item.
struct JmenuFile {
    t_fourcc type;
    t_symbol *name;
    short folder;
};

// The program-wide tables.
struct JmenuTables {
    std::unordered_map<t_symbol *, t_jcommand *> commands;
    std::unordered_map<t_atom_long, t_jcommand *> commandsbyid;
    std::unordered_map<t_atom_long, t_jmenuitem *> itemsbyid;
    std::unordered_map<t_symbol *, t_jmenu *> menus;
    std::map<t_atom_long, JmenuFile> files; // by item id
    std::unordered_map<t_symbol *, t_jtoolbar *> toolbars;
    std::vector<t_jmenubar *> menubars;
    t_atom_long nextid = 4353;
    short nextmenuid = 256;
    t_atom_long changecount = 0;
    t_object *commandobject = nullptr; // the object a running command or open popup is for
    t_object *updateobject = nullptr;  // during a popup: replaces the object given to updates
    t_object *interface = nullptr;     // the definition's "interface" dictionary
    std::vector<t_object *> owned;     // every command, menu bar, toolbar and watcher made
    std::vector<t_jmenu *> allmenus;   // every menu not yet freed
};
JmenuTables &jmenu_tables();

// Class registration of each family (jmenu_init calls them once).
void jcommand_initclass();
void jmenu_initclass();
void jmenu_initenumclasses();
void jmenu_initpopupclass();
void jtoolbar_initclasses();

t_symbol *jmenu_empty();
// The symbol of the text's translation when the application has a translation active, else the
// symbol of the text itself.
t_symbol *jmenu_tr(const char *text);
// The object's direct-call method of that name, or null: a typed message of the name is not
// called with pointers.
method jmenu_directmethod(t_object *x, t_symbol *s);
// The answer of the object's direct-call method of that name without arguments, as an object.
t_object *jmenu_askobject(t_object *x, const char *name);
// The symbol's text, or "" for null.
const char *jmenu_name(t_symbol *s);
// Parses a shortcut text (null or empty: none).
t_jshortcut jcommand_parseshortcut(const char *text);
// The shortcut text of a menu item (TAB first); empty for none.
std::string jmenu_shortcuttext(const t_jshortcut &s);
// The item text: the label with "&" before the first character equal to the navigation key.
std::string jmenu_itemtext(const char *label, char navkey);
// A new item id: the command's standard id or fixed id, else the next of the counter.
t_atom_long jmenu_newid(t_jcommand *cmd);
// A new enabled kind-1 record of the command with its shortcut.
t_jmenuitem *jmenuitem_new(t_jcommand *cmd, t_atom_long id);
// The 1-based position of the item in its menu, 0 when it is not in it.
t_atom_long jmenu_position(t_jmenu *menu, const t_jmenuitem *item);
// Gives the command its declared attributes: count pairs of atoms (name, type); the types
// "name", "number" and "index" check the command's matching items when the value changes.
void jcommand_declareattributes(t_jcommand *x, t_atom_long count, t_atom *pairs);
// Records the menu among the command's menus (once).
void jcommand_addmenu(t_jcommand *cmd, t_jmenu *menu);
void jcommand_dropmenu(t_jcommand *cmd, t_jmenu *menu);
// Runs the command of the item for the object: -1 without a receiver, else 0.
t_atom_long jcommand_execute(t_jcommand *cmd, t_atom_long itemid, t_object *x);
// The native item's check mark.
bool jmenuitem_checked(const t_jmenuitem *item);
// Enables or greys the item, natively too.
void jmenuitem_enable(t_jmenuitem *item, bool enable);
// Replaces the item's text and shows it with its navigation key and shortcut.
void jmenuitem_settext(t_jmenuitem *item, const char *text);
// Each item of the command in each of its menus.
template <typename Fn> void jcommand_eachitem(t_jcommand *cmd, Fn fn) {
    if (!cmd || !cmd->menus) return;
    for (t_jmenu *menu : *cmd->menus)
        for (t_jmenuitem *item : *menu->items)
            if (item->command == cmd && item->kind == JMENUITEM_COMMAND) fn(item);
}
// Removes every record of the menu.
void jmenu_clearitems(t_jmenu *menu);
// Removes one record from its menu (native item and both id tables) and frees it.
void jmenu_removeitem(t_jmenu *menu, size_t index);
// Creates the enumeration entry class record; null without memory.
t_jenum *jenum_new(t_fourcc type, t_symbol *name, short folder, t_atom_long extra);
// The command of the item resolved for the object: its receiver, or null.
t_object *jcommand_receiver(t_jcommand *cmd, t_object *x);
// Asks the target's "updatecommand" for the name; false when it has no such method.
bool jmenu_askupdate(t_object *target, t_symbol *name, bool *enable);

// Reads the definition's dictionary into commands, menus, the menu bar and toolbars.
void jcommand_fromdictionary(t_dictionary *d);
void jmenu_fromdictionary(t_dictionary *d);
void jmenubar_new(t_dictionary *d);
void jtoolbar_fromdictionary(t_dictionary *d);
// Builds everything from the "interface" dictionary, which the tables keep from now on.
void jmenu_interface_build(t_dictionary *interface);
// A menu bar of the named menus (symbols; others skipped), appended to the application's native
// menu bar; kept for the program's life.
t_jmenubar *jmenubar_make(t_symbol *id, t_atom_long argc, t_atom *argv);
// A toolbar of command or menu names (a non-symbol gives an item of the empty name), stored by
// id.
t_jtoolbar *jtoolbar_new(t_symbol *id, t_atom_long flags, t_atom_long argc, t_atom *argv);

// The application's "updatemenu" for the native menu about to open.
void jmenu_updatemenu(t_sysmenu *menu);
// Runs the command of an id chosen in a window's menu bar or by its key: the item's menu is
// updated first ("updatemenu" of the application) and a greyed item runs nothing.
void jmenu_menucommand(t_atom_long itemid, t_object *window);
// The native menu of the menu of that name, or null.
t_sysmenu *jmenu_findsysmenu(const char *name);
// The label of a command or menu ("command" or "menu" kind) by name, or null.
const char *jmenu_labelof(t_symbol *kind, t_symbol *name);

// Frees every record and empties the tables: the state of a program that has read no
// definition yet.
void jmenu_reset();
