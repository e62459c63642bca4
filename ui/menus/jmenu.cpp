// menus: the class "menu" over a native menu, its item records, the tables of menus and items by
// id, and appending commands, separators and submenus.
#include "ui/menus/jmenu_internal.h"

#include <algorithm>

#include "runtime/host/servicehooks.h"
#include "runtime/host/nativecall.h"
#include "runtime/host/object.h"
#include "vek_atom.h"
#include "vek_class.h"
#include "vek_object.h"
#include "vek_post.h"
#include "vek_symbol.h"
#include "vek_sysmenu.h"

namespace {

// Keeps each menu as a vector of item records that runs in step with the rows of a native menu:
// index 0 is native position 1. Building a menu turns names into separators, commands or submenus
// at once, so commands and submenus must be registered before the menu that names them. These
// paths end in jmenu_appenditem, which adds record and row together; command items also enter
// shared tables by id, and forget_item takes them out when a record goes. The menu deletes its
// records, except the one separator record.
t_class *g_menuclass = nullptr;

// All separators share this record.
t_jmenuitem g_separator{JMENUITEM_SEPARATOR, nullptr, nullptr, nullptr, 0, 1, {}, 0, 0, 0, 0, ""};

// Erases the id only while it still maps to this very record, so a newer item entered under the
// same id keeps its entries. Separator and submenu items are not entered in these tables.
void forget_item(const t_jmenuitem *item) {
    if (item->kind != JMENUITEM_COMMAND) return;
    JmenuTables &t = jmenu_tables();
    const auto found = t.itemsbyid.find(item->id);
    if (found != t.itemsbyid.end() && found->second == item) {
        t.itemsbyid.erase(found);
        t.commandsbyid.erase(item->id);
        t.files.erase(item->id);
    }
}

// Two menus may have had the same name, and the table then holds the later one; the name is erased
// only if it still means this menu. Menus hung on the items are not freed here, only the records
// are.
void jmenu_free(t_jmenu *x) {
    JmenuTables &t = jmenu_tables();
    const auto found = t.menus.find(x->name);
    if (found != t.menus.end() && found->second == x) t.menus.erase(found);
    t.allmenus.erase(std::remove(t.allmenus.begin(), t.allmenus.end(), x), t.allmenus.end());
    for (t_jmenuitem *item : *x->items) {
        forget_item(item);
        if (item->command) jcommand_dropmenu(item->command, x);
        if (item != &g_separator) delete item;
    }
    delete x->items;
    if (x->sysmenu) sysmenu_setreference(x->sysmenu, 0, 0);
    sysmenu_dispose(x->sysmenu);
}

void *jmenu_updatemethod(t_jmenu *x, t_object *o) {
    jmenu_update(x, o);
    return nullptr;
}

// Restores the stored positions after a removal: with the second of four items gone, the old third
// sits at index 1 and gets position 2. The separator is skipped because one record stands for many
// rows.
void renumber(t_jmenu *menu) {
    auto &items = *menu->items;
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i] != &g_separator) items[i]->position = static_cast<int16_t>(i + 1);
}

// Turns one entry of a menu definition into its item.
void add_entry(t_jmenu *x, const t_atom &entry) {
    if (atom_gettype(&entry) != ATOM_SYM) return;
    // After the dash, a name is tried as a command first, so a command hides a menu of the same
    // name.
    t_symbol *name = atom_getsym(&entry);
    if (name == gensym("-")) {
        jmenu_addseparator(x);
    } else if (t_jcommand *cmd = jcommand_lookup(name)) {
        jmenu_addcommand(x, cmd);
    } else if (t_jmenu *sub = jmenu_lookup(name); sub && sub != x) {
        jmenu_addsubmenu(x, sub, jcommand_lookup(sub->defaultcommand));
    } else { // a menu naming itself is not defined yet: it would hold itself
        error("jmenu: %s: reference to undefined command or submenu", name->s_name);
    }
}

