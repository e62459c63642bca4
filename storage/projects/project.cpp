// project: the "project" object, its category table, the open-projects list, reading and
// saving its file, and the project that owns the current work.
#include "storage/projects/project_internal.h"

#include "runtime/host/servicehooks.h"
#include "storage/servicehooks.h"
#include "storage/projects/vekzlib.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>

#include "runtime/host/sysmem.h"
#include "vek_eventcontext.h"
#include "runtime/host/sysmem.h"
#include "storage/dialogs/dialog.h"
#include "vek_atom.h"
#include "vek_attr.h"
#include "vek_binbuf.h"
#include "vek_class.h"
#include "vek_dictionary.h"
#include "vek_json.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_pathfile.h"
#include "vek_sysfile.h"
#include "vek_post.h"
#include "vek_strings.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// Ties a folder on disk to a project object with its file, items, window and cache.
// project_initclass must run first; project_open then shows a project that is already open or
// makes one, and project_new reads its file, builds the cache and shows the window. The project
// attaches to its window, view and search-paths window, whose messages arrive in project_notify;
// when the window and the last open patcher are gone, it frees itself through a deferred call.
// Changes are written by project_save, which pauses the folder watchers. The category table sorts
// file kinds into the lists of items.
constexpr const char *kProjectsFolder = "Vek 6 Projects";
constexpr const char *kProjectSuffix = ".vekproj";
constexpr const char *kOpenActions = "openactions.txt";
constexpr t_fourcc kFolderType = VEK_FOURCC('f', 'o', 'l', 'd');
constexpr t_fourcc kJsonType = VEK_FOURCC('J', 'S', 'O', 'N');
constexpr double kDefaultViewRect[4] = {0, 0, 300, 500};

// A kind fits a row when accepted is null or holds it and excluded does not hold it.
struct CategoryRow {
    const char *name;
    const char *accepted; // blank separated kinds, or null for any
    const char *excluded;
};

// The row number is the category index used for x->items, and project_forgetpatcher counts on
// patchers being 0. Order also decides ties, as the first fitting row wins: "xmlfile" is not
// excluded from "other" but reaches "data" before it.
constexpr CategoryRow kCategoryRows[kProjectCategories] = {
    {"patchers", "patcher helpfile", nullptr},
    {"media", "audiofile moviefile imagefile vectorimagefile", nullptr},
    {"code", "javascript shader java lua zifqom zifdsp", nullptr},
    {"data", "textfile xmlfile json material model", nullptr},
    {"other", nullptr,
     "patcher helpfile zifqom zifdsp audiofile moviefile imagefile vectorimagefile javascript "
     "shader java lua textfile json material model collective"},
};

// Null until project_initclass has run; project_open and the building of the category table depend
// on it.
t_class *g_projectclass = nullptr;
// Owned here; project_freeall releases it and project_category builds it again on demand.
t_projectcategory *g_categories = nullptr;
// Null while no project is listed. project_open adds entries and project_free removes them,
// deleting the vector with the last one.
std::vector<t_project *> *g_openprojects = nullptr;

t_linklist *kind_list(const char *kinds) {
    if (!kinds) return nullptr;
    t_linklist *list = linklist_new();
    // The list only refers to its symbols, so freeing it leaves them alone.
    linklist_flags(list, OBJ_FLAG_REF);
    std::string all(kinds);
    size_t start = 0;
    // For "patcher helpfile" the first round takes 0 to 7, the second 8 to 16, and start becomes
    // 17, which ends the loop.
    while (start < all.size()) {
        size_t end = all.find(' ', start);
        if (end == std::string::npos) end = all.size();
        linklist_append(list, gensym(all.substr(start, end - start).c_str()));
        start = end + 1;
    }
    return list;
}

// Compares pointers, which is enough because gensym gives one symbol for each text.
bool list_holds(t_linklist *list, t_symbol *kind) {
    for (t_atom_long i = 0, n = linklist_getsize(list); i < n; ++i)
        if (linklist_getindex(list, i) == kind) return true;
    return false;
}

std::string without_trailing_slash(std::string s) {
    // Stops at one character so that the root stays "/" instead of becoming empty.
    while (s.size() > 1 && s.back() == '/')
        s.pop_back();
    return s;
}

std::string last_component(const std::string &full) {
    size_t slash = full.find_last_of('/');
    return slash == std::string::npos ? full : full.substr(slash + 1);
}

// The folder's place is one a user would never keep a project in: the documents folder itself,
// the root, or a desktop.
bool inappropriate_folder(const std::string &full) {
    std::string docs = without_trailing_slash(project_fullname(path_documentsfolder()));
    std::string f = without_trailing_slash(full);
    // Trailing slashes are gone by now, so "/a/Desktop/" is caught as well as "/a/Desktop". A
    // folder whose full name could not be found is empty here and is refused too.
    return f == docs || f == "/" || last_component(f).empty() || last_component(f) == "Desktop";
}

