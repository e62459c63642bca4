// window list: the program windows listed in the window menu, sorted by title, with the window
// each menu item shows; finding a window by its file, marking every document clean and
// refreshing every window.
#include "app/windowlist.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/jwind.h"
#include "runtime/host/class.h"
#include "ui/window/jwind.h"
#include "vek_atom.h"
#include "vek_attr.h"
#include "runtime/host/object.h"
#include "vek_class.h"
#include "vek_object.h"
#include "vek_path.h"
#include "vek_symbol.h"

namespace {

// Gathers windows by handing callbacks to the window class's walk and keeps the result in one
// shared WindowMenu. windowmenu_fill rebuilds and sorts the list, then records each item's id,
// window and title. windowmenu_changed walks again and compares with that record, while
// windowmenu_window and windowmenu_markwindow turn an item id back into a window or a position. A
// fill has to come before those two lookups, which find nothing until then.
struct WindowMenu {
    std::vector<t_windowitem> list;
    std::map<t_atom_long, t_object *> byitem;              // menu item id to window
    std::vector<t_atom_long> items;                        // the item ids in menu order
    std::vector<std::pair<t_object *, std::string>> shown; // each item's window and title
};

// Allocated once and never deleted, so the state stays usable while other static objects are
// destroyed at exit.
WindowMenu &windowmenu() {
    static auto *w = new WindowMenu;
    return *w;
}

t_symbol *S(const char *s) {
    return gensym(s);
}

using t_windowfn = t_atom_long (*)(t_object *owner, void *arg, t_object *window);

// The window class's "iterate": fn for each window with an owner; 0 without the class.
t_atom_long jwind_classiterate(t_windowfn fn, void *arg) {
    t_class *c = class_findbyname(S("nobox"), S("jwind"));
    t_messlist *iterate = c ? class_lookup(c, S("iterate")) : nullptr;
    if (!iterate || !iterate->m_fun) return 0;
    auto call = reinterpret_cast<void *(*)(t_object *, t_windowfn, void *)>(iterate->m_fun);
    return static_cast<t_atom_long>(reinterpret_cast<t_ptr_int>(call(nullptr, fn, arg)));
}

// The window class's class method of that name called with no window; 0 without it.
t_atom_long jwind_classcall(const char *selector) {
    t_class *c = class_findbyname(S("nobox"), S("jwind"));
    t_messlist *m = c ? class_lookup(c, S(selector)) : nullptr;
    if (!m || !m->m_fun) return 0;
    auto call = reinterpret_cast<void *(*)(t_object *)>(m->m_fun);
    return static_cast<t_atom_long>(reinterpret_cast<t_ptr_int>(call(nullptr)));
}

t_atom_long add_listed(t_object *, void *arg, t_object *window) {
    if (window && object_attr_getlong(window, S("listwindow")) &&
        object_attr_getlong(window, S("visible")))
        static_cast<std::vector<t_windowitem> *>(arg)->push_back(windowitem_new(window, 0));
    return 0;
}

struct FileMatch {
    t_symbol *path;
    t_object *patcher;
};

// Compares symbols by pointer, which works because gensym gives one symbol for each distinct text;
// the paths must therefore match byte for byte.
t_atom_long match_file(t_object *, void *arg, t_object *window) {
    auto *m = static_cast<FileMatch *>(arg);
    if (!window || object_attr_getsym(window, S("filepath")) != m->path) return 0;
    m->patcher = object_attr_getobj(window, S("patcher"));
    return 1;
}

// Stable, so windows with equal titles, such as several "<untitled>" ones, keep the order of the
// walk. An unstable sort could swap them between a fill and a later check and report a change
// where there is none.
void sort_bytitle(std::vector<t_windowitem> &list) {
    std::stable_sort(list.begin(), list.end(), [](const t_windowitem &a, const t_windowitem &b) {
        return windowitem_compare(a, b) < 0;
    });
}

t_atom_long clean_one(t_object *, void *, t_object *window) {
    if (t_object *patcher = window ? object_attr_getobj(window, S("patcher")) : nullptr)
        object_attr_setlong(patcher, S("dirty"), 0);
    return 0;
}

} // namespace

t_windowitem windowitem_new(t_object *window, t_ptr_int value) {
    return t_windowitem{window, value};
}

