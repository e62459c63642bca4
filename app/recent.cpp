// recent items: the lists of recent files and recent projects, most recent first, kept in
// "recentitems.txt" as "recentfile" and "recentproject" messages to the application object.
#include "app/recent.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>

#include "app/translate.h"
#include "runtime/host/nativecall.h"
#include "runtime/host/object.h"
#include "storage/loader/patcherload_internal.h"
#include "vek_atom.h"
#include "vek_class.h"
#include "vek_fileformat.h"
#include "vek_object.h"
#include "vek_path.h"
#include "vek_pathfile.h"
#include "vek_post.h"
#include "vek_preferences.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// Keeps two lists in memory, rewrites the file after each change and tells the menus to rebuild.
// Reading runs the file's lines as messages to the application object, which come back through
// vek_recentfile and are added like new entries, with a flag that holds back writing and menu
// updates meanwhile. Filling a menu stores the item number in each entry, and a later choice is
// traced back to its entry by that number.
constexpr const char *kFile = "recentitems.txt";
constexpr const char *kClearLabel = "Clear Menu";
constexpr const char *kMissingText = "no longer exists";
constexpr t_fourcc kProjectTypes[] = {VEK_FOURCC('m', 'P', 'r', 'j'),
                                      VEK_FOURCC('m', 'Z', 'i', 'p')};

struct Recent {
    // Set as soon as loading starts, not when it ends.
    bool made = false;
    bool reading = false; // the file's own messages do not write it again
    // Index 0 holds files and index 1 projects; clearitem uses the same order.
    std::deque<t_recententry> lists[2];
    t_atom_long clearitem[2] = {0, 0}; // the "Clear Menu" item of each menu, 0 until shown
};

Recent &recent() {
    // Made on first use and never freed, so it stays usable while the program shuts down.
    static auto *r = new Recent;
    return *r;
}

std::deque<t_recententry> &list_of(bool projects) {
    return recent().lists[projects ? 1 : 0];
}

bool is_project(t_atom_long type) {
    return std::find(std::begin(kProjectTypes), std::end(kProjectTypes), type) !=
           std::end(kProjectTypes);
}

// Works out the path once and keeps it in the entry. A failure is kept too, so it is not tried
// again. The result can be compared by pointer, because gensym gives the same symbol for the same
// text.
t_symbol *fullpath_of(t_recententry &e) {
    if (e.fullpath) return e.fullpath;
    char full[MAX_PATH_CHARS];
    e.fullpath = path_topathname(e.path, e.name->s_name, full) == 0 ? gensym(full) : gensym("");
    return e.fullpath;
}

// Takes the highest byte first, so the code made from 'm', 'P', 'r', 'j' reads "mPrj". Bytes
// outside printable ASCII become spaces, which keeps the text four characters long.
t_symbol *type_symbol(t_atom_long type) {
    char text[5];
    for (int i = 0; i < 4; ++i) {
        const char c = static_cast<char>((type >> (8 * (3 - i))) & 0xFF);
        text[i] = c >= ' ' && c < 127 ? c : ' ';
    }
    text[4] = 0;
    return gensym(text);
}

t_atom_long type_of(t_symbol *s) {
    t_atom_long type = 0;
    const char *text = s ? s->s_name : "";
    for (int i = 0; i < 4; ++i)
        type = (type << 8) | static_cast<unsigned char>(text[i] ? text[i] : ' ');
    return text[0] ? type : 0;
}

void write_list(t_binbuf *b, bool projects) {
    auto &list = list_of(projects);
    for (auto it = list.rbegin(); it != list.rend();
         ++it) // oldest first: reading puts each in front
        textpreferences_add(b, "sss", gensym(projects ? "recentproject" : "recentfile"),
                            type_symbol(it->type), fullpath_of(*it));
}

void write_file() {
    t_pathid folder = 0;
    // Writing during a read would replace the file with lists that are only partly loaded.
    if (recent().reading || preferences_path(nullptr, 1, &folder) != VEK_ERR_NONE) return;
    t_binbuf *b = textpreferences_open();
    // Both lists share the file, so a change to either one writes both.
    write_list(b, false);
    write_list(b, true);
    textpreferences_close(b, kFile, folder);
}

// The menus of the list show it again at once; not while the file is read, which lists both
// when it ends.
void recent_showchange(bool projects) {
    if (recent().reading) return;
    jmenu_command_invalidate(gensym(projects ? "openrecentproject" : "openrecent"), nullptr,
                             nullptr);
}

bool recent_exists(const t_recententry &e) {
    t_fileinfo info;
    return path_fileinfo(e.name->s_name, e.path, &info) == 0;
}

// An entry with the same full path is removed first, so adding C to A, B, C gives C, A, B. Beyond
// kRecentMax the oldest entries fall off the end.
void put_front(t_recententry entry, bool projects) {
    auto &list = list_of(projects);
    t_symbol *full = fullpath_of(entry);
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](t_recententry &e) { return fullpath_of(e) == full; }),
               list.end());
    list.push_front(entry);
    if (list.size() > static_cast<size_t>(kRecentMax)) list.resize(kRecentMax);
}

