// command layer stand-ins until it is built: commands by name with their target and check state,
// menus on native menus with the command of each item, enumerated items with their ids, and the
// change counter. No definition file is read.
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "vek_path.h" // before vek_jmenu.h, which uses t_fourcc
#include "vek_jmenu.h"
#include "vek_symbol.h"

struct t_jcommand {
    t_symbol *name;
    t_symbol *target;
    t_atom_long checked;
};

// A menu: its native menu and, item by item, the command and id of each.
struct t_jmenu {
    struct Item {
        t_jcommand *command;
        t_atom_long id;
    };
    t_sysmenu *native;
    std::vector<Item> items;
};

namespace {

// Kept for the whole process, as commands and menus are.
std::map<t_symbol *, t_jcommand *> &g_commands = *new std::map<t_symbol *, t_jcommand *>;
std::map<t_symbol *, t_jmenu *> &g_menus = *new std::map<t_symbol *, t_jmenu *>;
std::vector<t_jmenu *> &g_allmenus = *new std::vector<t_jmenu *>;
t_atom_long g_nextid = 1000;
t_atom_long g_changes = 0;
short g_nextmenuid = 20000; // clear of the ids the menu bar gives

t_atom_long append(t_jmenu *menu, t_jcommand *cmd, const char *text) {
    sysmenu_appenditem(menu->native, text ? text : "");
    sysmenu_cmdid_set(menu->native, sysmenu_itemcount(menu->native), ++g_nextid);
    menu->items.push_back({cmd, g_nextid});
    return g_nextid;
}

} // namespace

void jmenu_init() {}

t_atom_long jmenu_interface_fromfile(const char *, short) {
    return 0;
}

t_jcommand *jcommand_lookup(t_symbol *name) {
    auto found = g_commands.find(name);
    return found == g_commands.end() ? nullptr : found->second;
}

t_jcommand *jcommand_new(t_symbol *name, t_symbol *, t_symbol *target, t_symbol *, t_symbol *,
                         t_symbol *, t_symbol *, const char *, t_atom_long flags, char, t_symbol *,
                         t_symbol *, t_symbol *, t_symbol *, t_symbol *, t_atom_long, t_atom *) {
    auto *x = new t_jcommand{name, target ? target : gensym("vek"), (flags & 16) ? 1 : 0};
    g_commands[name] = x;
    return x;
}

t_jmenu *jmenu_new(t_symbol *name, t_symbol *label, t_symbol *, t_symbol *, t_symbol *, t_symbol *,
                   t_symbol *, t_symbol *, char, t_atom_long, t_atom *) {
    auto *m = new t_jmenu{};
    m->native = sysmenu_new(g_nextmenuid++, label ? label->s_name : "");
    sysmenu_setreference(m->native, 0, reinterpret_cast<t_ptr_int>(m));
    g_menus[name] = m;
    g_allmenus.push_back(m);
    return m;
}

t_jmenu *jmenu_lookup(t_symbol *name) {
    auto found = g_menus.find(name);
    return found == g_menus.end() ? nullptr : found->second;
}

t_sysmenu *jmenu_getsysmenu(t_jmenu *menu) {
    return menu ? menu->native : nullptr;
}

void jmenu_addcommand(t_jmenu *menu, t_jcommand *cmd) {
    if (menu && cmd) append(menu, cmd, cmd->name->s_name);
}

t_atom_long jmenu_addenumitem(t_jmenu *menu, t_jcommand *cmd, const char *text) {
    if (!menu) return 0;
    ++g_changes;
    return append(menu, cmd, text);
}

void jmenu_clearenums(t_jmenu *menu, t_jcommand *cmd) {
    if (!menu) return;
    for (size_t i = menu->items.size(); i-- > 0;)
        if (menu->items[i].command == cmd) {
            sysmenu_deleteitem(menu->native, static_cast<t_atom_long>(i + 1));
            menu->items.erase(menu->items.begin() + static_cast<long>(i));
        }
    ++g_changes;
}

void jcommand_enumerate(t_jcommand *, t_jmenu *) {}

void jmenu_command_invalidate(t_symbol *, t_jmenu *, t_object *) {}

t_atom_long jmenu_command_enable(t_symbol *name, t_atom_long state) {
    t_jcommand *cmd = jcommand_lookup(name);
    if (!cmd) return -1;
    for (t_jmenu *m : g_allmenus)
        for (size_t i = 0; i < m->items.size(); ++i)
            if (m->items[i].command == cmd)
                sysmenu_setitem(m->native, static_cast<t_atom_long>(i + 1), state);
    return 0;
}

void jmenu_command_enableall_fortarget(t_symbol *target, t_atom_long state) {
    for (auto &c : g_commands)
        if (c.second->target == target) jmenu_command_enable(c.first, state);
}

t_atom_long jmenu_command_setstate(t_symbol *name, t_atom_long state) {
    t_jcommand *cmd = jcommand_lookup(name);
    if (!cmd) return -1;
    cmd->checked = state;
    return 0;
}

t_atom_long jmenu_command_getstate(t_symbol *name, t_atom_long *state) {
    t_jcommand *cmd = jcommand_lookup(name);
    if (!cmd) return -1;
    if (state) *state = cmd->checked;
    return 0;
}

t_atom_long jmenu_changecount() {
    return g_changes;
}

void jmenu_enumerate_path(t_jmenu *, t_jcommand *, short, t_atom_long, t_jmenu_filterfn, t_symbol *,
                          t_hashtab *) {}

t_atom_long jmenu_enumerate_getfile(t_hashtab *, t_atom_long, t_fourcc *, char *, short *,
                                    t_atom_long *) {
    return -1;
}

t_atom_long jmenu_enumerate_findfile(t_symbol *, t_fourcc *, char *, short *) {
    return -1;
}

void jmenu_watchpath(short, t_symbol *) {}