void append_native(t_jmenu *menu, t_jmenuitem *item, const std::string &shown) {
    // Counted before the row is added, hence the 1: with two rows present the new one is at 3. The
    // record is already in the vector, so its size gives 3 as well.
    const t_atom_long position = sysmenu_itemcount(menu->sysmenu) + 1;
    sysmenu_appendrawitem(menu->sysmenu, shown.c_str());
    item->position = static_cast<int16_t>(menu->items->size());
    if (item->kind == JMENUITEM_COMMAND) {
        sysmenu_cmdid_set(menu->sysmenu, position, item->id);
        if (item->command->checked) sysmenu_checkitem(menu->sysmenu, position, 1);
        JmenuTables &t = jmenu_tables();
        t.commandsbyid[item->id] = item->command;
        t.itemsbyid[item->id] = item;
        item->command->itemid = item->id;
    }
    if (item->submenu) sysmenu_assignsubmenu(menu->sysmenu, position, item->submenu->sysmenu);
    // Covers items disabled before they were appended, as in jmenu_adddisabledtext.
    if (!item->enabled) sysmenu_setitem(menu->sysmenu, position, 0);
}

char navkey_of(const t_jmenuitem *item) {
    if (item->kind == JMENUITEM_SUBMENU) return item->submenu ? item->submenu->navkey : 0;
    return item->command ? item->command->navkey : 0;
}

} // namespace

JmenuTables &jmenu_tables() {
    static JmenuTables tables;
    return tables;
}

// Gives only functions that take their arguments as plain C values, since callers cast the result
// to a C signature; a method declared with other argument types yields null, like a missing one.
// The unsigned cast keeps a type code above 127 from comparing as negative.
method jmenu_directmethod(t_object *x, t_symbol *s) {
    if (!x || !object_valid(x)) return nullptr;
    const t_messlist *m = class_mess(object_class(x), s);
    if (!m) return nullptr;
    const int type = static_cast<unsigned char>(m->m_type[0]);
    return type == ATOM_CCALL || type == ATOM_NONE ? m->m_fun : nullptr;
}

t_object *jmenu_askobject(t_object *x, const char *name) {
    method m = jmenu_directmethod(x, gensym(name));
    auto *answer = m ? static_cast<t_object *>(method_as<void *(*)(t_object *)>(m)(x)) : nullptr;
    return answer && object_valid(answer) ? answer : nullptr;
}

t_symbol *jmenu_empty() {
    static t_symbol *empty = gensym("");
    return empty;
}

// The translation table is the application's, asked through its hooks.
t_symbol *jmenu_tr(const char *text) {
    if (translation_hooks().gensym_tr) return translation_hooks().gensym_tr(text);
    return gensym(text ? text : "");
}

const char *jmenu_name(t_symbol *s) {
    return s ? s->s_name : "";
}

void jmenu_initclass() {
    if (g_menuclass) return;
    g_menuclass = class_new("menu", nullptr, as_method(jmenu_free), sizeof(t_jmenu), nullptr, 0);
    class_addmethod(g_menuclass, as_method(jmenu_updatemethod), "update", ATOM_CCALL, 0);
    class_register(gensym("nobox"), g_menuclass);
}