void project_openactions(t_project *x) {
    t_pathid folder = project_getfolder(x);
    t_fileinfo info;
    // A folder that happens to be called openactions.txt is passed over.
    if (!folder || path_fileinfo(kOpenActions, folder, &info) != 0 || info.type == kFolderType)
        return;
    t_binbuf *b = binbuf_new();
    if (binbuf_read(b, kOpenActions, folder, 0) == 0) binbuf_eval(b, 0, nullptr, nullptr);
    object_free(b);
}

void *project_openactions_deferred(t_project *x, t_symbol *, short, t_atom *) {
    project_openactions(x);
    return nullptr;
}

// The file is named after the project, so x->name and the name on disk must agree; project_open
// cuts the same suffix off to get the name back.
std::string project_filename(t_project *x) {
    return std::string(x->name->s_name) + kProjectSuffix;
}

// Writes the project file; the old one is replaced only by a whole text (dictionary_write). A
// dictionary made while memory ran out may lack items, so it is never written.
t_errcode project_writefile(t_project *x, t_pathid folder) {
    // Must exist before the dictionary is built, or allocation failures during the build would go
    // unnoticed.
    SysmemFailureWatch watch;
    t_dictionary *d = project_todictionary(x);
    std::string file = project_filename(x);
    t_errcode err = d && !watch.failed() ? dictionary_write(d, file.c_str(), folder) : -1;
    if (d) object_free(d);
    if (err != 0) error("project: could not save %s", file.c_str());
    return err;
}

void project_readfile(t_project *x) {
    t_pathid folder = project_getfolder(x);
    if (!folder) return;
    std::string file = project_filename(x);
    t_fileinfo info;
    // No file is not an error: the project simply starts without items.
    if (path_fileinfo(file.c_str(), folder, &info) != 0) return;
    t_dictionary *d = nullptr;
    if (dictionary_read(file.c_str(), folder, &d) != 0 || !d) {
        // Makes project_save refuse from now on, so the file that could not be read is not
        // replaced by an empty project.
        x->unreadable = 1;
        return;
    }
    // The old items go only after the file has been read, so a failed read leaves them in place.
    project_clearitems(x);
    project_fromdictionary(x, d);
    object_free(d);
    project_refreshview(x);
    // Deferred so that the actions run after project_new has finished setting up the project. A
    // project without a window does not run them.
    if (!x->nowindow) defer_low(x, as_method(project_openactions_deferred), nullptr, 0, nullptr);
}

void *project_refreshtask(t_project *x) {
    if (x->view) object_method(x->view, gensym("refresh"));
    return nullptr;
}

// Reached through defer_low from project_notify, since freeing the project there would destroy it
// while it is still handling the message.
void *project_selffree(t_project *x, t_symbol *, short, t_atom *) {
    object_free(x);
    return nullptr;
}

void project_makewindow(t_project *x) {
    // A second call keeps the existing window, and a nowindow project gets none.
    if (x->window || x->nowindow) return;
    x->window = project_newwindow(x);
    // Attaching is what makes the window's "free" message arrive in project_notify.
    if (x->window) object_attach_byptr_register(x, x->window, gensym("nobox"));
}

// Keeps the view's rectangle as the project's viewrect.
void keep_viewrect(t_project *x, t_object *view) {
    double rect[4];
    // Copied only when all four numbers were read; otherwise the last known rectangle stays.
    if (view && object_attr_getdouble_array(view, gensym("rect"), 4, rect) == 4)
        std::copy(rect, rect + 4, x->viewrect);
}

void detach_view(t_project *x) {
    if (!x->windowview) return;
    // The rectangle is read before the pointer is dropped, so the next save and the next window
    // still have it.
    keep_viewrect(x, x->windowview);
    object_detach_byptr(x, x->windowview);
    x->windowview = nullptr;
}

// The project attaches to the window's first view and owns it.
void attach_view(t_project *x) {
    t_object *view = x->window ? object_attr_getobj(x->window, gensym("firstview")) : nullptr;
    // Repeated calls for the same view do nothing; a different one replaces the old view, whose
    // rectangle is kept first.
    if (!view || view == x->windowview) return;
    detach_view(x);
    x->windowview = view;
    object_attach_byptr_register(x, view, gensym("nobox"));
    object_attr_setobj(view, gensym("owner"), &x->ob);
}

// Order matters: the window must exist before it is shown, and layout comes after attach_view has
// set windowview.
void project_vis(t_project *x) {
    project_makewindow(x);
    if (x->window) object_method(x->window, gensym("vis"));
    attach_view(x);
    project_layoutwindow(x);
}

void project_unvis(t_project *x) {
    if (!x->window) return;
    t_object *w = x->window;
    detach_view(x);
    // Detached before "wclose", so project_notify does not hear the window being freed and does
    // not free the project. Hiding the window this way leaves the project open.
    object_detach_byptr(x, w);
    x->window = nullptr;
    project_forgetwindowboxes(x);
    object_method(w, gensym("wclose"));
}

