// project file: the project's dictionary as written and read, and the two path forms that let
// a moved project find its files ("bootpath" and "projectrelativepath").
#include "storage/projects/project_internal.h"

#include <cstring>
#include <string>

#include "vek_atom.h"
#include "vek_dictionary.h"
#include "vek_object.h"
#include "vek_pathfile.h"
#include "vek_post.h"
#include "vek_strings.h"
#include "vek_symbol.h"

namespace {

// Written as "version" on save. A file with a higher number draws a warning from
// project_fromdictionary but is still read, and a file without the key is accepted silently.
constexpr t_atom_long kFormatVersion = 1;
// Shared by the writer, path_makerelative, and the reader, project_resolverelative; changing it
// would leave the relative paths in saved projects unreadable.
constexpr const char *kClimb = "..\\";

// Gives an empty string when the name cannot be conformed; path_forms then stores an empty
// "bootpath", which singleton_folder passes over in favour of the relative form.
std::string boot_form(const char *full) {
    char out[MAX_PATH_CHARS];
    if (path_nameconform(full, out, PATH_STYLE_BACKSLASH, PATH_TYPE_BOOT) != 0) return {};
    return out;
}

// Hands the child to d; one that d cannot take is freed (its save then fails on the memory that
// ran out).
void adopt(t_dictionary *d, t_symbol *key, t_dictionary *child) {
    // A null child is skipped. After the call the child belongs to d or is gone, so callers must
    // finish filling it first and not touch it again.
    if (child && dictionary_appenddictionary(d, key, child) != 0) object_free(child);
}

// Stores the same target twice: the absolute form finds it when only the project moved, the
// relative one when both moved together. The caller owns the result.
t_dictionary *path_forms(t_pathid projectfolder, const std::string &full) {
    t_dictionary *d = dictionary_new();
    char relative[MAX_PATH_CHARS];
    path_makerelative(project_fullname(projectfolder).c_str(), full.c_str(), relative);
    dictionary_appendstring(d, gensym("bootpath"), boot_form(full.c_str()).c_str());
    dictionary_appendstring(d, gensym("projectrelativepath"), relative);
    return d;
}

// Flags are written only when set, which matches read_item, where a missing key counts as 0.
// "singleton" appears only for an item with a folder of its own.
t_dictionary *item_dictionary(t_project *x, t_projectitem *item, t_pathid folder) {
    t_dictionary *d = dictionary_new();
    dictionary_appendsym(d, gensym("kind"), gensym(item->kind));
    if (item->local) dictionary_appendlong(d, gensym("local"), 1);
    if (item->toplevel) dictionary_appendlong(d, gensym("toplevel"), 1);
    if (item->explicitpath)
        adopt(d, gensym("singleton"),
              path_forms(folder, project_fullname(item->explicitpath, item->name)));
    (void)x;
    return d;
}

// Only explicit items are saved; the others are left to project_updatedependencies, which
// read_item runs for each item it adds. A category holding nothing but implicit items is still
// written, as an empty dictionary.
t_dictionary *contents_dictionary(t_project *x, t_pathid folder) {
    t_dictionary *contents = dictionary_new();
    for (int c = 0; c < kProjectCategories; ++c) {
        if (x->items[c].empty()) continue;
        t_dictionary *category = dictionary_new();
        for (t_projectitem *item : x->items[c])
            if (item->isexplicit)
                adopt(category, gensym(item->name), item_dictionary(x, item, folder));
        adopt(contents, project_category(c)->name, category);
    }
    return contents;
}

t_dictionary *searchpath_dictionary(t_project *x, t_pathid folder) {
    t_dictionary *all = dictionary_new();
    int written = 0;
    for (t_projectsearchpath *e : *x->search) {
        // Symbols are interned, so comparing pointers compares the names.
        if (e->folder == gensym("<none>")) continue;
        t_dictionary *d = path_forms(folder, e->folder->s_name);
        dictionary_appendsym(d, gensym("label"), e->label);
        dictionary_appendlong(d, gensym("recursive"), e->recursive);
        dictionary_appendlong(d, gensym("enabled"), e->enabled);
        adopt(all, gensym(std::to_string(written++).c_str()), d);
    }
    return all;
}

// Leaves the field alone and returns false when the key is missing, so the project keeps its
// current setting.
bool flag_of(t_dictionary *d, const char *key, char *field) {
    t_atom a;
    if (dictionary_getatom(d, gensym(key), &a) != 0) return false;
    *field = static_cast<char>(atom_getlong(&a) != 0);
    return true;
}

// The folder named by "bootpath" (or an old file's "path") when it exists, else by
// "projectrelativepath"; the full name, or empty.
std::string entry_folder(t_project *x, t_dictionary *d) {
    const char *text = nullptr;
    // "path" wins when it is present; "bootpath" is consulted only if the first lookup yields
    // nothing.
    if (dictionary_getstring(d, gensym("path"), &text) != 0 || !text)
        if (dictionary_getstring(d, gensym("bootpath"), &text) != 0) text = nullptr;
    if (!text || !*text) return {};
    t_pathid path = 0;
    char name[MAX_PATH_CHARS];
    if (path_frompathname(text, &path, name) == 0) return text;
    const char *relative = nullptr;
    if (dictionary_getstring(d, gensym("projectrelativepath"), &relative) != 0 || !relative)
        return {};
    // Reached when the absolute name no longer resolves, as after a move to another disk or
    // folder; the stored relative text is then walked from the project's present folder.
    if (project_resolverelative(relative, project_getfolder(x), name, &path) != 0) return {};
    return project_fullname(path, name);
}

// An entry whose folder cannot be found is dropped without a message, and so will be absent from
// the next save. Missing "recursive" or "enabled" keys read as 0.
void read_searchpath(t_project *x, t_dictionary *all) {
    t_atom_long count = 0;
    t_symbol **keys = nullptr;
    if (dictionary_getkeys_ordered(all, &count, &keys) != 0) return;
    for (t_atom_long i = 0; i < count; ++i) {
        t_dictionary *d = nullptr;
        if (dictionary_getdictionary(all, keys[i], &d) != 0 || !d) continue;
        std::string folder = entry_folder(x, d);
        if (folder.empty()) continue;
        t_symbol *label = gensym("");
        t_atom_long recursive = 0, enabled = 0;
        dictionary_getsym(d, gensym("label"), &label);
        dictionary_getlong(d, gensym("recursive"), &recursive);
        dictionary_getlong(d, gensym("enabled"), &enabled);
        project_addsearchpath(x, gensym(folder.c_str()), recursive != 0, -1, enabled != 0,
                              label ? label : gensym(""));
    }
    dictionary_freekeys(all, count, keys);
}

// The folder of a "singleton": its "bootpath" when that names an existing file, else its
// "projectrelativepath"; 0 when neither.
t_pathid singleton_folder(t_project *x, t_dictionary *d) {
    // The absolute form is tried first, so a file still at its old place is preferred to a copy
    // that moved along with the project.
    t_dictionary *s = nullptr;
    if (dictionary_getdictionary(d, gensym("singleton"), &s) != 0 || !s) return 0;
    const char *text = nullptr;
    char name[MAX_PATH_CHARS];
    t_pathid path = 0;
    if (dictionary_getstring(s, gensym("bootpath"), &text) == 0 && text && *text &&
        path_frompathname(text, &path, name) == 0)
        return path;
    if (dictionary_getstring(s, gensym("projectrelativepath"), &text) == 0 && text &&
        project_resolverelative(text, project_getfolder(x), name, &path) == 0)
        return path;
    return 0;
}

// Adds one saved item to the project. The category comes from the item's kind, not from the
// heading it was stored under.
void read_item(t_project *x, t_symbol *name, t_dictionary *d) {
    if (!project_validitemname(name->s_name)) {
        object_error(&x->ob, "invalid item name %s", name->s_name);
        return;
    }
    t_atom_long local = 0, toplevel = 0;
    t_symbol *kind = nullptr;
    dictionary_getlong(d, gensym("local"), &local);
    dictionary_getlong(d, gensym("toplevel"), &toplevel);
    dictionary_getsym(d, gensym("kind"), &kind);
    t_pathid folder = singleton_folder(x, d);
    t_projectitem *existing = nullptr;
    if (project_finditem(x, name->s_name, &existing) == 0) {
        // An item already present and found is only promoted to explicit, so that
        // contents_dictionary keeps it at the next save; the kind, flags and singleton of this
        // entry are not applied. A missing one is removed and rebuilt from the entry instead.
        if (!existing->missing) {
            existing->isexplicit = 1;
            return;
        }
        project_removeitem(existing, x, 1);
    }
    t_projectitem *item =
        project_newitem(x, name->s_name, kind, 1, toplevel != 0, local != 0, folder);
    int category = project_kindcategory(gensym(item->kind));
    // The item is not yet in any list here, so it must be freed by hand before returning.
    if (category < 0) {
        error("project: error adding dataspec for %s (invalid data type)", name->s_name);
        project_freeitem(x, item);
        return;
    }
    // The item joins its list before the change notice and the dependency pass, so both see a
    // project that already contains it.
    x->items[category].push_back(item);
    project_itemschanged(x);
    project_updatedependencies(x, item);
    bool patcher = !std::strcmp(item->kind, "patcher") || !std::strcmp(item->kind, "helpfile");
    // Opening is queued rather than done here, while the remaining items are still being read.
    if (!x->nowindow && item->toplevel && patcher) project_queueopen(x, item);
}

void read_contents(t_project *x, t_dictionary *contents) {
    t_atom_long count = 0;
    t_symbol **keys = nullptr;
    if (dictionary_getkeys_ordered(contents, &count, &keys) != 0) return;
    for (t_atom_long i = 0; i < count; ++i) {
        // An unknown category only warns; its items are still read, since read_item places each by
        // its kind.
        if (project_categorybyname(keys[i]->s_name) < 0)
            postwarning("invalid category %s in project %s", keys[i]->s_name, x->name->s_name);
        t_dictionary *category = nullptr;
        if (dictionary_getdictionary(contents, keys[i], &category) != 0 || !category) continue;
        t_atom_long n = 0;
        t_symbol **names = nullptr;
        if (dictionary_getkeys_ordered(category, &n, &names) != 0) continue;
        for (t_atom_long j = 0; j < n; ++j) {
            t_dictionary *d = nullptr;
            if (dictionary_getdictionary(category, names[j], &d) == 0 && d)
                read_item(x, names[j], d);
        }
        // The key array is released separately for each category; the outer one must last until
        // the outer loop ends.
        dictionary_freekeys(category, n, names);
    }
    dictionary_freekeys(contents, count, keys);
}

void read_dates(t_project *x, t_dictionary *d) {
    t_atom_long seconds = 0;
    if (dictionary_getlong(d, gensym("creationdate"), &seconds) == 0)
        systime_secondstodate(static_cast<t_atom_ulong>(seconds), &x->created);
    if (dictionary_getlong(d, gensym("modificationdate"), &seconds) == 0)
        systime_secondstodate(static_cast<t_atom_ulong>(seconds), &x->modified);
}

void read_viewrect(t_project *x, t_dictionary *d) {
    t_atom_long n = 0;
    t_atom *av = nullptr;
    // Anything but exactly four values is ignored and the current rectangle stays.
    if (dictionary_getatoms(d, gensym("viewrect"), &n, &av) != 0 || n != 4) return;
    for (int i = 0; i < 4; ++i)
        x->viewrect[i] = atom_getfloat(av + i);
}

} // namespace

