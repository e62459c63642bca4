// menu enumerations: items a command's enumeration target, a folder or a function fills a menu
// with, their removal, the entries "jenum" they record and the folder watcher
// "jmenu_pathwatcher" that lists a folder again when it changes.
#include "ui/menus/jmenu_internal.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "runtime/host/nativecall.h"
#include "runtime/host/object.h"
#include "vek_class.h"
#include "vek_fileformat.h"
#include "vek_filewatcher.h"
#include "vek_object.h"
#include "vek_path.h"
#include "vek_pathfile.h"
#include "vek_post.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"
#include "vek_sysmenu.h"

namespace {

// Folder nesting listed at most (a folder link may lead back into itself), and the entries a
// function may give.
constexpr int kFolderDepthMax = 16;
constexpr t_atom_long kDataEntriesMax = 100000;
// The function is not told this size: it must write at most 2048 bytes, terminator included.
constexpr size_t kDataTextSize = 2048;
constexpr t_fourcc kFolderType = VEK_FOURCC('f', 'o', 'l', 'd');

// Listens to one folder for one command. It owns its watcher, which may be null, and is itself
// owned by the tables until jmenu_reset.
struct t_jmenu_pathwatcher {
    t_object ob;
    t_symbol *command;
    short folder;
    t_filewatcher *watcher;
};

t_class *g_enumclass = nullptr;
t_class *g_watcherclass = nullptr;

// Lists the command again in its menus, whatever file changed; a command that is gone or no longer
// enumerates is left alone.
void *pathwatcher_filechanged(t_jmenu_pathwatcher *x, char *, t_ptr_int) {
    t_jcommand *cmd = jcommand_lookup(x->command);
    if (cmd && cmd->enummsg != jmenu_empty())
        jmenu_command_invalidate(x->command, nullptr, nullptr);
    return nullptr;
}

void pathwatcher_free(t_jmenu_pathwatcher *x) {
    if (x->watcher) object_free(x->watcher);
}

void clear_in(t_jmenu *menu, t_jcommand *cmd);

// Takes the enumeration submenu off its holder; the submenu leaves the table and is freed.
void detach_submenu(t_jmenu *menu, t_jmenuitem *item, t_jcommand *cmd) {
    t_jmenu *sub = item->submenu;
    item->submenu = nullptr;
    if (!object_valid(&sub->ob)) {
        cpost("bad submenu\n");
    } else {
        const t_atom_long saved = cmd->flags;
        // While the submenu flag is set, clear_in keeps holder items. The submenu is about to be
        // freed, so the flag is off for this one call and its value is then put back.
        cmd->flags &= ~JCOMMAND_SUBMENU;
        clear_in(sub, cmd);
        cmd->flags = saved;
        jcommand_dropmenu(cmd, sub);
        object_free(&sub->ob);
    }
    sysmenu_assignsubmenu(menu->sysmenu, jmenu_position(menu, item), nullptr);
}

// Removes the command's records from one menu.
void clear_in(t_jmenu *menu, t_jcommand *cmd) {
    auto &items = *menu->items;
    // The index moves on only when an item stays, as a removal brings the next item to i.
    for (size_t i = 0; i < items.size();) {
        t_jmenuitem *item = items[i];
        if (item->command != cmd || item->kind == JMENUITEM_SEPARATOR) {
            ++i;
        } else if (item->kind == JMENUITEM_SUBMENU) {
            // The folder submenu is emptied but not freed; it stays under its name for
            // list_subfolder to fill again.
            clear_in(item->submenu, cmd);
            jcommand_dropmenu(cmd, item->submenu);
            jmenu_removeitem(menu, i);
        } else {
            const bool holder = item->flags & JMENUITEM_HOLDER;
            if (item->submenu) detach_submenu(menu, item, cmd);
            // In submenu mode the holder stays, so it keeps its place and id and hang_submenu
            // finds it again. Out of that mode it is removed like other entries.
            if (holder && (cmd->flags & JCOMMAND_SUBMENU))
                ++i;
            else
                jmenu_removeitem(menu, i);
        }
    }
}

// The menu of the command's enumerated entries in submenu mode, emptied or made.
t_jmenu *enumeration_submenu(t_jcommand *cmd) {
    // The name comes from the command alone, such as "open_submenu" for "open", so every menu
    // listing this command in submenu mode shares one submenu.
    char name[MAX_PATH_CHARS];
    std::snprintf(name, sizeof name, "%s_submenu", cmd->name->s_name);
    t_jmenu *sub = jmenu_lookup(gensym(name));
    if (sub) {
        jmenu_clearitems(sub);
    } else {
        sub = jmenu_new(gensym(name), cmd->label, nullptr, nullptr, nullptr, nullptr, nullptr,
                        nullptr, cmd->navkey, 0, nullptr);
        if (!sub) return nullptr;
    }
    // The flag stops jcommand_enumerate and jmenu_command_invalidate from treating the submenu as
    // a menu to list the command in.
    sub->flags |= JMENU_ENUMSUBMENU;
    jcommand_addmenu(cmd, sub);
    return sub;
}

void hang_submenu(t_jmenu *menu, t_jcommand *cmd, t_jmenu *sub) {
    for (t_jmenuitem *item : *menu->items)
        if (item->command == cmd && item->kind == JMENUITEM_COMMAND) {
            if (item->submenu && item->submenu != sub) detach_submenu(menu, item, cmd);
            item->submenu = sub;
            item->flags |= JMENUITEM_HOLDER;
            sysmenu_assignsubmenu(menu->sysmenu, jmenu_position(menu, item), sub->sysmenu);
            return;
        }
    t_jmenuitem *item = jmenuitem_new(cmd, jmenu_newid(cmd));
    // Set before appending, because append_native links the native submenu from this field.
    item->submenu = sub;
    item->flags |= JMENUITEM_ENUMERATED | JMENUITEM_HOLDER;
    jmenu_appenditem(menu, item, cmd->label->s_name);
}

t_atom_long add_text(t_jmenu *menu, t_jcommand *cmd, const char *text, bool enabled) {
    if (!menu || !cmd) return 0;
    t_jmenuitem *item = jmenuitem_new(cmd, jmenu_newid(cmd));
    item->flags |= JMENUITEM_ENUMERATED;
    // Entries must not inherit the command's shortcut, or each would show it and enter the same
    // key in the accelerator table.
    item->shortcut = t_jshortcut{};
    item->enabled = enabled ? 1 : 0;
    jmenu_appenditem(menu, item, text);
    return item->id;
}

// The types of the file kind, or none for every file.
std::vector<t_fourcc> types_of(t_symbol *typeclass) {
    if (!typeclass || typeclass == jmenu_empty()) return {};
    t_atom_long count = 0;
    t_fourcc *types = nullptr;
    char allocated = 0;
    // A kind that cannot be resolved also gives an empty list, which means no filtering by type.
    if (filekind_getfiletypes(typeclass, &count, &types, &allocated) != 0 || !types) return {};
    std::vector<t_fourcc> out(types, types + count);
    if (allocated) sysmem_freeptr(types);
    return out;
}

bool listed(const std::vector<t_fourcc> &types, t_fourcc type) {
    for (t_fourcc t : types)
        if (t == type) return true;
    return false;
}

// One set of arguments for a whole folder walk. It is passed as const, yet chain points to the
// caller's vector, so the levels can still push and pop.
struct PathListing {
    t_jcommand *cmd;
    t_atom_long flags;
    t_jmenu_filterfn filter;
    std::vector<t_fourcc> types;
    t_hashtab *entries;
    std::vector<t_jmenu *> *chain; // the menus being filled, outermost first
};

bool is_listing(const PathListing &l, const t_jmenu *menu) {
    for (const t_jmenu *m : *l.chain)
        if (m == menu) return true;
    return false;
}

void list_folder(const PathListing &l, t_jmenu *menu, short folder, int depth);

void list_subfolder(const PathListing &l, t_jmenu *menu, short folder, const char *name,
                    int depth) {
    t_pathid sub = 0;
    // The top folder has depth 0, so a folder found at depth 15 still gets a submenu, and one
    // found inside that, at depth 16, is left out.
    if (depth >= kFolderDepthMax || path_getpath(folder, name, &sub) != 0) return;
    char menuname[MAX_PATH_CHARS + 16];
    std::snprintf(menuname, sizeof menuname, "enumeratepath_%s", name);
    // Names use the folder's own name without its parents. In drums/old/drums the inner folder
    // finds the outer menu, which is still being filled; clearing it would delete the items listed
    // so far, so a new menu is made.
    t_jmenu *submenu = jmenu_lookup(gensym(menuname));
    if (submenu && is_listing(l, submenu)) submenu = nullptr; // a folder inside a namesake
    if (submenu)
        jmenu_clearitems(submenu);
    else
        submenu = jmenu_new(gensym(menuname), gensym(name), nullptr, nullptr, nullptr, nullptr,
                            nullptr, nullptr, 0, 0, nullptr);
    if (!submenu) return;
    submenu->flags = JMENU_ENUMSUBMENU | JMENU_FOLDER;
    l.chain->push_back(submenu);
    list_folder(l, submenu, sub, depth + 1);
    l.chain->pop_back();
    jmenu_addsubmenu(menu, submenu, l.cmd);
}

std::string item_text(const PathListing &l, const char *name, t_fourcc type) {
    std::string text = name;
    const size_t dot = text.rfind('.');
    // With flags 2 and 4 set, "drum.loop.wav" has its last dot at 9 and becomes "drum.loop...". An
    // entry whose type is 0 keeps its ending.
    if ((l.flags & 2) && type && dot != std::string::npos && dot > 0) text.resize(dot);
    if (l.flags & 4) text += "...";
    return text;
}

void list_file(const PathListing &l, t_jmenu *menu, short folder, const char *name, t_fourcc type) {
    if (l.filter && l.filter(type, name, folder)) return;
    const t_atom_long id = jmenu_addenumitem(menu, l.cmd, item_text(l, name, type).c_str());
    // The shown text may have lost its ending, so the full name is kept under the item's id;
    // forget_item erases it with the item.
    jmenu_tables().files[id] = JmenuFile{type, gensym(name), folder};
    if (!l.entries) return;
    if (t_jenum *entry = jenum_new(type, gensym(name), folder, 0))
        hashtab_store(l.entries, reinterpret_cast<t_symbol *>(id), &entry->ob);
}

void list_folder(const PathListing &l, t_jmenu *menu, short folder, int depth) {
    t_folderiter *it = path_openfolder(folder);
    if (!it) return;
    t_fourcc type = 0;
    char name[MAX_PATH_CHARS];
    while (path_foldernextfile(it, &type, name, 0)) {
        if (name[0] == '.') continue;
        // Subfolders open only when a type list is given, lacks the folder type and flag 1 is set.
        // With no list every entry that gets here, folders too, goes to list_file as a plain item.
        if (!l.types.empty() && !listed(l.types, type)) {
            if (type == kFolderType && (l.flags & 1)) list_subfolder(l, menu, folder, name, depth);
            continue;
        }
        list_file(l, menu, folder, name, type);
    }
    path_closefolder(it);
}

} // namespace

