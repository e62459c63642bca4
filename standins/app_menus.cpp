// command layer and native menu stand-ins until they are built: commands by name with their
// target and check state, menus as lists of item texts with enable marks, enumerated items with
// their ids, and the change counter. No definition file is read.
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

struct t_sysmenu {
    struct Item {
        std::string text;
        t_jcommand *command;
        t_atom_long id;
        bool enabled;
    };
    std::vector<Item> items;
    t_sysmenu_data data;
};

struct t_jmenu {
    t_sysmenu native;
};

namespace {

// Kept for the whole process, as commands and menus are.
std::map<t_symbol *, t_jcommand *> &g_commands = *new std::map<t_symbol *, t_jcommand *>;
std::map<t_symbol *, t_jmenu *> &g_menus = *new std::map<t_symbol *, t_jmenu *>;
std::vector<t_jmenu *> &g_allmenus = *new std::vector<t_jmenu *>;
t_atom_long g_nextid = 1000;
t_atom_long g_changes = 0;

void each_item(t_jcommand *cmd, void (*fn)(t_sysmenu::Item &, t_atom_long), t_atom_long v) {
    for (t_jmenu *m : g_allmenus)
        for (t_sysmenu::Item &item : m->native.items)
            if (item.command == cmd) fn(item, v);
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

t_jmenu *jmenu_new(t_symbol *name, t_symbol *, t_symbol *, t_symbol *, t_symbol *, t_symbol *,
                   t_symbol *, t_symbol *, char, t_atom_long, t_atom *) {
    auto *m = new t_jmenu{};
    m->native.data.reference = reinterpret_cast<t_ptr_int>(m);
    g_menus[name] = m;
    g_allmenus.push_back(m);
    return m;
}

t_jmenu *jmenu_lookup(t_symbol *name) {
    auto found = g_menus.find(name);
    return found == g_menus.end() ? nullptr : found->second;
}

t_sysmenu *jmenu_getsysmenu(t_jmenu *menu) {
    return menu ? &menu->native : nullptr;
}

t_atom_long sysmenu_itemcount(t_sysmenu *menu) {
    return menu ? static_cast<t_atom_long>(menu->items.size()) : 0;
}

void sysmenu_gettext(t_sysmenu *menu, t_atom_long item, char *text) {
    if (!text) return;
    text[0] = 0;
    if (menu && item >= 1 && item <= sysmenu_itemcount(menu))
        snprintf(text, 256, "%s", menu->items[static_cast<size_t>(item - 1)].text.c_str());
}

t_atom_long sysmenu_getmenudata(t_sysmenu *menu, t_sysmenu_data **data) {
    if (!menu || !data) return -1;
    *data = &menu->data;
    return 0;
}

void jmenu_addcommand(t_jmenu *menu, t_jcommand *cmd) {
    if (menu && cmd) menu->native.items.push_back({cmd->name->s_name, cmd, ++g_nextid, true});
}

t_atom_long jmenu_addenumitem(t_jmenu *menu, t_jcommand *cmd, const char *text) {
    if (!menu) return 0;
    menu->native.items.push_back({text ? text : "", cmd, ++g_nextid, true});
    ++g_changes;
    return g_nextid;
}

void jmenu_clearenums(t_jmenu *menu, t_jcommand *cmd) {
    if (!menu) return;
    auto &items = menu->native.items;
    std::erase_if(items, [cmd](const t_sysmenu::Item &i) { return i.command == cmd; });
    ++g_changes;
}

void jcommand_enumerate(t_jcommand *, t_jmenu *) {}

void jmenu_command_invalidate(t_symbol *, t_jmenu *, t_object *) {}

t_atom_long jmenu_command_enable(t_symbol *name, t_atom_long state) {
    t_jcommand *cmd = jcommand_lookup(name);
    if (!cmd) return -1;
    each_item(
        cmd, [](t_sysmenu::Item &i, t_atom_long v) { i.enabled = v != 0; }, state);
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