t_recententry *by_item(bool projects, t_atom_long itemid) {
    // Entries that are not in the menu hold 0, so without this test an item number of 0 would
    // match one of them.
    if (itemid <= 0) return nullptr;
    for (t_recententry &e : list_of(projects))
        if (e.itemid == itemid) return &e;
    return nullptr;
}

} // namespace

void recent_init() {
    Recent &r = recent();
    if (r.made) return;
    // Must be set before the read: each line of the file ends in recent_addbypathname, which calls
    // recent_init again.
    r.made = true;
    recent_read();
}

void recent_read() {
    Recent &r = recent();
    r.made = true;
    // Emptied first, so that a second read replaces the lists and does not mix old entries with
    // those of the file.
    list_of(false).clear();
    list_of(true).clear();
    t_pathid folder = 0;
    if (preferences_path(nullptr, 0, &folder) != VEK_ERR_NONE) return;
    r.reading = true;
    textpreferences_read(kFile, 0, 0);
    r.reading = false;
    recent_showchange(false);
    recent_showchange(true);
}

// The type decides the list, whereas recent_addbypathname is told which one to use. The last
// argument is ignored.
void recent_add(const char *name, short path, t_atom_long type, t_atom_long) {
    if (!name || !name[0]) return;
    recent_init();
    put_front(t_recententry{gensym(name), path, type, 0, nullptr}, is_project(type));
    write_file();
    recent_showchange(is_project(type));
}

void recent_addbypathname(t_symbol *type, t_symbol *fullpath, bool project) {
    char name[MAX_PATH_CHARS];
    t_pathid folder = 0;
    // A path that cannot be split into folder and file name is dropped without a message.
    if (!fullpath || path_frompathname(fullpath->s_name, &folder, name) != 0 || !name[0]) return;
    recent_init();
    put_front(t_recententry{gensym(name), folder, type_of(type), 0, nullptr}, project);
    write_file();
    recent_showchange(project);
}

void recent_fillmenu(t_jmenu *menu, t_jcommand *cmd, bool projects) {
    recent_init();
    jmenu_clearenums(menu, cmd);
    bool any = false;
    for (t_recententry &e : list_of(projects)) {
        // A file that is missing now gets no item but stays in the list, so it can return to the
        // menu once it is back, for instance on a remounted disk.
        e.itemid = recent_exists(e) ? jmenu_addenumitem(menu, cmd, e.name->s_name) : 0;
        any = any || e.itemid;
    }
    t_atom_long &clear = recent().clearitem[projects ? 1 : 0];
    // Reset first, so that a menu without entries leaves no old "Clear Menu" number behind.
    clear = 0;
    if (!any) return;
    jmenu_adddisabledtext(menu, cmd, "-");
    clear = jmenu_addenumitem(menu, cmd, gensym_tr(kClearLabel)->s_name);
}

// Compares what the menu showed with what is on disk now. It is stale if a listed file has gone,
// if a missing one has come back, or if an entry was added after the menu was filled.
bool recent_menuisstale(bool projects) {
    for (const t_recententry &e : list_of(projects))
        if ((e.itemid != 0) != recent_exists(e)) return true;
    return false;
}

t_recententry *recent_findfilebyitem(t_atom_long itemid) {
    return by_item(false, itemid);
}

t_recententry *recent_findprojectbyitem(t_atom_long itemid) {
    return by_item(true, itemid);
}

t_recententry *recent_findbyname(t_symbol *fullpath, bool projects) {
    recent_init();
    // Compares symbols, not text, so the caller's path must be spelled exactly as path_topathname
    // gives it.
    for (t_recententry &e : list_of(projects))
        if (fullpath_of(e) == fullpath) return &e;
    return nullptr;
}

// The array passes to the caller, who frees it with sysmem_freeptr. An empty list or a failed
// allocation gives a count of 0 and a null array; a caller that wants only the count may pass null
// for the atoms, and the array is then freed here.
void recent_getlist(bool projects, t_atom_long *count, t_atom **atoms) {
    recent_init();
    auto &list = list_of(projects);
    t_atom *made =
        list.empty() ? nullptr : static_cast<t_atom *>(sysmem_newptr(sizeof(t_atom) * list.size()));
    for (size_t i = 0; made && i < list.size(); ++i)
        atom_setsym(made + i, fullpath_of(list[i]));
    if (count) *count = made ? static_cast<t_atom_long>(list.size()) : 0;
    if (atoms)
        *atoms = made;
    else if (made)
        sysmem_freeptr(made);
}

void recent_clear() {
    recent_init();
    list_of(false).clear();
    list_of(true).clear();
    write_file();
    recent_showchange(false);
    recent_showchange(true);
}

void recent_clearlist(bool projects) {
    recent_init();
    list_of(projects).clear();
    write_file();
    recent_showchange(projects);
}