void project_init_record(t_project *x, t_symbol *name, t_pathid folder, t_atom_long nowindow) {
    // Without a usable name the project gets a unique one, as the file name is built from it.
    x->name = name && name != gensym("") ? name : symbol_unique();
    x->folder = folder;
    systime_datetime(&x->created);
    x->modified = x->created;
    x->search = new std::vector<t_projectsearchpath *>;
    // One vector for each category, indexed like kCategoryRows.
    x->items = new std::vector<t_projectitem *>[kProjectCategories];
    // These defaults are set before project_readfile runs, so that values in the file can replace
    // them.
    x->autoorganize = 1;
    x->showdependencies = 1;
    x->nowindow = static_cast<char>(nowindow != 0);
    std::copy(kDefaultViewRect, kDefaultViewRect + 4, x->viewrect);
    // Needed before the file is read, because project_readfile asks for a refresh.
    x->refresh = qelem_new(x, as_method(project_refreshtask));
    // Registered under a unique name, so two projects with the same title do not collide.
    object_register(gensym("nobox"), symbol_unique(), x);
}

void *project_new(t_symbol *name, t_pathid folder, t_atom_long nowindow) {
    if (!folder) return nullptr;
    std::string full = project_fullname(folder);
    if (inappropriate_folder(full)) {
        const char *n = name ? name->s_name : "";
        error("The project '%s' appears to have been moved to an inappropriate location (%s).", n,
              full.c_str());
        error("Please put the %s.vekproj file back in its original enclosing folder and try again.",
              n);
        return nullptr;
    }
    auto *x = static_cast<t_project *>(object_alloc(g_projectclass));
    if (!x) return nullptr;
    project_init_record(x, name, folder, nowindow);
    project_addfoldersearchpath(x);
    project_readfile(x);
    // Built here only if reading the file has not already produced a cache.
    if (!x->cache) project_rebuildcache(x);
    // Forgets what loading did to the flag, so closing the search-paths window rebuilds the cache
    // only for changes made after this point.
    x->searchchanged = 0;
    // The window stays hidden only if the project asks for it and a patcher is open. With
    // hideprojectwindow set but openpatchers at 0 it is shown, since nothing else would be on
    // screen.
    if (!x->nowindow && !(x->openpatchers > 0 && x->hideprojectwindow)) project_vis(x);
    return x;
}

void project_free(t_project *x) {
    // Watchers go first, before the items and folder they belong to are taken apart.
    project_freewatchers(x);
    if (g_openprojects) {
        auto &open = *g_openprojects;
        // A project that was not made through project_open is not in the list, and then nothing is
        // erased.
        open.erase(std::remove(open.begin(), open.end(), x), open.end());
        if (open.empty()) {
            delete g_openprojects;
            g_openprojects = nullptr;
        }
    }
    if (x->window) {
        t_object *w = x->window;
        detach_view(x);
        // Detached before it is freed; otherwise its "free" message would reach project_notify and
        // schedule a second freeing of this project.
        object_detach_byptr(x, w);
        x->window = nullptr;
        project_forgetwindowboxes(x);
        object_free(w);
    }
    if (x->searchwindow) {
        // Detached first for the same reason as the main window.
        object_detach_byptr(x, x->searchwindow);
        object_free(x->searchwindow);
    }
    if (x->items) project_clearitems(x);
    delete[] x->items;
    delete x->index;
    if (x->cache) object_free(x->cache);
    if (x->search) project_clearsearchpaths(x);
    delete x->search;
    // Reads the field and not project_getfolder, which could create a folder just to delete it
    // again.
    t_pathid folder = x->folder ? x->folder : 0;
    if (folder) {
        t_folderiter *it = path_openfolder(folder);
        char entry[MAX_PATH_CHARS];
        t_fourcc type = 0;
        // Empty means that the listing opened and gave no first entry. If it could not be opened,
        // the folder is kept.
        bool empty = it && !path_foldernextfile(it, &type, entry, 0);
        if (it) path_closefolder(it);
        if (empty) path_deletefolder(folder, "");
    }
    if (x->refresh) {
        // Cancels a refresh still waiting, which would otherwise run on a freed project.
        qelem_unset(x->refresh);
        qelem_free(x->refresh);
    }
    object_unregister(x);
}

// The open-patcher count of the patcher item that has this patcher open, which forgets it.
bool project_forgetpatcher(t_project *x, t_object *patcher) {
    // Only category 0, the patchers, is searched. False tells project_notify that the patcher was
    // not opened as an item, so it must not end the project.
    for (t_projectitem *item : x->items[0]) {
        if (item->patcher != patcher) continue;
        item->patcher = nullptr;
        object_detach_byptr(x, patcher);
        --x->openpatchers;
        return true;
    }
    return false;
}