// Builds the tree that project_fromdictionary reads back, so the key names must match on both
// sides. The folder is fetched once, so all relative paths start from the same place. The caller
// owns the result.
t_dictionary *project_todictionary(t_project *x) {
    t_pathid folder = project_getfolder(x);
    t_dictionary *d = dictionary_new();
    dictionary_appendsym(d, gensym("name"), x->name);
    dictionary_appendlong(d, gensym("version"), kFormatVersion);
    dictionary_appendlong(d, gensym("creationdate"),
                          static_cast<t_atom_long>(systime_datetoseconds(&x->created)));
    dictionary_appendlong(d, gensym("modificationdate"),
                          static_cast<t_atom_long>(systime_datetoseconds(&x->modified)));
    double viewrect[4];
    project_viewrect(x, viewrect);
    t_atom rect[4];
    for (int i = 0; i < 4; ++i)
        atom_setfloat(rect + i, viewrect[i]);
    dictionary_appendatoms(d, gensym("viewrect"), 4, rect);
    dictionary_appendlong(d, gensym("autoorganize"), x->autoorganize);
    dictionary_appendlong(d, gensym("hideprojectwindow"), x->hideprojectwindow);
    dictionary_appendlong(d, gensym("showdependencies"), x->showdependencies);
    dictionary_appendlong(d, gensym("autolocalize"), x->autolocalize);
    adopt(d, gensym("contents"), contents_dictionary(x, folder));
    adopt(d, gensym("layout"), dictionary_new());
    adopt(d, gensym("searchpath"), searchpath_dictionary(x, folder));
    dictionary_appendlong(d, gensym("detailsvisible"), x->detailsvisible);
    return d;
}

