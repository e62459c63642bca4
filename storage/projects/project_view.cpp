// project view model: the project's window with its view, details text and panel boxes, their
// layout, and the project's answers to the "projectview" box (categories, rows, menus, drops).
#include "storage/projects/project_internal.h"

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "runtime/host/servicehooks.h"
#include "storage/servicehooks.h"
#include "runtime/host/narrow.h"
#include "storage/paths/pathcache.h"
#include "vek_atom.h"
#include "vek_atomtext.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_dictionary.h"
#include "vek_loading.h"
#include "vek_newobject.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_pathfile.h"
#include "vek_post.h"
#include "vek_strings.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// About 0.91 as make_patcher prints it with two decimals; the same value serves for red, green and
// blue.
constexpr double kWindowGrey = 232.0 / 255.0;
// Taken off the list's height while the details are shown. The offsets 117 to 119 in
// project_newwindow and project_layoutwindow are tuned to this value, so they have to change with
// it.
constexpr double kDetailsHeight = 120;

// The values are row positions in the array item_menu builds, and pv_contextualmenuresult gets the
// chosen position back. Row 2 is the separator, hence the gap. A row added or moved in item_menu
// needs the same change here.
enum ItemMenu : t_atom_long {
    kMenuOpen = 0,
    kMenuReveal = 1,
    kMenuRemove = 3,
    kMenuToplevel = 4,
    kMenuSwitchVersion = 5,
    kMenuLocalVersion = 6,
    kMenuUpdateDependencies = 7,
};

t_symbol *sym(const char *s) {
    return gensym(s);
}

// The category index of a reference the view hands back, or -1 for null or a stranger.
int category_index(void *category) {
    // The handle is compared with the address of each entry of the category table and never
    // dereferenced, so a foreign pointer just gives -1. This relies on the categories lying in one
    // contiguous array that starts at project_category(0).
    t_projectcategory *first = project_category(0);
    if (!first || !category) return -1;
    for (int i = 0; i < kProjectCategories; ++i)
        if (category == first + i) return i;
    return -1;
}

// Turns the view's category handle and row number into an item. An unknown category, a negative
// row or a row past the end all give null, so callers must test the result before using it.
t_projectitem *item_at(t_project *x, void *category, t_atom_long index) {
    int c = category_index(category);
    if (c < 0 || index < 0 || static_cast<size_t>(index) >= x->items[c].size()) return nullptr;
    return x->items[c][static_cast<size_t>(index)];
}

bool is_patcherkind(const t_projectitem *item) {
    return !std::strcmp(item->kind, "patcher") || !std::strcmp(item->kind, "helpfile");
}

// For text spliced into an attribute string that is parsed again, where a space would end the
// value: Segoe UI comes back in double quotes, Arial comes back unchanged. Null counts as empty
// text.
std::string quoted_if_spaced(const char *text) {
    std::string s = text ? text : "";
    return s.find_first_of(" \t") == std::string::npos ? s : "\"" + s + "\"";
}