void *project_notify(t_project *x, t_symbol *s, t_symbol *msg, void *sender, void *data) {
    (void)s;
    t_symbol *freed = gensym("free");
    if (msg == gensym("wclose") && sender == x->searchwindow && x->searchchanged) {
        // Rebuilding waits until the search-paths window closes, so several edits there cost one
        // rebuild.
        project_rebuildcache(x);
        x->searchchanged = 0;
    } else if (msg == freed && x->windowview && sender == x->windowview) {
        detach_view(x);
    } else if (msg == gensym("attr_modified") && x->windowview && sender == x->windowview) {
        t_object *attr = static_cast<t_object *>(data);
        if (attr && object_method(attr, gensym("getname")) == gensym("rect"))
            project_layoutwindow(x);
    } else if (msg == freed && sender == x->window) {
        // The view goes with its window, so its rectangle is saved and the link dropped before the
        // window pointer is cleared.
        detach_view(x);
        x->window = nullptr;
        project_forgetwindowboxes(x);
        // With one patcher still open the project lives on without a window. When that patcher is
        // freed, openpatchers falls from 1 to 0 and the branch below frees the project instead.
        if (x->openpatchers == 0) defer_low(x, as_method(project_selffree), nullptr, 0, nullptr);
    } else if (msg == freed && object_classname_compare(sender, gensym("jpatcher"))) {
        if (project_forgetpatcher(x, static_cast<t_object *>(sender)) && x->openpatchers == 0 &&
            !x->window)
            defer_low(x, as_method(project_selffree), nullptr, 0, nullptr);
    }
    return nullptr;
}

t_atom_long project_locatefile_method(t_project *x, t_symbol *name, t_atom_long globalfirst) {
    char buf[MAX_PATH_CHARS];
    strncpy_zero(buf, name ? name->s_name : "", sizeof buf);
    t_pathid path = 0;
    t_fourcc type = 0;
    // The message asks for global first while the search wants local first, so the flag is turned
    // round: 0 becomes 1.
    t_atom_long local = globalfirst ? 0 : 1;
    return project_locatefile_extended(buf, &x->ob, &path, &type, nullptr, 0, &local);
}

t_atom_long project_addtoplevelpatcher(t_project *x, char *name, t_pathid path) {
    t_projectitem *item = nullptr;
    if (!project_addfile(name, x, path, -1, &item) || !item) return 0;
    // Marked and saved before the patcher opens, so the file is up to date by the time the patcher
    // loads.
    item->toplevel = 1;
    project_save(x);
    project_openitem(x, item);
    return 1;
}

t_atom_long project_addfilename(t_project *x, t_atom_long flags, t_symbol *name);

// With bit 0 of flags set this only answers the category, 0 to 4, or -1 for none. Without it the
// file is copied into the category's folder and the answer is 0, also when nothing was copied.
// name must not be null.
t_atom_long project_addfile_method(t_project *x, t_atom_long flags, t_symbol *name,
                                   t_atom_long path) {
    t_symbol *kind = project_filekind(name->s_name, static_cast<t_pathid>(path));
    int category = project_kindcategory(kind);
    if (flags & 1) return category;
    if (category < 0) return -1;
    t_pathid folder = project_categoryfolder(x, category);
    t_fileinfo info;
    // A file of that name already in the category folder is left as it is, not overwritten.
    if (!folder || path_fileinfo(name->s_name, folder, &info) == 0) return 0;
    t_pathid out = 0;
    project_copytocategory(x, category, name->s_name, static_cast<t_pathid>(path), &out);
    return 0;
}

t_atom_long project_addfilename(t_project *x, t_atom_long flags, t_symbol *name) {
    char buf[MAX_PATH_CHARS];
    strncpy_zero(buf, name ? name->s_name : "", sizeof buf);
    t_pathid path = 0;
    t_fourcc type = 0;
    t_atom_long local = 0;
    t_errcode err = project_locatefile_extended(buf, &x->ob, &path, &type, nullptr, 0, &local);
    // A name that cannot be found returns the search's error before any category is worked out.
    if (err != 0) return err;
    return project_addfile_method(x, flags, gensym(buf), path);
}

void *project_filechanged(t_project *x, char *name) {
    // No name means the folder as a whole changed; it is tidied only if autoorganize is on.
    if (!name || !*name) {
        if (x->autoorganize) project_organize(x);
        return nullptr;
    }
    t_projectitem *item = nullptr;
    // Files that are not items of the project are ignored.
    if (project_finditem(x, name, &item) != 0) return nullptr;
    project_itemchanged(x, item);
    return nullptr;
}

void *project_ignore(t_project *) {
    return nullptr;
}

void *project_updatecommand(t_project *x, t_symbol *command, t_atom_long *state) {
    return object_updatecommand(&x->ob, command, state);
}