void jmenu_initenumclasses() {
    if (g_enumclass) return;
    g_enumclass = class_new("jenum", nullptr, nullptr, sizeof(t_jenum), nullptr, 0);
    class_register(gensym("nobox"), g_enumclass);
    g_watcherclass = class_new("jmenu_pathwatcher", nullptr, as_method(pathwatcher_free),
                               sizeof(t_jmenu_pathwatcher), nullptr, 0);
    class_addmethod(g_watcherclass, as_method(pathwatcher_filechanged), "filechanged", ATOM_CCALL,
                    0);
    class_register(gensym("nobox"), g_watcherclass);
}

t_jenum *jenum_new(t_fourcc type, t_symbol *name, short folder, t_atom_long extra) {
    jmenu_initenumclasses();
    auto *x = static_cast<t_jenum *>(object_alloc(g_enumclass));
    if (!x) return nullptr;
    x->type = type;
    x->name = name;
    x->folder = folder;
    x->extra = extra;
    return x;
}

void jcommand_enumerate(t_jcommand *cmd, t_jmenu *menu) {
    if (!cmd || !menu || (menu->flags & JMENU_ENUMSUBMENU)) return;
    // The target is whatever object the symbol is bound to at this moment, which lets
    // jmenu_command_invalidate swap it. With no object or no fitting method, one fixed entry is
    // added.
    t_symbol *bound = cmd->enumtarget;
    t_object *target = bound != jmenu_empty() ? static_cast<t_object *>(bound->s_thing) : nullptr;
    t_jmenu *fill = (cmd->flags & JCOMMAND_SUBMENU) ? enumeration_submenu(cmd) : menu;
    if (!fill) return;
    using enumfn = void *(*)(t_object *, t_jmenu *, t_jcommand *);
    if (method m = jmenu_directmethod(target, cmd->enummsg))
        method_as<enumfn>(m)(target, fill, cmd);
    else
        add_text(fill, cmd, "standin", true);
    if (fill != menu) hang_submenu(menu, cmd, fill);
    ++jmenu_tables().changecount;
}

