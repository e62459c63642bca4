// sysmenu bar: the application's menu bar made at start-up, the menus inserted into it, and the
// saved default bar it can be restored from; every change refreshes the windows' menu bars
// through the windows' hook.
#include "graphics/sysmenu.h"
#include "graphics/sysmenu_internal.h"

#include <utility>

namespace {

t_sysmenu *g_menubar = nullptr;
t_sysmenu *g_default = nullptr;
t_sysmenu_menufinder g_findmenu = nullptr;

// The position of the bar's first item of that command id, or the end.
size_t position_of(t_sysmenu *bar, t_atom_long cmdid) {
    for (size_t i = 0; i < bar->items.size(); ++i)
        if (bar->items[i].cmdid == cmdid) return i;
    return bar->items.size();
}

} // namespace

SysmenuWindowHooks &sysmenu_windowhooks() {
    static SysmenuWindowHooks hooks{nullptr, nullptr};
    return hooks;
}

void sysmenu_refreshmenubars(void) {
    if (sysmenu_windowhooks().refreshmenubars) sysmenu_windowhooks().refreshmenubars();
}

void sysmenu_makemenubar() {
    if (!sysmenu_live(g_menubar)) g_menubar = sysmenu_make();
}

t_sysmenu *sysmenu_getmenubar(void) {
    return sysmenu_live(g_menubar);
}

void sysmenu_setdefaultmenubar(t_sysmenu *menu) {
    g_default = menu;
}

t_sysmenu *sysmenu_getdefaultmenubar(void) {
    return sysmenu_live(g_default);
}

t_sysmenu_menufinder sysmenu_setmenufinder(t_sysmenu_menufinder find) {
    return std::exchange(g_findmenu, find);
}

// Before an id that no item of the bar has, the menu goes at the end.
void sysmenu_insert(t_sysmenu *menu, t_atom_long before) {
    t_sysmenu *bar = sysmenu_getmenubar();
    if (!bar || !sysmenu_live(menu) || before < 0) return;
    t_sysmenu_item item;
    item.text = sysmenu_utf16(menu->data ? menu->data->title : "");
    item.cmdid = menu->data ? static_cast<unsigned short>(menu->data->id) : 0;
    item.submenu = menu;
    const size_t at = before == 0 ? bar->items.size() : position_of(bar, before);
    bar->items.insert(bar->items.begin() + static_cast<std::ptrdiff_t>(at), std::move(item));
    sysmenu_refreshmenubars();
}

void sysmenu_clearmenubar(void) {
    t_sysmenu *bar = sysmenu_getmenubar();
    if (!bar) return;
    bar->items.clear();
    sysmenu_refreshmenubars();
}

// Without a saved default bar the application's bar is kept as it is rather than emptied.
void sysmenu_restoremenubar(void) {
    t_sysmenu *bar = sysmenu_getmenubar();
    t_sysmenu *saved = sysmenu_getdefaultmenubar();
    if (!bar || !saved) return;
    bar->items.clear();
    sysmenu_copymenuitems(saved, bar);
    sysmenu_refreshmenubars();
}

t_atom_long sysmenu_gethelp(t_sysmenu **menu) {
    t_sysmenu *help = g_findmenu ? sysmenu_live(g_findmenu("helpmenu")) : nullptr;
    if (menu) *menu = help;
    return help ? 0 : -1;
}