// The pattern with each "%s" replaced by the next text in turn; a translated pattern is never
// handed to printf, so a stray directive in a translation cannot read past the arguments.
std::string format(const char *pattern, std::initializer_list<const char *> texts) {
    std::string out;
    auto next = texts.begin();
    for (const char *p = pattern; *p; ++p) {
        // Only "%s" is special. With more markers than texts the surplus markers vanish, and
        // surplus texts are ignored; any other percent sign is copied, so "%s: 5%" with "a" gives
        // "a: 5%". Looking at p[1] is fine on the last character, as it is then the terminator.
        if (p[0] == '%' && p[1] == 's') {
            if (next != texts.end()) out += *next++;
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

t_symbol *translated(const char *text) {
    return translation_hooks().gensym_tr(text);
}

// The name is in the global search, below the project folder.
bool found_globally(const char *name) {
    // The lookup gets a copy, so the item's stored name stays as it is whatever the call does with
    // the buffer.
    char buf[MAX_PATH_CHARS];
    strncpy_zero(buf, name, sizeof buf);
    t_pathid path = 0;
    return project_globallocate(buf, &path, nullptr, nullptr, 0) == 0;
}

// A project without a folder (0) answers false, the same as a name that is not found there.
bool below_projectfolder(t_project *x, const char *name) {
    t_pathid folder = project_getfolder(x);
    t_pathid out = 0;
    return folder && project_findinfolder(name, folder, &out) == 0;
}

// Without a cache the answer is false, which item_menu treats like a name the cache does not hold.
bool in_projectcache(t_project *x, const char *name) {
    char buf[MAX_PATH_CHARS];
    strncpy_zero(buf, name, sizeof buf);
    t_pathid path = 0;
    t_fourcc type = 0;
    return x->cache && pathcache_lookup(x->cache, buf, &path, &type, nullptr, 0) == 0;
}

// A present item gets exactly eight rows on every path, in the order of ItemMenu. A leading "("
// marks a row that does not apply at the moment; it is kept rather than left out because dropping
// it would shift the numbers of the rows below it.
std::vector<const char *> item_menu(t_project *x, t_projectitem *item) {
    // The short menu still has its removal entry at position 3, so kMenuRemove fits both menus.
    if (item->missing) return {"(Open", "(Reveal in Explorer", "-", "Remove From Project"};
    std::vector<const char *> menu = {"Open", "Reveal in Explorer", "-"};
    // Row 3 carries two commands. The label follows isexplicit, and pv_contextualmenuresult tests
    // the same flag to decide between removing and including.
    menu.push_back(item->isexplicit ? "Remove From Project" : "Include in Project");
    if (item->isexplicit && is_patcherkind(item))
        menu.push_back(item->toplevel ? "Don't Open on Project Load" : "Open on Project Load");
    else
        menu.push_back("(Open on Project Load");
    // Each branch below adds exactly two rows, for kMenuSwitchVersion and then kMenuLocalVersion.
    // For a local item, going global needs a file in the global search, and copying is offered
    // only when the name is not yet below the project folder.
    if (item->local) {
        menu.push_back(found_globally(item->name) ? "Use Global Version" : "(Use Global Version");
        menu.push_back(below_projectfolder(x, item->name) ? "(Overwrite Project-Local Version"
                                                          : "Create Project-Local Version");
    } else if (!in_projectcache(x, item->name)) {
        // Creating the copy sits in the switch row here: switch_version asks for a local file, and
        // when the lookup reports a global one instead it copies that file into the category
        // folder.
        menu.push_back("Create Project-Local Version");
        menu.push_back("(Overwrite Project-Local Version");
    } else if (!below_projectfolder(x, item->name)) {
        // The cache knows the name but the file lies outside the project folder. Row 5 therefore
        // switches to the file on the search path, and row 6 makes a copy inside the project.
        menu.push_back("Use Project-Searchpath Version");
        menu.push_back("Create Project-Local Version");
    } else {
        menu.push_back("Use Project-Local Version");
        menu.push_back("Overwrite Project-Local Version");
    }
    menu.push_back(is_patcherkind(item) ? "Update Dependencies" : "(Update Dependencies");
    return menu;
}

// Hands the texts out as a new array of symbols the caller frees with sysmem_freeptr.
void hand_out(const std::vector<const char *> &texts, t_atom_long *count, t_symbol ***items) {
    // The count is zeroed first, so a failed allocation leaves the caller with a count of 0. An
    // empty list still allocates one slot, giving a pointer that can be freed like any other. Each
    // text is translated whole, its "(" included.
    if (count) *count = 0;
    if (!items) return;
    *items = static_cast<t_symbol **>(sysmem_newptr(
        static_cast<t_atom_long>(sizeof(t_symbol *) * (texts.empty() ? 1 : texts.size()))));
    if (!*items) return;
    for (size_t i = 0; i < texts.size(); ++i)
        (*items)[i] = translated(texts[i]);
    if (count) *count = static_cast<t_atom_long>(texts.size());
}

// The workspace object is created just to carry this one message and is freed straight after it.
// If the item cannot be located, nothing happens.
void reveal(t_project *x, t_projectitem *item) {
    char name[MAX_PATH_CHARS];
    t_pathid path = 0;
    if (project_locateitem(x, item, name, &path, nullptr) != 0) return;
    t_object *ws = static_cast<t_object *>(object_new(sym("nobox"), sym("workspace")));
    if (!ws) return;
    object_method(ws, sym("revealinfinder"), static_cast<t_ptr_int>(path), name);
    object_free(ws);
}

// Finds the item by its address in the lists; -1 means that no list holds it.
int category_of(t_project *x, t_projectitem *item) {
    for (int c = 0; c < kProjectCategories; ++c)
        for (t_projectitem *i : x->items[c])
            if (i == item) return c;
    return -1;
}

// The item's file copied into its category folder; the folder, or 0.
t_pathid copy_tocategory(t_project *x, t_projectitem *item, t_pathid from) {
    int c = category_of(x, item);
    if (c < 0) return 0;
    // The result of the copy is judged by this variable alone: if the call writes no folder, it
    // stays 0 and the caller sees a failure.
    t_pathid out = 0;
    project_copytocategory(x, c, item->name, from, &out);
    return out;
}

// Switches a global item to the project-local copy or back ("Use ... Version").
void switch_version(t_project *x, t_projectitem *item) {
    char name[MAX_PATH_CHARS];
    strncpy_zero(name, item->name, sizeof name);
    t_pathid path = 0;
    t_fourcc type = 0;
    // Goes in as a wish and comes back as a finding: the lookup is asked for the opposite of the
    // version in use, and the variable then tells whether the file it found is project-local.
    t_atom_long local = item->local ? 0 : 1;
    if (project_locatefile_extended(name, &x->ob, &path, &type, nullptr, 0, &local) != 0) return;
    // A local file was wanted but the one found is global, so there is no local copy yet and one
    // is made. The watched path then moves to the folder of the copy.
    if (!item->local && !local) {
        if (t_pathid copied = copy_tocategory(x, item, path)) path = copied;
        item->explicitpath = 0;
    }
    item->local = item->local ? 0 : 1;
    // Runs after the flag has changed and with the folder settled above, so the watcher follows
    // the version now in use.
    project_watchitem(x, item, path);
}

// "Create/Overwrite Project-Local Version": the found file copied into the category folder.
void make_local(t_project *x, t_projectitem *item) {
    char name[MAX_PATH_CHARS];
    strncpy_zero(name, item->name, sizeof name);
    t_pathid path = 0;
    t_fourcc type = 0;
    // Unlike switch_version, this looks for the version the item uses now and copies that one. The
    // item changes only after the copy has given a folder.
    t_atom_long local = item->local;
    if (project_locatefile_extended(name, &x->ob, &path, &type, nullptr, 0, &local) != 0) return;
    t_pathid copied = copy_tocategory(x, item, path);
    if (!copied) return;
    item->local = 1;
    item->explicitpath = 0;
    project_watchitem(x, item, copied);
}

// "a.pat" gives "a.bak.pat" and, for the resave, "a.vekpat" ("a.vekhelp" for help files); a name
// without a "." has neither, and is left as it is.
bool update_names(const char *name, std::string *backup, std::string *resaved) {
    std::string n(name);
    size_t dot = n.rfind('.');
    // A name that starts with its only dot is turned down too, as its base would be empty. On
    // false neither output is written.
    if (dot == std::string::npos || dot == 0) return false;
    // The split is at the last dot: "a.b.pat" has the base "a.b" and gives "a.b.bak.pat" and
    // "a.b.vekpat".
    std::string base = n.substr(0, dot), suffix = n.substr(dot);
    *backup = base + ".bak" + suffix;
    bool help =
        suffix.find(".help") != std::string::npos || suffix.find(".vekhelp") != std::string::npos;
    *resaved = base + (help ? ".vekhelp" : ".vekpat");
    return true;
}

// "Update Dependencies": the patcher file is backed up, loaded and saved again in the current
// format (which writes its dependency cache), and its dependencies are taken anew.
void update_dependencies(t_project *x, t_projectitem *item) {
    // Noted before the window is closed, because closing is expected to clear item->patcher. The
    // pointer is read again after "wclose" for the same reason, and the item is reopened at the
    // end if it was open here.
    bool wasopen = item->patcher != nullptr;
    if (wasopen) {
        object_method(item->patcher, sym("wclose"));
        if (item->patcher) return; // it stayed open (a cancelled save question)
    }
    char name[MAX_PATH_CHARS];
    t_pathid path = 0;
    std::string backup, resaved;
    if (project_locateitem(x, item, name, &path, nullptr) != 0 ||
        !update_names(name, &backup, &resaved)) {
        project_updatedependencies(x, item);
        project_refreshview(x);
        return;
    }
    // The watcher goes before anything is written, so it cannot report the resave below as a
    // change from outside. project_watchitem sets up a new one at the end, also when the backup
    // failed.
    if (item->watcher) {
        object_free(item->watcher);
        item->watcher = nullptr;
    }
    // The backup comes first and everything else depends on it: if the copy fails, the patcher is
    // neither loaded nor saved and the file stays as it was.
    if (path_copyfile(path, name, path, backup.c_str()) == 0) {
        if (t_object *patcher = jpatcher_load(name, path, 0, nullptr)) {
            if (patcherfile_hooks().jpatcher_saveto(patcher, resaved.c_str(), path) ==
                VEK_ERR_NONE) {
                item->nodependencycache = 0;
                // "a.pat" was saved as "a.vekpat", so the item must take the new name; a file
                // already called "a.vekpat" keeps its name and its place. The comparison is by
                // text, not by address.
                if (resaved != name) {
                    item->name = gensym(resaved.c_str())->s_name;
                    item->kind = project_filekind(item->name, path)->s_name;
                    // The new suffix can mean a new kind, and so another category. The item moves
                    // only if it is in a list now and its kind has a category; otherwise it stays
                    // where it is.
                    int from = category_of(x, item);
                    int to = project_kindcategory(gensym(item->kind));
                    if (from >= 0 && to >= 0 && from != to) {
                        std::erase(x->items[from], item);
                        x->items[to].push_back(item);
                    }
                    project_itemschanged(x);
                }
            }
            // This copy was loaded only for the resave and is freed whether or not the save
            // worked.
            object_free(patcher);
        }
    } else {
        error("project: could not back up %s", name);
    }
    project_watchitem(x, item, path);
    project_updatedependencies(x, item);
    project_refreshview(x);
    if (wasopen) project_openitem(x, item);
}

void set_details(t_project *x, const std::string &html) {
    // The box is absent when its class is not installed, and then there is nothing to fill. The
    // listener is set before the text, so links in the new text already report to the project as
    // "linkaction". Empty text clears the box.
    if (!x->details) return;
    object_attr_setobj(x->details, sym("listener"), &x->ob);
    object_attr_setsym(x->details, sym("listenermessage"), sym("linkaction"));
    object_attr_setsym(x->details, sym("text"), gensym(html.c_str()));
}

void set_rect(t_object *box, const char *attr, double x, double y, double w, double h) {
    double r[4] = {x, y, w, h};
    object_attr_setdouble_array(box, sym(attr), 4, r);
}

t_object *drag_source(t_object *drag) {
    t_object *source = nullptr;
    if (drag) object_method(drag, sym("getsource"), &source);
    return source;
}

bool drag_matches(t_object *drag, t_symbol *role) {
    return drag && reinterpret_cast<t_ptr_int>(object_method(drag, sym("matchdragrole"), role));
}

// A category without an accepted list takes every role; with one, a single match is enough. The
// excluded list is checked last and overrides both, so a role on both lists is refused.
bool category_accepts(int c, t_object *drag) {
    t_projectcategory *cat = project_category(c);
    if (!cat) return false;
    bool accepted = !cat->accepted;
    for (t_atom_long i = 0, n = cat->accepted ? linklist_getsize(cat->accepted) : 0; i < n; ++i)
        if (drag_matches(drag, static_cast<t_symbol *>(linklist_getindex(cat->accepted, i))))
            accepted = true;
    for (t_atom_long i = 0, n = cat->excluded ? linklist_getsize(cat->excluded) : 0; i < n; ++i)
        if (drag_matches(drag, static_cast<t_symbol *>(linklist_getindex(cat->excluded, i))))
            return false;
    return accepted;
}

// Chooses the target for a drop that names no category: the lowest index wins. pv_acceptsdrag and
// pv_dragdrop both use it, so the answer given while hovering agrees with the drop.
int first_accepting(t_object *drag) {
    for (int c = 0; c < kProjectCategories; ++c)
        if (category_accepts(c, drag)) return c;
    return -1;
}

// The rule of category_accepts applied to a file's kind instead of a drag. Symbols are interned,
// so comparing pointers is enough.
bool kind_belongs(int c, t_symbol *kind) {
    t_projectcategory *cat = project_category(c);
    if (!cat) return false;
    auto holds = [kind](t_linklist *list) {
        for (t_atom_long i = 0, n = linklist_getsize(list); i < n; ++i)
            if (linklist_getindex(list, i) == kind) return true;
        return false;
    };
    return (!cat->accepted || holds(cat->accepted)) && !(cat->excluded && holds(cat->excluded));
}

// A dropped file's folder and name, or false when the text names no file.
bool dropped_file(t_atom *a, t_pathid *path, char *name) {
    t_symbol *s = atom_getsym(a);
    return s && *s->s_name && path_frompathname(s->s_name, path, name) == 0;
}

// The model's answers, in the order of the protocol.

t_atom_long pv_getnumcategories(t_project *) {
    return kProjectCategories;
}

// The handle given to the view is the address of the table entry; category_index turns it back
// into a number in the later calls.
void *pv_getcategoryreference(t_project *, t_atom_long index) {
    return index >= 0 && index < kProjectCategories ? project_category(static_cast<int>(index))
                                                    : nullptr;
}

t_atom_long pv_getnumitemsforcategory(t_project *x, void *category) {
    int c = category_index(category);
    return c < 0 ? 0 : static_cast<t_atom_long>(x->items[c].size());
}

void *pv_getitemincategory(t_project *x, void *category, t_atom_long index, t_symbol **name,
                           t_symbol **kind, t_atom_long *flags) {
    // Each output is optional. A row that does not exist yields empty symbols and no flags, so the
    // outputs are never left unset.
    t_projectitem *item = item_at(x, category, index);
    if (name) *name = item ? gensym(item->name) : gensym("");
    if (kind) *kind = item ? gensym(item->kind) : gensym("");
    if (flags) *flags = item ? project_itemflags(item) : 0;
    return nullptr;
}

void *pv_getcategoryheadername(t_project *, void *category, t_symbol **out) {
    int c = category_index(category);
    if (out) *out = c < 0 ? gensym("") : gensym(project_categorytitle(c).c_str());
    return nullptr;
}

void *pv_getcategoryheadericon(t_project *, void *, t_symbol **out) {
    if (out) *out = gensym("");
    return nullptr;
}

void *pv_categoryitemdoubleclicked(t_project *x, void *category, t_atom_long index) {
    if (t_projectitem *item = item_at(x, category, index)) project_openitem(x, item);
    return nullptr;
}

void *pv_categoryitemselected(t_project *x, void *category, t_atom_long index) {
    t_projectitem *item = item_at(x, category, index);
    // A row that does not exist clears the details instead of leaving the text of the row before.
    set_details(x, item ? project_detailstext(x, item) : std::string());
    return nullptr;
}

void *pv_headeritemselected(t_project *x, void *category) {
    int c = category_index(category);
    if (c >= 0) set_details(x, project_categorytitle(c));
    return nullptr;
}

// One buffer for all projects, as the view reads the text at once.
std::string g_pathname;

void *pv_getitempathname(t_project *x, void *category, t_atom_long index, const char **out) {
    t_projectitem *item = item_at(x, category, index);
    // Emptied first, so an invalid row gives empty text and not the previous path. The pointer
    // handed out is good only until the next call, whichever project that call is for.
    g_pathname.clear();
    char name[MAX_PATH_CHARS];
    t_pathid path = 0;
    if (item && project_locateitem(x, item, name, &path, nullptr) == 0) {
        g_pathname = project_fullname(path, name);
    } else if (item) {
        g_pathname = format(translated("unable to locate %s")->s_name, {item->name});
    }
    if (out) *out = g_pathname.c_str();
    return nullptr;
}

t_atom_long pv_getdragdescription(t_project *x, void *category, t_atom_long index, t_symbol **name,
                                  t_symbol **role) {
    t_projectitem *item = item_at(x, category, index);
    if (!item) return 0;
    if (name) *name = gensym(item->name);
    // The item's kind serves as its drag role, so the accepted and excluded lists of the
    // categories apply to both.
    if (role) *role = gensym(item->kind);
    return 1;
}

t_atom_long pv_candropfiles(t_project *, void *category, t_atom_long index, t_atom_long count,
                            t_atom *files) {
    int c = category_index(category);
    // Without a category only the index counts: 0 is refused, anything else is accepted, and the
    // files are not looked at.
    if (!category) return index != 0 ? 1 : 0;
    if (c < 0 || count <= 0 || !files) return 0;
    // All or nothing: one entry that names no file, or whose kind does not belong to this
    // category, refuses the whole batch.
    for (t_atom_long i = 0; i < count; ++i) {
        char name[MAX_PATH_CHARS];
        t_pathid path = 0;
        if (!dropped_file(files + i, &path, name)) return 0;
        if (!kind_belongs(c, project_filekind(name, path))) return 0;
    }
    return 1;
}

t_atom_long pv_dropfiles(t_project *x, void *category, t_atom_long index, t_atom_long count,
                         t_atom *files) {
    // A position of -1 stands for no place in particular. Otherwise it moves on after each file
    // that was added, so three files dropped at 2 go to 2, 3 and 4 in their given order; a file
    // that fails uses up no position.
    t_atom_long at = category ? index : -1;
    t_atom_long added = 0;
    for (t_atom_long i = 0; files && i < count; ++i) {
        char name[MAX_PATH_CHARS];
        t_pathid path = 0;
        if (!dropped_file(files + i, &path, name)) continue;
        if (project_addfile(name, x, path, at, nullptr)) {
            added = 1;
            if (at >= 0) ++at;
        }
    }
    if (added) project_refreshview(x);
    return added;
}

t_atom_long pv_acceptsdrag(t_project *, void *category, t_atom_long, t_object *drag) {
    if (!drag) return 0;
    if (!category) return first_accepting(drag) >= 0 ? 1 : 0;
    int c = category_index(category);
    return c >= 0 && category_accepts(c, drag) ? 1 : 0;
}

t_atom_long pv_dragdrop(t_project *x, void *category, t_atom_long index, t_object *drag) {
    if (!drag) return 0;
    int c = category ? category_index(category) : first_accepting(drag);
    // Without a category the index has no row to refer to, so the item goes to the end of the list
    // chosen above.
    if (!category) index = -1;
    if (c < 0) return 0;
    t_symbol *name = nullptr;
    object_method(drag, sym("getitemstring"), &name);
    if (!name || !project_validitemname(name->s_name)) return 0;
    t_object *source = drag_source(drag);
    // A drag that starts in this project's own view moves an existing item; one from elsewhere
    // creates a new item. The insert position below depends on this as well.
    bool own = source && source == x->view;
    t_projectitem *item = nullptr;
    if (own) {
        // A move: the item leaves whichever list holds it (the drag may cross categories).
        if (project_finditem(x, name->s_name, &item) != 0) return 0;
        // The item is only taken off the lists, not freed, as the same pointer is inserted again
        // below.
        for (int k = 0; k < kProjectCategories; ++k)
            std::erase(x->items[k], item);
    } else {
        auto &list = x->items[c];
        // Names are compared in lower case, so "A.pat" replaces an existing "a.pat".
        std::string low = project_lowered(name->s_name);
        for (size_t i = 0; i < list.size(); ++i)
            if (project_lowered(list[i]->name) == low) {
                // The same name dropped from elsewhere replaces the row; the old item goes.
                t_projectitem *old = list[i];
                list.erase(list.begin() + static_cast<long>(i));
                // The old item has left the list before the change is announced and is freed last,
                // so no list holds a freed item at any point.
                project_itemschanged(x);
                project_freeitem(x, old);
                break;
            }
        t_symbol *role = source ? object_attr_getsym(source, sym("dragrole")) : nullptr;
        // Tested after the replacement above: dropping a new version of the only row in category 0
        // finds the list empty, and the new item is marked to open on project load.
        bool toplevel = c == 0 && x->items[0].empty();
        item = project_newitem(x, name->s_name, role && *role->s_name ? role : nullptr, 1,
                               toplevel ? 1 : 0, 0, 0);
    }
    auto &list = x->items[c];
    if (index < 0) {
        list.push_back(item);
    } else {
        // An item from elsewhere goes after the row it was dropped on, a moved one to the index
        // itself, counted after its removal. The result is held to the list's size: index 2 from
        // elsewhere in a list of three gives 3, the end.
        size_t at = static_cast<size_t>(index) + (own ? 0 : 1);
        list.insert(list.begin() + static_cast<long>(std::min(at, list.size())), item);
    }
    project_itemschanged(x);
    project_save(x);
    return 1;
}

void *pv_getcontextualmenu(t_project *x, void *category, t_atom_long index, t_atom_long *count,
                           t_symbol ***items) {
    t_projectitem *item = item_at(x, category, index);
    hand_out(item ? item_menu(x, item) : std::vector<const char *>(), count, items);
    return nullptr;
}

void *pv_contextualmenuresult(t_project *x, void *category, t_atom_long index, t_atom_long chosen) {
    t_projectitem *item = item_at(x, category, index);
    if (!item) return nullptr;
    // Commands that break out of the switch share the refresh and save at the bottom. Those that
    // return change no item setting here or, like update_dependencies, refresh the view
    // themselves.
    switch (chosen) {
    case kMenuOpen: project_openitem(x, item); return nullptr;
    case kMenuReveal: reveal(x, item); return nullptr;
    case kMenuRemove:
        if (x->view) object_method(x->view, sym("deselect"));
        if (item->isexplicit) {
            project_removeitem(item, x, 0);
        } else {
            // For an implicit item this row reads "Include in Project": the item becomes explicit
            // and its dependencies are collected.
            item->isexplicit = 1;
            project_updatedependencies(x, item);
        }
        break;
    case kMenuToplevel: item->toplevel = item->toplevel ? 0 : 1; break;
    case kMenuSwitchVersion: switch_version(x, item); break;
    case kMenuLocalVersion: make_local(x, item); break;
    case kMenuUpdateDependencies:
        if (is_patcherkind(item)) update_dependencies(x, item);
        return nullptr;
    default: return nullptr;
    }
    project_refreshview(x);
    project_save(x);
    return nullptr;
}

void *pv_getheadercontextualmenu(t_project *, void *, t_atom_long *count, t_symbol ***items) {
    // pv_headercontextualmenuresult knows these two entries by their positions, 0 and 1, so their
    // order is fixed.
    hand_out({"Add Existing File...", "Add New File..."}, count, items);
    return nullptr;
}

void *pv_headercontextualmenuresult(t_project *x, void *category, t_atom_long chosen) {
    int c = category_index(category);
    if (chosen == 0) project_addexistingfile(x);
    if (chosen == 1) project_addnewfile(x, c < 0 ? 0 : project_categoryfolder(x, c));
    return nullptr;
}

void *pv_deleteitem(t_project *x, void *category, t_atom_long index) {
    t_projectitem *item = item_at(x, category, index);
    // Implicit items are left alone without any message.
    if (!item || !item->isexplicit) return nullptr;
    project_removeitem(item, x, 0);
    project_refreshview(x);
    project_save(x);
    return nullptr;
}

void *pv_cacheselection(t_project *x, void *category, t_atom_long index) {
    // Keeps the item itself rather than its row number, so it can be found again after the lists
    // have been reordered. An invalid row stores null.
    x->cachedselection = item_at(x, category, index);
    return nullptr;
}

void *pv_restoreselection(t_project *x) {
    t_projectitem *wanted = x->cachedselection;
    // The remembered selection is used once. The pointer is only compared with the items in the
    // lists, so an item that has left them is not found and the view gets no message.
    x->cachedselection = nullptr;
    if (!wanted || !x->view) return nullptr;
    for (int c = 0; c < kProjectCategories; ++c)
        for (size_t i = 0; i < x->items[c].size(); ++i)
            if (x->items[c][i] == wanted) {
                object_method(x->view, sym("restoreselection"), static_cast<t_atom_long>(c),
                              static_cast<t_atom_long>(i));
                return nullptr;
            }
    return nullptr;
}

void *pv_inspector_title(t_project *, t_symbol **out) {
    if (out) *out = translated("Project Inspector");
    return nullptr;
}

void *pv_inspector_customize(t_project *, t_object *inspector) {
    if (inspector) object_attr_setlong(inspector, sym("name_width"), 260);
    return nullptr;
}

// The inspector's rectangle as four doubles x, y, width and height; the place is left to it.
void *pv_inspector_rect(t_project *, double *, double *, double *width, double *height) {
    if (width) *width = 400;
    if (height) *height = 280;
    return nullptr;
}

t_object *make_patcher(t_project *x) {
    char text[4096];
    // The window is described as attribute text, parsed into atoms, turned into a dictionary and
    // passed as the one argument to the new patcher. The quotes around the title keep a project
    // name with spaces together as one value.
    std::snprintf(text, sizeof text,
                  "@defrect %.2f %.2f %.2f %.2f @title \"Project (%s)\" @bgcolor %.2f %.2f %.2f 1. "
                  "@presentation 0 @toolbarid \"projectwindow\"",
                  x->viewrect[0], x->viewrect[1], x->viewrect[2], x->viewrect[3], x->name->s_name,
                  kWindowGrey, kWindowGrey, kWindowGrey);
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    if (atom_setparse(&ac, &av, text) != VEK_ERR_NONE) return nullptr;
    t_dictionary *d = dictionary_new();
    attr_args_dictionary(d, narrow_clamped<short>(ac), av);
    // The atoms are needed only to fill the dictionary, and the dictionary only to create the
    // patcher, so both are released here once they have been used.
    sysmem_freeptr(av);
    t_atom holder;
    atom_setobj(&holder, d);
    auto *p = static_cast<t_object *>(object_new_typed(sym("nobox"), sym("jpatcher"), 1, &holder));
    object_free(d);
    return p;
}

const char *no_fontname() {
    return "";
}

void send_window(t_object *patcher, const char *word) {
    t_atom a;
    atom_setsym(&a, sym(word));
    object_method_typed(patcher, sym("window"), 1, &a, nullptr);
}

} // namespace

ProjectWindowHooks &project_windowhooks() {
    // Created on first use and returned by reference, so the host can put in its own font
    // function. project_newwindow asks for the font each time, so a replacement applies to windows
    // made after it.
    static ProjectWindowHooks hooks{no_fontname};
    return hooks;
}

t_atom_long project_itemflags(const t_projectitem *item) {
    t_atom_long flags = 0;
    if (item->toplevel) flags |= kItemToplevel;
    if (item->isexplicit) flags |= kItemExplicit;
    if (item->local) flags |= kItemLocal;
    if (item->missing) flags |= kItemMissing;
    if (item->localchanged) flags |= kItemLocalChanged;
    return flags;
}

std::string project_categorytitle(int category) {
    t_projectcategory *c = project_category(category);
    // An all-capitals name such as "MEDIA" becomes "media" and then "Media". Only the letters a to
    // z are raised, and an unknown category gives an empty title.
    std::string title = c ? project_lowered(c->name->s_name) : std::string();
    if (!title.empty() && title[0] >= 'a' && title[0] <= 'z')
        title[0] = static_cast<char>(title[0] - 'a' + 'A');
    return title;
}

std::string project_detailstext(t_project *x, t_projectitem *item) {
    std::string html = format("<b>%s</b><br />", {item->name});
    html += format("Kind: <i>%s</i><br />", {item->kind});
    if (item->missing) {
        html += "Path: <i><b>missing</b></i><br />";
    } else {
        char name[MAX_PATH_CHARS];
        t_pathid path = 0;
        // Starts as the item's own setting and is overwritten by the lookup with what was found.
        // With localchanged set, a local find is therefore reported as "[expected global]" and a
        // global one as "[expected project-local]". If the lookup fails, the path line is left
        // out.
        t_atom_long local = item->local;
        if (project_locateitem(x, item, name, &path, &local) == 0) {
            const char *expected = "";
            if (item->localchanged)
                expected = local ? " [expected global]" : " [expected project-local]";
            // The text from project_fullname is a temporary that lasts to the end of this
            // statement; format copies it before then.
            html += format("Path: <i>%s</i> (%s)%s<br />",
                           {project_fullname(path, name).c_str(),
                            local ? "project-local" : "global", expected});
        }
    }
    if (item->parents && !item->parents->empty())
        html += format("<i>%s</i> dependency [show parent(s)]<br />",
                       {item->isexplicit ? "Explicit" : "Implicit"});
    if (is_patcherkind(item))
        html +=
            format("Is%s opened on project load%s<br />",
                   {item->toplevel ? "" : " <i>not</i>", item->patcher ? " (currently open)" : ""});
    return html;
}

t_object *project_newwindow(t_project *x) {
    // If this fails, the project's box pointers stay untouched. On success they are filled in
    // below, while the window itself is only returned and not stored here.
    t_object *p = make_patcher(x);
    if (!p) return nullptr;
    object_attr_setlong(p, sym("locked"), 1);
    object_attr_setlong(p, sym("noedit"), 1);
    object_attr_setlong(p, sym("enablehscroll"), 0);
    object_attr_setlong(p, sym("enablevscroll"), 0);
    send_window(p, "nomenu");
    send_window(p, "exec");
    const double w = x->viewrect[2], h = x->viewrect[3];
    // The model goes by its registered name: an address does not fit a long attribute here.
    t_symbol *ns = nullptr, *name = nullptr;
    object_findregisteredbyptr(&ns, &name, x);
    x->view = newobject_sprintf(p, "@vekclass projectview @model %s @patching_rect 0. 0. %f %f",
                                name ? name->s_name : "", w, h);
    std::string font = quoted_if_spaced(project_windowhooks().systemfontname());
    // The details text and panel come from classes outside this program; without them the
    // window shows the list alone.
    if (class_findbyname(sym("box"), sym("markup")))
        x->details = newobject_sprintf(p,
                                       "@vekclass markup @fontsize 12.5 @border 8 @fontname %s "
                                       "@patching_rect %.2f %.2f %.2f %.2f",
                                       font.c_str(), 0.0, h - 119, w, 119.0);
    if (class_findbyname(sym("box"), sym("panel")))
        x->panel = newobject_sprintf(p,
                                     "@vekclass panel @border 1 @bordercolor 0.5 0.5 0.5 1.0 "
                                     "@bgcolor 0.9 0.9 0.9 1.0 @rounded 0 "
                                     "@patching_rect %.2f %.2f %.2f %.2f",
                                     0.0, h - 118, w, kDetailsHeight);
    return p;
}

// Only drops the pointers and frees nothing. The remembered selection goes too, as it was meant
// for the view that is being forgotten.
void project_forgetwindowboxes(t_project *x) {
    x->view = nullptr;
    x->details = nullptr;
    x->panel = nullptr;
    x->cachedselection = nullptr;
}

void project_layoutwindow(t_project *x) {
    if (!x->window) return;
    // The window's actual rectangle is copied into viewrect, which make_patcher uses to place the
    // next window. If fewer than four values come back, the last known rectangle is used.
    t_object *view = object_attr_getobj(x->window, sym("firstview"));
    double r[4];
    if (view && object_attr_getdouble_array(view, sym("rect"), 4, r) == 4)
        std::copy(r, r + 4, x->viewrect);
    const double w = x->viewrect[2], h = x->viewrect[3];
    // A box has one rectangle for each mode, so the one for the mode on display must be set or the
    // layout would not show.
    const char *which = view && object_attr_getlong(view, sym("presentation")) ? "presentation_rect"
                                                                               : "patching_rect";
    // With a window 500 high the list gets 380 while the details are shown, and the full 500
    // otherwise.
    if (x->view) set_rect(x->view, which, 0, 0, w, x->detailsvisible ? h - kDetailsHeight : h);
    // Set in both directions and before the early return, so that hiding takes effect as well as
    // showing.
    for (t_object *box : {x->panel, x->details})
        if (box) object_attr_setlong(box, sym("hidden"), x->detailsvisible ? 0 : 1);
    if (!x->detailsvisible) return;
    // With h = 500 the panel spans 382 to 502 and is one wider than the window, so its right and
    // bottom borders fall outside and only the upper and left ones can show.
    if (x->panel) set_rect(x->panel, which, 0, h - 118, w + 1, kDetailsHeight);
    if (x->details) set_rect(x->details, which, 0, h - 117, w + 1, 119);
}

// The names are the messages the view sends, so they must not change on one side alone. The
// handlers are registered as plain C calls through a cast, which means the compiler cannot check
// that a handler's parameters match what the view passes.
void project_view_addmethods(t_class *c) {
    struct Entry {
        const char *name;
        method fn;
    };
    const Entry entries[] = {
        {"getnumcategories", as_method(pv_getnumcategories)},
        {"getcategoryreference", as_method(pv_getcategoryreference)},
        {"getnumitemsforcategory", as_method(pv_getnumitemsforcategory)},
        {"getitemincategory", as_method(pv_getitemincategory)},
        {"getcategoryheadername", as_method(pv_getcategoryheadername)},
        {"getcategoryheadericon", as_method(pv_getcategoryheadericon)},
        {"categoryitemdoubleclicked", as_method(pv_categoryitemdoubleclicked)},
        {"categoryitemselected", as_method(pv_categoryitemselected)},
        {"headeritemselected", as_method(pv_headeritemselected)},
        {"getitempathname", as_method(pv_getitempathname)},
        {"getdragdescription", as_method(pv_getdragdescription)},
        {"candropfiles", as_method(pv_candropfiles)},
        {"dropfiles", as_method(pv_dropfiles)},
        {"acceptsdrag", as_method(pv_acceptsdrag)},
        {"dragdrop", as_method(pv_dragdrop)},
        {"getcontextualmenu", as_method(pv_getcontextualmenu)},
        {"contextualmenuresult", as_method(pv_contextualmenuresult)},
        {"getheadercontextualmenu", as_method(pv_getheadercontextualmenu)},
        {"headercontextualmenuresult", as_method(pv_headercontextualmenuresult)},
        {"deleteitem", as_method(pv_deleteitem)},
        {"regenerate_cacheselection", as_method(pv_cacheselection)},
        {"regenerate_restoreselection", as_method(pv_restoreselection)},
        {"inspector_title", as_method(pv_inspector_title)},
        {"inspector_customize", as_method(pv_inspector_customize)},
        {"inspector_rect", as_method(pv_inspector_rect)},
    };
    for (const Entry &e : entries)
        class_addmethod(c, e.fn, e.name, ATOM_CCALL, 0);
}