std::string windowitem_gettitle(const t_windowitem &item) {
    t_symbol *title = item.window ? object_attr_getsym(item.window, S("title")) : nullptr;
    return title && title->s_name[0] ? title->s_name : "<untitled>";
}

// strcmp promises only the sign of its result, so it is reduced to -1, 0 or 1 here.
int windowitem_compare(const t_windowitem &a, const t_windowitem &b) {
    const int c = std::strcmp(windowitem_gettitle(a).c_str(), windowitem_gettitle(b).c_str());
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// Leaves the list in the order of the walk; only windowmenu_fill sorts it, in place, afterwards.
void windows_iterate() {
    WindowMenu &w = windowmenu();
    w.list.clear();
    jwind_classiterate(add_listed, &w.list);
}

// This refers to the shared list itself, so the next windows_iterate or windowmenu_fill changes it
// under the holder; copy it to keep it longer.
const std::vector<t_windowitem> &windows_list() {
    return windowmenu().list;
}

void windowmenu_fill(t_jmenu *menu, t_jcommand *cmd) {
    WindowMenu &w = windowmenu();
    windows_iterate();
    jmenu_clearenums(menu, cmd);
    sort_bytitle(w.list);
    w.byitem.clear();
    w.items.clear();
    w.shown.clear();
    for (const t_windowitem &item : w.list) {
        const std::string title = windowitem_gettitle(item);
        const t_atom_long id = jmenu_addenumitem(menu, cmd, title.c_str());
        w.byitem[id] = item.window;
        w.items.push_back(id);
        // The title is kept as text, so a window renamed after the fill no longer matches its
        // entry in windowmenu_changed.
        w.shown.emplace_back(item.window, title);
    }
}

bool windowmenu_changed() {
    std::vector<t_windowitem> now;
    // Collects into a local vector, so a check disturbs neither the shared list nor the record of
    // the last fill.
    jwind_classiterate(add_listed, &now);
    sort_bytitle(now);
    const WindowMenu &w = windowmenu();
    // Equal sizes also make the indexing of w.shown below valid.
    if (now.size() != w.shown.size()) return true;
    for (size_t i = 0; i < now.size(); ++i)
        if (now[i].window != w.shown[i].first || windowitem_gettitle(now[i]) != w.shown[i].second)
            return true;
    return false;
}

t_object *windowmenu_window(t_atom_long itemid) {
    WindowMenu &w = windowmenu();
    auto found = w.byitem.find(itemid);
    // The map holds plain pointers from the last fill, and a window may have been freed since, so
    // each is checked before it is handed out.
    if (found == w.byitem.end() || !object_valid(found->second)) return nullptr;
    return found->second;
}

void windowmenu_markwindow(t_atom_long itemid) {
    WindowMenu &w = windowmenu();
    t_object *menubar = S("menubar")->s_thing;
    auto at = std::find(w.items.begin(), w.items.end(), itemid);
    if (!menubar || !object_valid(menubar) || at == w.items.end()) return;
    t_atom index;
    // The index is the zero-based place in menu order, not the id: with items 12, 15 and 19, id 15
    // gives 1.
    atom_setlong(&index, static_cast<t_atom_long>(at - w.items.begin()));
    object_method_typed(menubar, S("windowmenuindex"), 1, &index, nullptr);
}

t_atom_long windows_closeall() {
    return jwind_classcall("closeall");
}

void windows_setallclean() {
    jwind_classiterate(clean_one, nullptr);
}

void windows_refreshall() {
    // With three windows this visits 2, 1, 0; with none it starts at -1 and does nothing.
    for (t_atom_long i = jwind_getcount() - 1; i >= 0; --i)
        if (t_object *window = jwind_getat(i))
            object_method_typed(window, S("refresh"), 0, nullptr, nullptr);
}

// Returns the patcher of the matching window, not the window. A negative path is joined with the
// name into a full path first; with any other path the name is taken as the full path already, cut
// to fit the buffer.
t_object *jwind_findbyfilename(const char *name, short path) {
    if (!name) return nullptr;
    char full[MAX_PATH_CHARS];
    if (path < 0) {
        if (path_topathname(path, name, full) != 0) return nullptr;
    } else {
        std::snprintf(full, sizeof full, "%s", name);
    }
    FileMatch m{S(full), nullptr};
    jwind_classiterate(match_file, &m);
    return m.patcher;
}