// Finds the entry by address, so the pointer must come from one of the lists. It is invalid after
// the call, as may be other pointers into the same list.
void recent_remove(t_recententry *entry) {
    for (bool projects : {false, true}) {
        auto &list = list_of(projects);
        for (auto it = list.begin(); it != list.end(); ++it)
            if (&*it == entry) {
                list.erase(it);
                write_file();
                recent_showchange(projects);
                return;
            }
    }
}

namespace {

// A file gone since it was listed is reported and leaves the list.
void open_entry(t_recententry *e) {
    if (!e) return;
    char name[MAX_PATH_CHARS];
    std::snprintf(name, sizeof name, "%s", e->name->s_name);
    if (!recent_exists(*e)) {
        // Reported before the removal, because the entry no longer exists after it.
        error("%s: %s", fullpath_of(*e)->s_name, kMissingText);
        recent_remove(e);
        return;
    }
    loader_openfile(name, e->path);
}

void *vek_openrecent(t_object *, t_symbol *s, short ac, t_atom *av) {
    const bool projects = s == gensym("openrecentproject");
    // The item number is the second atom, so a shorter message is ignored.
    if (ac < 2) return nullptr;
    const t_atom_long item = atom_getlong(av + 1);
    const t_atom_long clear = recent().clearitem[projects ? 1 : 0];
    // "Clear Menu" is an item of the same command as the entries, so it is recognised by its
    // number. The test for a positive number keeps 0 from matching a menu that has no such item.
    if (item > 0 && item == clear)
        recent_clearlist(projects);
    else
        open_entry(projects ? recent_findprojectbyitem(item) : recent_findfilebyitem(item));
    return nullptr;
}

void *vek_recentbyname(t_object *, t_symbol *s, short ac, t_atom *av) {
    if (ac < 1 || atom_gettype(av) != ATOM_SYM) return nullptr;
    // Despite the message's name, the symbol is compared with full paths, not with bare file
    // names.
    open_entry(recent_findbyname(atom_getsym(av), s == gensym("recentprojectbyname")));
    return nullptr;
}

void *vek_sendrecentlist(t_object *, t_symbol *s, short ac, t_atom *av) {
    t_object *receiver =
        ac > 0 && atom_gettype(av) == ATOM_SYM ? atom_getsym(av)->s_thing : nullptr;
    // The receiver is whatever object is bound to the symbol in the first atom; an unbound or no
    // longer valid one gets nothing.
    if (!receiver || !object_valid(receiver)) return nullptr;
    t_atom_long count = 0;
    t_atom *names = nullptr;
    recent_getlist(s == gensym("sendrecentprojectlist"), &count, &names);
    // Each path is used as the name of a message and sent without arguments, but only if the
    // receiver has a method of that name.
    for (t_atom_long i = 0; i < count; ++i)
        if (zgetfn(receiver, atom_getsym(names + i)))
            object_method(receiver, atom_getsym(names + i));
    if (names) sysmem_freeptr(names);
    return nullptr;
}

void *vek_listrecent(t_object *, t_jmenu *menu, t_jcommand *cmd) {
    recent_fillmenu(menu, cmd, false);
    return nullptr;
}

void *vek_listrecentprojects(t_object *, t_jmenu *menu, t_jcommand *cmd) {
    recent_fillmenu(menu, cmd, true);
    return nullptr;
}

void *vek_recentfile(t_object *, t_symbol *s, short ac, t_atom *av) {
    // Expects the order that write_list uses: the type first, then the full path.
    if (ac < 2 || atom_gettype(av + 1) != ATOM_SYM) return nullptr;
    t_symbol *type = atom_gettype(av) == ATOM_SYM ? atom_getsym(av) : gensym("");
    recent_addbypathname(type, atom_getsym(av + 1), s == gensym("recentproject"));
    return nullptr;
}

} // namespace

// Paired message names share one handler, which tells them apart by the symbol it receives. The
// two menu messages are ATOM_CCALL and bring no symbol, so each needs a function of its own.
void recent_addmessages(t_class *c) {
    for (const char *name : {"openrecent", "openrecentproject"})
        class_addmethod(c, as_method(vek_openrecent), name, ATOM_LISTARGS, 0);
    for (const char *name : {"recentbyname", "recentprojectbyname"})
        class_addmethod(c, as_method(vek_recentbyname), name, ATOM_LISTARGS, 0);
    for (const char *name : {"sendrecentlist", "sendrecentprojectlist"})
        class_addmethod(c, as_method(vek_sendrecentlist), name, ATOM_LISTARGS, 0);
    for (const char *name : {"recentfile", "recentproject"})
        class_addmethod(c, as_method(vek_recentfile), name, ATOM_LISTARGS, 0);
    class_addmethod(c, as_method(vek_listrecent), "listrecent", ATOM_CCALL, 0);
    class_addmethod(c, as_method(vek_listrecentprojects), "listrecentprojects", ATOM_CCALL, 0);
}