void project_fromdictionary(t_project *x, t_dictionary *d) {
    t_symbol *name = nullptr;
    // The stored name must be the very symbol the project carries. On a mismatch the project is
    // marked unreadable and nothing else in it is changed.
    if (dictionary_getsym(d, gensym("name"), &name) != 0 || name != x->name) {
        object_error(&x->ob, "wrong name");
        x->unreadable = 1;
        return;
    }
    t_atom_long version = 0;
    if (dictionary_getlong(d, gensym("version"), &version) == 0 && version > kFormatVersion)
        postwarning("project %s created with a newer version of Vek", x->name->s_name);
    read_dates(x, d);
    read_viewrect(x, d);
    char on = 0;
    if (flag_of(d, "autoorganize", &on)) project_setautoorganize(x, on);
    flag_of(d, "hideprojectwindow", &x->hideprojectwindow);
    flag_of(d, "showdependencies", &x->showdependencies);
    flag_of(d, "autolocalize", &x->autolocalize);
    flag_of(d, "detailsvisible", &x->detailsvisible);
    // The saved search paths replace the present ones. They, the project's own folder and the
    // cache are set up before the contents are read, so items are created and their dependencies
    // followed with the file's folders in effect.
    project_clearsearchpaths(x);
    t_dictionary *search = nullptr;
    if (dictionary_getdictionary(d, gensym("searchpath"), &search) == 0 && search)
        read_searchpath(x, search);
    project_addfoldersearchpath(x);
    project_rebuildcache(x);
    t_dictionary *contents = nullptr;
    if (dictionary_getdictionary(d, gensym("contents"), &contents) == 0 && contents)
        read_contents(x, contents);
}