t_jmenu *jmenu_new(t_symbol *name, t_symbol *label, t_symbol *enabler, t_symbol *icon,
                   t_symbol *downicon, t_symbol *caption, t_symbol *downcaption,
                   t_symbol *defaultcommand, char navkey, t_atom_long argc, t_atom *argv) {
    jmenu_initclass();
    auto *x = static_cast<t_jmenu *>(object_alloc(g_menuclass));
    if (!x) return nullptr;
    // Null arguments become the empty symbol, so later code can compare with jmenu_empty and read
    // s_name without a null test.
    auto sym = [](t_symbol *s) { return s ? s : jmenu_empty(); };
    x->name = sym(name);
    x->label = jmenu_tr(sym(label)->s_name);
    x->enabler = sym(enabler);
    x->icon = sym(icon);
    x->downicon = sym(downicon);
    x->caption = jmenu_tr(sym(caption)->s_name);
    x->downcaption = jmenu_tr(sym(downcaption)->s_name);
    x->defaultcommand = sym(defaultcommand);
    x->navkey = navkey;
    x->items = new std::vector<t_jmenuitem *>;
    JmenuTables &t = jmenu_tables();
    x->sysmenu = sysmenu_new(t.nextmenuid++, jmenu_itemtext(x->label->s_name, navkey).c_str());
    sysmenu_setreference(x->sysmenu, 0, reinterpret_cast<t_ptr_int>(x));
    t.menus[x->name] = x;
    t.allmenus.push_back(x);
    // Comes last: the entries need the vector and the native menu, and x must already be under its
    // name for add_entry to notice a menu that names itself.
    for (t_atom_long i = 0; argv && i < argc; ++i)
        add_entry(x, argv[i]);
    return x;
}

t_jmenu *jmenu_lookup(t_symbol *name) {
    const auto &menus = jmenu_tables().menus;
    const auto found = menus.find(name);
    return found == menus.end() ? nullptr : found->second;
}

t_sysmenu *jmenu_findsysmenu(const char *name) {
    return name ? jmenu_getsysmenu(jmenu_lookup(gensym(name))) : nullptr;
}

t_sysmenu *jmenu_getsysmenu(t_jmenu *menu) {
    return menu ? menu->sysmenu : nullptr;
}

t_jmenuitem *jmenuitem_new(t_jcommand *cmd, t_atom_long id) {
    auto *item = new t_jmenuitem{};
    item->kind = JMENUITEM_COMMAND;
    item->command = cmd;
    item->id = id;
    item->enabled = 1;
    if (cmd) item->shortcut = cmd->shortcut;
    return item;
}

void jmenu_appenditem(t_jmenu *menu, t_jmenuitem *item, const char *text) {
    if (!menu || !item) return;
    // Pushed before the native row is made, because the positions below are read from the vector's
    // size.
    menu->items->push_back(item);
    if (item->kind == JMENUITEM_SEPARATOR) {
        sysmenu_appendseparator(menu->sysmenu);
        return;
    }
    item->menu = menu;
    item->text = text ? text : "";
    // An ordinary item whose text is a dash shows as a separator but keeps its own record; it gets
    // no table entries, so jmenu_lookupitem_byid does not find it.
    if (item->text == "-") {
        sysmenu_appendseparator(menu->sysmenu);
        item->position = static_cast<int16_t>(menu->items->size());
        return;
    }
    append_native(menu, item,
                  jmenu_itemtext(item->text.c_str(), navkey_of(item)) +
                      jmenu_shortcuttext(item->shortcut));
}

void jmenu_addseparator(t_jmenu *menu) {
    jmenu_appenditem(menu, &g_separator, nullptr);
}

// The item points at the submenu without owning it. A command, if given, is told of the submenu,
// not of the menu above it.
void jmenu_addsubmenu(t_jmenu *menu, t_jmenu *submenu, t_jcommand *cmd) {
    if (!menu || !submenu) return;
    auto *item = new t_jmenuitem{};
    item->kind = JMENUITEM_SUBMENU;
    item->submenu = submenu;
    item->command = cmd;
    item->enabled = 1;
    if (cmd) jcommand_addmenu(cmd, submenu);
    jmenu_appenditem(menu, item, submenu->label->s_name);
}