void *cmd_showprojectfolder(t_project *x) {
    t_pathid folder = project_getfolder(x);
    char name[MAX_PATH_CHARS];
    t_pathid parent = 0;
    // The folder is split into its parent and its own name, because "revealinfinder" is given the
    // two separately.
    if (!folder || path_getname(folder, name, &parent) != 0) return nullptr;
    t_object *ws = static_cast<t_object *>(object_new(gensym("nobox"), gensym("workspace")));
    if (!ws) return nullptr;
    object_method(ws, gensym("revealinfinder"), static_cast<t_ptr_int>(parent), name);
    object_free(ws);
    return nullptr;
}

void *cmd_showprojectinspector(t_project *x) {
    object_new(gensym("nobox"), gensym("singleinspector"), x);
    return nullptr;
}

// The search-paths window, made once per project when its class exists.
void *cmd_projectsearchpaths(t_project *x) {
    if (!x->searchwindow) {
        // Checked first so that a missing class ends the command quietly, without trying to make
        // the object.
        if (!class_findbyname(gensym("nobox"), gensym("filepreferences"))) return nullptr;
        x->searchwindow =
            static_cast<t_object *>(object_new(gensym("nobox"), gensym("filepreferences"), x));
        if (!x->searchwindow) return nullptr;
        // Needed for project_notify to hear "wclose" and rebuild the cache.
        object_attach_byptr_register(x, x->searchwindow, gensym("nobox"));
        object_attr_setsym(x->searchwindow, gensym("title"),
                           translation_hooks().gensym_tr("Project Search Paths"));
    }
    object_method(x->searchwindow, gensym("vis"));
    return nullptr;
}

void *cmd_showopenactions(t_project *x) {
    t_pathid folder = project_getfolder(x);
    if (!folder) return nullptr;
    t_fileinfo info;
    if (path_fileinfo(kOpenActions, folder, &info) != 0) {
        t_filehandle *fh = nullptr;
        // Closed at once: the handle was needed only to make an empty file for the editor to open.
        if (path_createsysfile(kOpenActions, folder, VEK_FOURCC('T', 'E', 'X', 'T'), &fh) == 0)
            sysfile_close(fh);
    }
    window_hooks().jed_openfile(kOpenActions, folder);
    return nullptr;
}

void *cmd_consolidate(t_project *x) {
    project_consolidate(x, 1, 0);
    return nullptr;
}

void *cmd_deconsolidate(t_project *x) {
    project_consolidate(x, 0, 0);
    return nullptr;
}

// Differs from cmd_consolidate only in the last argument.
void *cmd_snapshot(t_project *x) {
    project_consolidate(x, 1, 1);
    return nullptr;
}

// Does no saving itself; it only puts 1 in result when the caller gave one.
void *cmd_savecoll(t_project *, t_symbol *, t_atom *result) {
    if (result) atom_setlong(result, 1);
    return nullptr;
}

void *cmd_showitemdetails(t_project *x) {
    x->detailsvisible = static_cast<char>(!x->detailsvisible);
    project_layoutwindow(x);
    project_save(x);
    return nullptr;
}

void *project_reload_deferred(t_project *x, t_symbol *, short, t_atom *) {
    // File name and folder are taken while x still exists, as both come from its fields.
    std::string file = project_filename(x);
    t_pathid folder = project_getfolder(x);
    // Freed before project_open, which would otherwise find the project in the open list and just
    // show it again.
    object_free(x);
    // project_open takes a writable, null-ended char pointer, so the string is copied into a
    // buffer of its own.
    std::vector<char> name(file.begin(), file.end());
    name.push_back(0);
    project_open(name.data(), folder);
    return nullptr;
}

} // namespace

void project_addexistingfile(t_project *x) {
    char name[MAX_PATH_CHARS] = "";
    t_pathid path = 0;
    t_fourcc type = 0;
    // A nonzero result means no file was chosen, and the project stays unchanged.
    if (open_dialog(name, &path, &type, nullptr, 0) != 0) return;
    project_addfile(name, x, path, -1, nullptr);
    project_refreshview(x);
}

namespace {

// Makes the chosen file: a new empty patcher for "JSON", else an empty file.
bool create_newfile(const char *name, t_pathid path, t_fourcc type) {
    if (type == kJsonType) {
        // Writes a "patcher" entry holding fileversion 1 and empty "boxes" and "lines". Only top
        // is freed, because the inner dictionary belongs to it once appended.
        t_dictionary *top = dictionary_new();
        t_dictionary *patcher = dictionary_new();
        dictionary_appendlong(patcher, gensym("fileversion"), 1);
        dictionary_appendatoms(patcher, gensym("boxes"), 0, nullptr);
        dictionary_appendatoms(patcher, gensym("lines"), 0, nullptr);
        dictionary_appenddictionary(top, gensym("patcher"), patcher);
        bool ok = dictionary_write(top, name, path) == 0;
        object_free(top);
        return ok;
    }
    t_filehandle *fh = nullptr;
    if (path_createsysfile(name, path, type, &fh) != 0) return false;
    // Cuts the file to length 0, so choosing an existing file empties it.
    bool ok = sysfile_seteof(fh, 0) == 0;
    sysfile_close(fh);
    return ok;
}

} // namespace