t_atom_long jmenu_addenumitem(t_jmenu *menu, t_jcommand *cmd, const char *text) {
    return add_text(menu, cmd, text, true);
}

t_atom_long jmenu_adddisabledtext(t_jmenu *menu, t_jcommand *cmd, const char *text) {
    return add_text(menu, cmd, text, false);
}

void jmenu_clearenums(t_jmenu *menu, t_jcommand *cmd) {
    if (!cmd) return;
    ++jmenu_tables().changecount;
    if (menu) {
        clear_in(menu, cmd);
        return;
    }
    // A copy, since clearing drops submenus from the command's list during the walk; submenus
    // freed on the way are then caught by object_valid.
    const std::vector<t_jmenu *> menus = *cmd->menus;
    for (t_jmenu *m : menus)
        if (object_valid(&m->ob)) clear_in(m, cmd);
}

void jmenu_enumerate_path(t_jmenu *menu, t_jcommand *cmd, short folder, t_atom_long flags,
                          t_jmenu_filterfn filter, t_symbol *typeclass, t_hashtab *entries) {
    if (!menu || !cmd) return;
    // Starts with the menu itself, so no subfolder can take it for its submenu and clear it.
    std::vector<t_jmenu *> chain{menu};
    const PathListing listing{cmd, flags, filter, types_of(typeclass), entries, &chain};
    jmenu_clearenums(menu, cmd);
    list_folder(listing, menu, folder, 0);
}

