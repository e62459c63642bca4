// command layer start: registering the classes of commands, menus, toolbars and enumerations,
// and emptying every table.
#include "app/jmenu_internal.h"

#include "vek_object.h"
#include "vek_symbol.h"

// Registers the command layer's classes and interns its selectors once per process, a static flag
// making later calls return at once. jmenu_reset frees the menus and objects in the shared tables
// but leaves the classes registered.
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

void jmenu_reset() {
    JmenuTables &t = jmenu_tables();
    // The loop walks a copy, so it stays valid even if freeing a menu changes allmenus.
    const std::vector<t_jmenu *> menus = t.allmenus;
    for (t_jmenu *menu : menus)
        object_free(&menu->ob);
    for (t_object *x : t.owned)
        object_free(x);
    if (t.interface) object_free(t.interface);
    t = JmenuTables{};
}