void project_addnewfile(t_project *x, t_pathid start) {
    char name[MAX_PATH_CHARS] = "New File";
    // Without a start folder the dialog begins in the project's own.
    t_pathid path = start ? start : project_getfolder(x);
    t_fourcc types[] = {kJsonType, VEK_FOURCC('T', 'E', 'X', 'T')};
    t_fourcc type = types[0];
    if (saveasdialog_extended(name, &path, &type, types, 2) != 0) return;
    if (!create_newfile(name, path, type)) {
        error("could not create file %s", name);
        return;
    }
    t_projectitem *item = nullptr;
    if (project_addfile(name, x, path, -1, &item) && item) {
        // Organized before the item opens, so that it opens from the place it ends up in.
        project_organize(x);
        project_openitem(x, item);
        // A new patcher is unlocked so it can be edited right away; a text file leaves patcher
        // null.
        if (item->patcher) object_attr_setlong(item->patcher, gensym("locked"), 0);
    }
    project_refreshview(x);
}

namespace {

void *cmd_addexistingfile(t_project *x) {
    project_addexistingfile(x);
    return nullptr;
}

void *cmd_addnewfile(t_project *x) {
    project_addnewfile(x, 0);
    return nullptr;
}

void *cmd_reloadproject(t_project *x) {
    // Deferred because the reload frees the very object this command is running on.
    defer_low(x, as_method(project_reload_deferred), nullptr, 0, nullptr);
    return nullptr;
}

// Gives a plain field the same signature as project_setautoorganize, so project_setflag can take
// either as its Apply.
template <char t_project::*Field> void store_flag(t_project *x, char on) {
    x->*Field = on;
}

// An attribute's setter: the value (non-zero is 1) goes through apply, then the project saves.
template <void (*Apply)(t_project *, char)>
t_errcode project_setflag(t_project *x, void *, t_atom_long ac, t_atom *av) {
    // With no atoms the value is 0 and av is not read; a value of 5 is stored as 1.
    Apply(x, static_cast<char>(ac > 0 && atom_getlong(av) != 0));
    project_save(x);
    return VEK_ERR_NONE;
}

void project_addflagattr(t_class *c, const char *name, const char *label, method setter,
                         t_ptr_int offset) {
    t_object *attr = attr_offset_new(name, gensym("char"), 0, nullptr, setter, offset);
    class_addattr(c, attr);
    t_atom a;
    atom_setsym(&a, gensym("onoff"));
    object_attr_setvalueof(attr, gensym("style"), 1, &a);
    atom_setsym(&a, translation_hooks().gensym_tr(label));
    object_attr_setvalueof(attr, gensym("label"), 1, &a);
    atom_setsym(&a,
                translation_hooks().gensym_tr("Project")); // itself unless translations are active
    object_attr_setvalueof(attr, gensym("category"), 1, &a);
}

void project_addattrs(t_class *c) {
    project_addflagattr(c, "autoorganize", "Keep Project Folder Organized",
                        as_method(project_setflag<project_setautoorganize>),
                        offsetof(t_project, autoorganize));
    project_addflagattr(c, "hideprojectwindow", "Hide Project Window After Opening",
                        as_method(project_setflag<store_flag<&t_project::hideprojectwindow>>),
                        offsetof(t_project, hideprojectwindow));
    project_addflagattr(c, "showdependencies", "Show Patcher Dependencies",
                        as_method(project_setflag<project_setshowdependencies>),
                        offsetof(t_project, showdependencies));
    project_addflagattr(c, "autolocalize", "Always Localize Project Items",
                        as_method(project_setflag<store_flag<&t_project::autolocalize>>),
                        offsetof(t_project, autolocalize));
    // Closed to setting by the user, since project_filename derives the file's name from this
    // field.
    class_addattr(c, attr_offset_new("name", gensym("symbol"), ATTR_SET_OPAQUE_USER, nullptr,
                                     nullptr, offsetof(t_project, name)));
}

void project_addcommands(t_class *c) {
    struct Command {
        const char *name;
        method fn;
    };
    const Command commands[] = {
        {"showprojectfolder", as_method(cmd_showprojectfolder)},
        {"showprojectinspector", as_method(cmd_showprojectinspector)},
        {"showopenactions", as_method(cmd_showopenactions)},
        {"projectsearchpaths", as_method(cmd_projectsearchpaths)},
        {"consolidate", as_method(cmd_consolidate)},
        {"snapshot", as_method(cmd_snapshot)},
        {"deconsolidate", as_method(cmd_deconsolidate)},
        {"savecoll", as_method(cmd_savecoll)},
        {"showitemdetails", as_method(cmd_showitemdetails)},
        {"reloadproject", as_method(cmd_reloadproject)},
        {"addnewfile", as_method(cmd_addnewfile)},
        {"addexistingfile", as_method(cmd_addexistingfile)},
    };
    for (const Command &cmd : commands)
        class_addcommand(c, cmd.fn, nullptr, nullptr, cmd.name);
}

void project_addmethods(t_class *c) {
    class_addmethod(c, as_method(project_locatefile_method), "locatefile", ATOM_CCALL, 0);
    class_addmethod(c, as_method(project_addtoplevelpatcher), "addtoplevelpatcher", ATOM_CCALL, 0);
    class_addmethod(c, as_method(project_addfile_method), "addfile", ATOM_CCALL, 0);
    // Same function as "addfile": bit 0 of flags, not the message name, decides between answering
    // the category and copying.
    class_addmethod(c, as_method(project_addfile_method), "addfiletype", ATOM_CCALL, 0);
    class_addmethod(c, as_method(project_addfilename), "addfilename", ATOM_CCALL, 0);
    class_addmethod(c, as_method(project_filechanged), "filechanged", ATOM_CCALL, 0);
    class_addmethod(c, as_method(project_notify), "notify", ATOM_CCALL, 0);
    class_addmethod(c, as_method(project_vis), "vis", 0);
    class_addmethod(c, as_method(project_unvis), "unvis", 0);
    class_addmethod(c, as_method(project_updatecommand), "updatecommand", ATOM_CCALL, 0);
    // Accepted with arbitrary arguments so that senders find a method; project_ignore does nothing
    // with them.
    for (const char *ignored :
         {"categoryitemclicked", "headeritemclicked", "addpathname", "copyfolder", "makefolder"})
        class_addmethod(c, as_method(project_ignore), ignored, ATOM_LISTARGS, 0);
}

// Call only while g_categories is null, or the previous table is lost. A null column in a row
// stays a null list, meaning any kind when accepted and no kind when excluded.
void categories_build() {
    g_categories = new t_projectcategory[kProjectCategories];
    for (int i = 0; i < kProjectCategories; ++i)
        g_categories[i] = {gensym(kCategoryRows[i].name), kind_list(kCategoryRows[i].accepted),
                           kind_list(kCategoryRows[i].excluded)};
}

} // namespace