// Both names are brought to boot form first, so they can be compared character by character. out
// must hold MAX_PATH_CHARS bytes.
void path_makerelative(const char *folder, const char *target, char *out) {
    out[0] = 0;
    std::string f = boot_form(folder), t = boot_form(target);
    size_t common = 0; // the end of the common part: a backslash both have, or 0
    size_t i = 0;
    // Only a shared backslash moves the common end, so half-matching names do not count:
    // "C:\pro\a" and "C:\prx\b" share "C:\", not "C:\pr".
    for (; i < f.size() && i < t.size() && f[i] == t[i]; ++i)
        if (f[i] == '\\') common = i;
    if (i == t.size() && (i == f.size() || f[i] == '\\')) return; // equal, or an ancestor
    std::string result;
    // The backslash test keeps "C:\proj" from being taken as the parent of "C:\project2\f"; that
    // pair goes to the other branch and gives "..\project2\f".
    if (i == f.size() && t[i] == '\\') {
        result = t.substr(i + 1);
    } else {
        // One climb for each folder name after the common part. From "C:\a\bc\d" to "C:\a\bd\e"
        // the common end is 4, "bc\d" needs two climbs, and the result is "..\..\bd\e".
        size_t climbs = 1;
        for (size_t k = common + 1; k < f.size(); ++k)
            if (f[k] == '\\') ++climbs;
        // The folder ends at the common backslash, as "C:\" does, so there is nothing to climb:
        // "C:\a" becomes plain "a".
        if (common + 1 >= f.size()) climbs = 0;
        for (size_t k = 0; k < climbs; ++k)
            result += kClimb;
        result += t.substr(common + 1);
    }
    strncpy_zero(out, result.c_str(), MAX_PATH_CHARS);
}

// The inverse of path_makerelative: each "..\" moves to the parent folder, and what is left is
// appended. Succeeds only if path_frompathname accepts the joined name, which also fills name and
// path.
t_errcode project_resolverelative(const char *relative, t_pathid projectfolder, char *name,
                                  t_pathid *path) {
    if (!relative || !projectfolder) return VEK_ERR_GENERIC;
    std::string rest(relative);
    t_pathid folder = projectfolder;
    for (size_t at; (at = rest.find(kClimb)) != std::string::npos;) {
        rest.erase(0, at + std::strlen(kClimb));
        char component[MAX_PATH_CHARS];
        t_pathid parent = 0;
        // More climbs than there are parents is an error, not a stop at the top.
        if (path_getname(folder, component, &parent) != 0 || !parent) return VEK_ERR_GENERIC;
        folder = parent;
    }
    std::string full = project_fullname(folder);
    if (full.empty()) return VEK_ERR_GENERIC;
    for (char &c : rest)
        if (c == '\\') c = '/';
    // An empty rest means the folder itself. The check on the last character avoids a double slash
    // when the folder's name already ends in one.
    if (!rest.empty()) full += (full.back() == '/' ? "" : "/") + rest;
    return path_frompathname(full.c_str(), path, name) == 0 ? VEK_ERR_NONE : VEK_ERR_GENERIC;
}