void jmenu_addcommand(t_jmenu *menu, t_jcommand *cmd) {
    if (!menu || !cmd) return;
    jcommand_addmenu(cmd, menu);
    if (cmd->enummsg != jmenu_empty()) {
        jcommand_enumerate(cmd, menu);
        return;
    }
    // The first plain command becomes the default when none was named, and add_entry uses it when
    // this menu is hung in another.
    if (menu->defaultcommand == jmenu_empty()) menu->defaultcommand = cmd->name;
    jmenu_appenditem(menu, jmenuitem_new(cmd, jmenu_newid(cmd)), cmd->label->s_name);
}

// Compares record addresses and counts from 1; 0 means the item is not in this menu. For the
// shared separator it would give the first one.
t_atom_long jmenu_position(t_jmenu *menu, const t_jmenuitem *item) {
    if (!menu) return 0;
    const auto &items = *menu->items;
    const auto found = std::find(items.begin(), items.end(), item);
    return found == items.end() ? 0 : static_cast<t_atom_long>(found - items.begin()) + 1;
}

void jmenu_clearitems(t_jmenu *menu) {
    while (!menu->items->empty())
        jmenu_removeitem(menu, menu->items->size() - 1);
}

void jmenu_removeitem(t_jmenu *menu, size_t index) {
    auto &items = *menu->items;
    if (index >= items.size()) return;
    t_jmenuitem *item = items[index];
    sysmenu_deleteitem(menu->sysmenu, static_cast<t_atom_long>(index + 1));
    items.erase(items.begin() + static_cast<std::ptrdiff_t>(index));
    forget_item(item);
    if (item != &g_separator) delete item;
    renumber(menu);
}

// The check mark is read from the native row, not from the command; an item in no menu has
// position 0 and counts as unchecked.
bool jmenuitem_checked(const t_jmenuitem *item) {
    t_atom_long flag = 0;
    const t_atom_long position = jmenu_position(item->menu, item);
    if (!position) return false;
    sysmenu_getcheck(item->menu->sysmenu, position, &flag);
    return flag != 0;
}

void jmenuitem_enable(t_jmenuitem *item, bool enable) {
    item->enabled = enable ? 1 : 0;
    // Outside a menu only the flag changes, and append_native applies it later.
    if (const t_atom_long position = jmenu_position(item->menu, item))
        sysmenu_setitem(item->menu->sysmenu, position, enable ? 1 : 0);
}

void jmenuitem_settext(t_jmenuitem *item, const char *text) {
    item->text = text ? text : "";
    const t_atom_long position = jmenu_position(item->menu, item);
    if (!position) return;
    const std::string shown =
        jmenu_itemtext(item->text.c_str(), navkey_of(item)) + jmenu_shortcuttext(item->shortcut);
    sysmenu_processitemtext(item->menu->sysmenu, position, shown.c_str());
}

void jmenu_checkcommand(t_atom_long position, t_jmenu *menu, t_atom_long state) {
    if (menu) sysmenu_checkitem(menu->sysmenu, position, state);
}

void jmenu_enablecommand(t_atom_long position, t_jmenu *menu, t_atom_long state) {
    // Positions count from 1 here, so 0 or one past the last item is refused before indexing.
    if (!menu || position < 1 || position > static_cast<t_atom_long>(menu->items->size())) return;
    t_jmenuitem *item = (*menu->items)[static_cast<size_t>(position - 1)];
    // Disabling the shared separator record would affect every menu that uses it.
    if (item != &g_separator) jmenuitem_enable(item, state != 0);
}

t_jmenuitem *jmenu_lookupitem_byid(t_atom_long itemid) {
    const auto &items = jmenu_tables().itemsbyid;
    const auto found = items.find(itemid);
    return found == items.end() ? nullptr : found->second;
}

t_atom_long jmenu_changecount() {
    return jmenu_tables().changecount;
}

// A null item gives -1 and leaves state unwritten.
t_atom_long jmenu_item_getcheck(t_jmenuitem *item, t_atom_long *state) {
    if (!item) return -1;
    if (state) *state = jmenuitem_checked(item) ? 1 : 0;
    return 0;
}
