// toolbars: the classes "toolbar" and "toolbaritem", toolbars of command or menu names stored by
// id, and the menu bar "jmenubar" whose menus join the application's native menu bar.
#include "ui/menus/jmenu_internal.h"

#include "runtime/host/nativecall.h"
#include "vek_atom.h"
#include "vek_class.h"
#include "vek_object.h"
#include "vek_symbol.h"
#include "vek_sysmenu.h"

namespace {

// Builds toolbars and menu bars from lists of names and keeps them in the program-wide tables.
// Names are resolved to commands and menus at creation, so these must already exist for an item to
// find them. Each toolbar owns its items, while a menu bar merely refers to its menus. Both are
// also recorded in the table of owned objects.
t_class *g_toolbarclass = nullptr;
t_class *g_itemclass = nullptr;
t_class *g_menubarclass = nullptr;

void jtoolbar_free(t_jtoolbar *x) {
    // The items belong to the toolbar and go before the list that holds them; the commands and
    // menus they point to are left alone.
    for (t_jtoolbaritem *item : *x->items)
        object_free(&item->ob);
    delete x->items;
}

void jmenubar_free(t_jmenubar *x) {
    // Only the list is deleted, not the menus in it.
    delete x->menus;
}

// A menu's item runs the menu's default command.
t_jtoolbaritem *item_new(t_symbol *name) {
    auto *item = static_cast<t_jtoolbaritem *>(object_alloc(g_itemclass));
    if (!item) return nullptr;
    item->name = name;
    item->command = jcommand_lookup(name);
    item->menu = jmenu_lookup(name);
    // A menu takes precedence over a command of the same name: the command found just above is
    // replaced, even by null when the default command is not found.
    if (item->menu) item->command = jcommand_lookup(item->menu->defaultcommand);
    return item;
}

} // namespace

void jtoolbar_initclasses() {
    // The toolbar class stands for all three: they are registered together, so later calls return
    // here.
    if (g_toolbarclass) return;
    g_toolbarclass =
        class_new("toolbar", nullptr, as_method(jtoolbar_free), sizeof(t_jtoolbar), nullptr, 0);
    class_register(gensym("nobox"), g_toolbarclass);
    g_itemclass = class_new("toolbaritem", nullptr, nullptr, sizeof(t_jtoolbaritem), nullptr, 0);
    class_register(gensym("nobox"), g_itemclass);
    g_menubarclass =
        class_new("jmenubar", nullptr, as_method(jmenubar_free), sizeof(t_jmenubar), nullptr, 0);
    class_register(gensym("nobox"), g_menubarclass);
}

t_jtoolbar *jtoolbar_new(t_symbol *id, t_atom_long flags, t_atom_long argc, t_atom *argv) {
    jtoolbar_initclasses();
    auto *x = static_cast<t_jtoolbar *>(object_alloc(g_toolbarclass));
    if (!x) return nullptr;
    x->id = id ? id : jmenu_empty();
    x->flags = flags;
    // The record comes from object_alloc as raw memory, so the vector is made separately and
    // deleted by jtoolbar_free.
    x->items = new std::vector<t_jtoolbaritem *>;
    for (t_atom_long i = 0; argv && i < argc; ++i) {
        t_symbol *name = atom_gettype(&argv[i]) == ATOM_SYM ? atom_getsym(&argv[i]) : jmenu_empty();
        // A name that matches nothing still gets an item, with null command and menu; an item is
        // left out only when its allocation fails.
        if (t_jtoolbaritem *item = item_new(name)) x->items->push_back(item);
    }
    JmenuTables &t = jmenu_tables();
    // A second toolbar of the same id takes over the table entry, while the earlier one stays in
    // the owned list.
    t.toolbars[x->id] = x;
    t.owned.push_back(&x->ob);
    return x;
}

t_jtoolbar *jtoolbar_lookup(t_symbol *id) {
    const auto &toolbars = jmenu_tables().toolbars;
    // Looked up with find, since indexing the map would add a null entry for an unknown id.
    const auto found = toolbars.find(id);
    return found == toolbars.end() ? nullptr : found->second;
}

t_jmenubar *jmenubar_make(t_symbol *id, t_atom_long argc, t_atom *argv) {
    jtoolbar_initclasses();
    auto *x = static_cast<t_jmenubar *>(object_alloc(g_menubarclass));
    if (!x) return nullptr;
    x->id = id ? id : jmenu_empty();
    x->menus = new std::vector<t_jmenu *>;
    for (t_atom_long i = 0; argv && i < argc; ++i) {
        t_jmenu *menu =
            atom_gettype(&argv[i]) == ATOM_SYM ? jmenu_lookup(atom_getsym(&argv[i])) : nullptr;
        // Arguments that are not symbols or name no menu are skipped, so the bar can hold fewer
        // menus than argc.
        if (!menu) continue;
        x->menus->push_back(menu);
        sysmenu_insert(menu->sysmenu, 0);
    }
    JmenuTables &t = jmenu_tables();
    t.menubars.push_back(x);
    t.owned.push_back(&x->ob);
    return x;
}