void project_searchpath_addmethods(t_class *c);

void project_initclass() {
    // A repeated call changes nothing, so the class is registered once.
    if (g_projectclass) return;
    t_class *c = class_new("project", as_method(project_new), as_method(project_free),
                           sizeof(t_project), nullptr, ATOM_CCALL, 0);
    project_addmethods(c);
    project_searchpath_addmethods(c);
    project_view_addmethods(c);
    project_addattrs(c);
    project_addcommands(c);
    class_register(gensym("nobox"), c);
    // Set only after the class is complete, as project_open takes a non-null value to mean it can
    // make projects.
    g_projectclass = c;
    categories_build();
    vekzlib_initclass();
}

// Can be called twice, since the pointer is cleared. If the class still exists, the next
// project_category call builds the table again.
void project_freeall() {
    if (!g_categories) return;
    for (int i = 0; i < kProjectCategories; ++i) {
        if (g_categories[i].accepted) object_free(g_categories[i].accepted);
        if (g_categories[i].excluded) object_free(g_categories[i].excluded);
    }
    delete[] g_categories;
    g_categories = nullptr;
}

std::string project_fullname(t_pathid path, const char *name) {
    char buf[MAX_PATH_CHARS];
    // Failure gives an empty string, which callers such as project_islink and inappropriate_folder
    // test for.
    if (path_topotentialname(path, name, buf, 0) != 0) return {};
    return buf;
}

bool project_islink(t_pathid folder, const char *name) {
    std::string full = project_fullname(folder, name);
    std::error_code ec;
    // symlink_status looks at the link itself and does not follow it, so a link whose target is
    // gone still counts. With the error code passed, a failed lookup gives false instead of
    // throwing.
    return !full.empty() && std::filesystem::is_symlink(std::filesystem::symlink_status(full, ec));
}

// Refuses names that would point out of the folder they are joined to: ".", ".." and names with a
// slash such as "a/b". "..a" is accepted.
bool project_validitemname(const char *name) {
    return name && *name && std::strcmp(name, ".") && std::strcmp(name, "..") &&
           !std::strchr(name, '/');
}