t_atom_long jmenu_enumerate_getfile(t_hashtab *entries, t_atom_long itemid, t_fourcc *type,
                                    char *name, short *folder, t_atom_long *extra) {
    t_object *found = nullptr;
    // The key is the item id cast to a pointer, as stored by list_file. The class is checked
    // because jmenu_enumerate_data may have put other objects in the table.
    if (!entries || hashtab_lookup(entries, reinterpret_cast<t_symbol *>(itemid), &found) != 0 ||
        !found || object_classname(found) != gensym("jenum"))
        return -1;
    auto *e = reinterpret_cast<t_jenum *>(found);
    if (type) *type = e->type;
    if (name) std::snprintf(name, MAX_PATH_CHARS, "%s", e->name->s_name);
    if (folder) *folder = e->folder;
    if (extra) *extra = e->extra;
    return 0;
}

void jmenu_enumerate_data(t_jmenu *menu, t_jcommand *cmd, t_jmenu_enumfn fn, void *arg,
                          t_hashtab *entries) {
    if (!menu || !cmd || !fn) return;
    jmenu_clearenums(menu, cmd);
    for (t_atom_long i = 0; i < kDataEntriesMax; ++i) {
        char text[kDataTextSize] = "";
        void *data = nullptr;
        // A return of 0 ends the list, and that call's text is not added.
        if (!fn(i, arg, text, &data)) break;
        text[kDataTextSize - 1] = 0;
        const t_atom_long id = jmenu_addenumitem(menu, cmd, text);
        if (entries && data)
            hashtab_store(entries, reinterpret_cast<t_symbol *>(id), static_cast<t_object *>(data));
    }
}

t_atom_long jmenu_enumerate_findfile(t_symbol *name, t_fourcc *type, char *filename,
                                     short *folder) {
    for (const auto &[id, file] : jmenu_tables().files) {
        // Compares symbols, so the name must be the full file name, not the shortened menu text.
        if (file.name != name) continue;
        if (type) *type = file.type;
        if (filename) std::snprintf(filename, MAX_PATH_CHARS, "%s", file.name->s_name);
        if (folder) *folder = file.folder;
        return 0;
    }
    return -1;
}

void jmenu_watchpath(short folder, t_symbol *cmdname) {
    jmenu_initenumclasses();
    auto *x = static_cast<t_jmenu_pathwatcher *>(object_alloc(g_watcherclass));
    if (!x) return;
    x->command = cmdname;
    x->folder = folder;
    x->watcher = filewatcher_new(&x->ob, folder, "");
    if (x->watcher) filewatcher_start(x->watcher);
    // Also kept when the watcher could not be made; jmenu_reset frees it.
    jmenu_tables().owned.push_back(&x->ob);
}

void jmenu_command_invalidate(t_symbol *name, t_jmenu *menu, t_object *x) {
    t_jcommand *cmd = jcommand_lookup(name);
    if (!cmd) return;
    t_symbol *owner = gensym("owner");
    t_object *saved = owner->s_thing;
    const bool bind = x && cmd->enumtarget == owner;
    // For a command whose target is "owner", x is bound to that symbol during this call, and the
    // old binding is put back at the end.
    if (bind) owner->s_thing = x;
    std::vector<t_jmenu *> menus = menu ? std::vector<t_jmenu *>{menu} : *cmd->menus;
    for (t_jmenu *m : menus) {
        // Enumeration submenus are refilled through the menu that holds them.
        if (!object_valid(&m->ob) || (m->flags & JMENU_ENUMSUBMENU)) continue;
        jmenu_clearenums(m, cmd);
        // New entries go to the end of the menu, while a holder keeps its place.
        jcommand_enumerate(cmd, m);
    }
    if (bind) owner->s_thing = saved;
}
