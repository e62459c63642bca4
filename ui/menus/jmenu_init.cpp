// command layer start: registering the classes of commands, menus, toolbars and enumerations,
// and emptying every table.
#include "ui/menus/jmenu_internal.h"

#include "graphics/sysmenu.h"
#include "vek_object.h"
#include "vek_symbol.h"

void jmenu_init() {
    static bool done = false;
    if (done) return;
    done = true;
    jcommand_initclass();
    jmenu_initclass();
    jtoolbar_initclasses();
    jmenu_initenumclasses();
    jmenu_initpopupclass();
    for (const char *name : {"window", "owner", "vek", "-", "updatecommand", "getassoc", "getwind",
                             "optionsdirty", "__jmenu_proxy__", "invoke", "enumerate", "proxypop"})
        gensym(name);
}

namespace {

// Takes the menu bars' menus out of the application's native menu bar.
void remove_from_menubar(const JmenuTables &t) {
    t_sysmenu *bar = sysmenu_getmenubar();
    for (const t_jmenubar *menubar : t.menubars)
        for (const t_jmenu *menu : *menubar->menus)
            for (t_atom_long i = sysmenu_itemcount(bar); i > 0; --i)
                if (sysmenu_getsubmenu(bar, i) == menu->sysmenu) sysmenu_deleteitem(bar, i);
}

} // namespace

void jmenu_reset() {
    JmenuTables &t = jmenu_tables();
    remove_from_menubar(t);
    const std::vector<t_jmenu *> menus = t.allmenus;
    for (t_jmenu *menu : menus)
        object_free(&menu->ob);
    for (t_object *x : t.owned)
        object_free(x);
    if (t.interface) object_free(t.interface);
    t = JmenuTables{};
}