std::string project_lowered(const char *text) {
    std::string s(text ? text : "");
    for (char &c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Null for an index out of range, and for every index before the class exists.
t_projectcategory *project_category(int index) {
    if (!g_categories && g_projectclass) categories_build();
    return g_categories && index >= 0 && index < kProjectCategories ? &g_categories[index]
                                                                    : nullptr;
}

// "json" fails the first three rows and gives 3. "collective" is accepted by no named row and
// excluded from "other", so it gives -1, as does a missing table.
int project_kindcategory(t_symbol *kind) {
    for (int i = 0; i < kProjectCategories; ++i) {
        t_projectcategory *c = project_category(i);
        if (!c) return -1;
        bool accepted = !c->accepted || list_holds(c->accepted, kind);
        bool excluded = c->excluded && list_holds(c->excluded, kind);
        if (accepted && !excluded) return i;
    }
    return -1;
}

// Ignores letter case, so "Media" gives 1. It reads the constant rows and works without the built
// table.
int project_categorybyname(const char *name) {
    std::string low = project_lowered(name);
    for (int i = 0; i < kProjectCategories; ++i)
        if (low == kCategoryRows[i].name) return i;
    return -1;
}

t_pathid project_projectsfolder() {
    t_pathid docs = path_documentsfolder();
    if (!docs) {
        error("project: error locating user-domain My Documents folder");
        return 0;
    }
    t_pathid out = 0;
    if (path_createfolder(docs, kProjectsFolder, &out) != 0) return 0;
    return out;
}

// When x->folder is 0, a folder named after the project is used below the projects folder. It is
// not stored in x->folder, so the next call looks it up again. 0 means that no folder could be
// had.
t_pathid project_getfolder(t_project *x) {
    if (x->folder) return x->folder;
    t_pathid projects = project_projectsfolder();
    t_pathid out = 0;
    if (!projects || path_createfolder(projects, x->name->s_name, &out) != 0) return 0;
    return out;
}

void project_refreshview(t_project *x) {
    // Setting a qelem that is already waiting adds nothing, so a burst of changes leads to one
    // refresh.
    if (x->refresh) qelem_set(x->refresh);
}

void project_viewrect(t_project *x, double rect[4]) {
    // The stored rectangle is the fallback; a live view's own replaces it.
    std::copy(x->viewrect, x->viewrect + 4, rect);
    double shown[4];
    if (x->windowview && object_attr_getdouble_array(x->windowview, gensym("rect"), 4, shown) == 4)
        for (int i = 0; i < 4; ++i)
            rect[i] = static_cast<double>(static_cast<t_atom_long>(shown[i]));
}

t_errcode project_save(t_project *x) {
    if (x->unreadable) return VEK_ERR_GENERIC;
    // Stopped so that the folder changes made below are not reported back as changes from outside;
    // started again whether or not the write succeeds.
    project_stopwatchers(x);
    systime_datetime(&x->modified);
    project_removeemptyfolders(x);
    t_pathid folder = project_getfolder(x);
    t_errcode err = folder ? project_writefile(x, folder) : VEK_ERR_GENERIC;
    project_startwatchers(x);
    return err;
}

t_object *project_open(char *name, short path) {
    if (!name || !g_projectclass) return nullptr;
    if (g_openprojects)
        for (t_project *p : *g_openprojects)
            if (project_filename(p) == name && project_getfolder(p) == path) {
                project_vis(p);
                return &p->ob;
            }
    std::string base(name);
    // "demo.vekproj" becomes "demo"; a name without the suffix is used as it is.
    size_t cut = base.find(kProjectSuffix);
    if (cut != std::string::npos) base.resize(cut);
    // The arguments pass through a variable list to project_new, so their order and exact types
    // must match its parameters: name, folder, nowindow.
    auto *x = static_cast<t_project *>(object_new(gensym("nobox"), gensym("project"),
                                                  gensym(base.c_str()), static_cast<t_pathid>(path),
                                                  static_cast<t_atom_long>(0)));
    if (!x) return nullptr;
    if (!g_openprojects) g_openprojects = new std::vector<t_project *>;
    // Listed only once project_new has returned, so project_isopen is still false for a project
    // while it loads.
    g_openprojects->push_back(x);
    return &x->ob;
}

// Compares the address and does not read x, so the answer is false for a project that project_free
// has taken off the list.
bool project_isopen(const t_project *x) {
    return g_openprojects &&
           std::find(g_openprojects->begin(), g_openprojects->end(), x) != g_openprojects->end();
}

t_object *project_getcontextproject() {
    t_symbol *projectclass = gensym("project");
    t_object *top = nullptr;
    // Walks from the current event context outwards, so the innermost project wins.
    for (t_eventcontext *e = eventcontext_get(); e; e = e->previous) {
        t_object *o = e->object;
        // Contexts without an object, or whose pointer does not carry the object mark, are stepped
        // over.
        if (!o || o->o_magic != VEK_OBJECT_MAGIC) continue;
        if (object_classname(o) == projectclass) return o;
        // top is kept from one round to the next, so a context without a patcher falls back on the
        // last patcher found further in.
        if (t_object *t = patcherquery_hooks().object_gettoppatcher(o)) top = t;
        if (top) {
            t_object *p = object_attr_getobj(top, gensym("project"));
            if (p) return p;
        }
    }
    return nullptr;
}
