// project location: the project's search-path entries, its own path cache, and locating files
// and items through the project before the global search path.
#include "storage/projects/project_internal.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "runtime/host/narrow.h"
#include "storage/paths/fileformat_internal.h"
#include "storage/paths/locatefile_internal.h"
#include "storage/paths/pathcache.h"
#include "vek_atom.h"
#include "vek_class.h"
#include "vek_fileformat.h"
#include "vek_object.h"
#include "vek_pathfile.h"
#include "vek_post.h"
#include "vek_strings.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// What the search of a folder returns when no file of the name is in it or below it; bad
// arguments are VEK_ERR_GENERIC.
constexpr t_errcode kNotInFolder = 1;

// Type code that marks a folder, both in the listings each_subfolder reads and in the result
// project_addsearchpath gets back from the global search.
constexpr t_fourcc kFolderType = VEK_FOURCC('f', 'o', 'l', 'd');

// The match is exact and case-sensitive. The cache and project_findinfolder pass true so that
// files in "_DeletedItems" are not found by name; slot_listpaths passes false and still lists
// those folders.
bool skipped_folder(const char *name, bool deleteditems) {
    return !std::strcmp(name, ".git") || !std::strcmp(name, ".svn") ||
           (deleteditems && !std::strcmp(name, "_DeletedItems"));
}

// Calls fn for every subfolder at every depth, depth first. Links to folders are not entered: one
// pointing up the tree would be walked without end, and what is found below a link could be
// moved by consolidation.
template <typename Fn> void each_subfolder(t_pathid folder, bool deleteditems, Fn fn) {
    t_folderiter *it = path_openfolder(folder);
    if (!it) return;
    char name[MAX_PATH_CHARS];
    t_fourcc type = 0;
    // Subfolders are collected first and visited only after the iterator is closed, so a deep tree
    // never holds more than one folder open. With a (holding a/x) and b in the folder, fn sees a,
    // a/x, b: a parent comes before its children.
    std::vector<t_pathid> subs;
    while (path_foldernextfile(it, &type, name, 0)) {
        if (type != kFolderType || skipped_folder(name, deleteditems) ||
            project_islink(folder, name))
            continue;
        t_pathid sub = 0;
        if (path_getpath(folder, name, &sub) == 0) subs.push_back(sub);
    }
    path_closefolder(it);
    for (t_pathid sub : subs) {
        fn(sub);
        each_subfolder(sub, deleteditems, fn);
    }
}

// Callback given to the cache in project_rebuildcache, with the project as arg. It reads x->cache
// at call time, so the folder goes into the project's current cache, or nowhere while there is
// none.
void cache_refresh(void *arg, t_pathid folder) {
    auto *x = static_cast<t_project *>(arg);
    if (x->cache) pathcache_addfolder(x->cache, folder);
}

// Accepts a file only if its type can be told and fits types; an empty list accepts whatever type
// is found. With a list given, a type of 0 counts as a mismatch. outtype is written only on
// success, so a rejected candidate leaves no type behind for the next step of a search.
bool file_typed(t_pathid path, const char *name, t_fourcc *outtype, t_fourcc *types,
                short numtypes) {
    t_fourcc type = 0;
    if (!fileformat_typeofname(path, name, &type, reinterpret_cast<t_atom_long *>(types), numtypes,
                               1))
        return false;
    if (numtypes > 0 && types && type == 0) return false;
    if (outtype) *outtype = type;
    return true;
}

// The suffixes a bare name may be completed with: each type's (types in order, suffixes in
// registration order) whose registry entry does not keep its suffix.
std::vector<std::string> completing_suffixes(t_fourcc *types, short numtypes) {
    std::vector<std::string> out;
    for (short t = 0; t < numtypes && types; ++t) {
        t_symbol *suffixes[16];
        // Goes in as the capacity of suffixes and comes back as the number filled in, so at most
        // 16 suffixes are considered for each type.
        short n = 16;
        fileformat_getsuffixes(types[t], suffixes, &n);
        for (short s = 0; s < n; ++s) {
            t_fileformat *e = fileformat_entry(suffixes[s]->s_name, types[t]);
            if (e && !e->keepsuffix) out.push_back(suffixes[s]->s_name);
        }
    }
    return out;
}

// Finds an item by its name, or, when the name carries no suffix of the types, by the name
// with a completing suffix.
t_projectitem *item_byname(t_project *x, char *name, t_fourcc *types, short numtypes) {
    t_projectitem *item = nullptr;
    if (project_finditem(x, name, &item) == 0) return item;
    // A name that already ends in a suffix of the types is not completed: if ".x" is such a
    // suffix, "a.x" never leads to a try for "a.x.x".
    if (numtypes < 1 || !types ||
        fileformat_matchsuffix(name, nullptr, reinterpret_cast<t_atom_long *>(types), numtypes))
        return nullptr;
    // The first hit wins, so the order of types decides between items that share a base name.
    for (const std::string &suffix : completing_suffixes(types, numtypes))
        if (project_finditem(x, (name + suffix).c_str(), &item) == 0) return item;
    return nullptr;
}

// The name in the project's cache, else, with a suffix of the types removed, the name with each
// completing suffix; the name receives the spelling found.
bool cache_byname(t_project *x, char *name, t_fourcc *types, short numtypes, t_pathid *path) {
    if (!x->cache) return false;
    char found[MAX_PATH_CHARS];
    // The lookup works on a copy, so name keeps the caller's spelling when nothing is found.
    strncpy_zero(found, name, sizeof found);
    bool hit = pathcache_lookup(x->cache, found, path, nullptr, nullptr, 0) == 0;
    if (!hit && numtypes > 0 && types) {
        char base[MAX_PATH_CHARS];
        strncpy_zero(base, name, sizeof base);
        // The suffix is removed first so that a name saved with one suffix can match a file with
        // another: with completing suffixes ".x" and ".y", "a.x" gives the base "a" and then the
        // tries "a.x" and "a.y".
        fileformat_stripsuffix_ex(numtypes, base, reinterpret_cast<t_atom_long *>(types), 0);
        for (const std::string &suffix : completing_suffixes(types, numtypes)) {
            std::string candidate = base + suffix;
            // A candidate that does not fit with its terminator is passed over; cut short, it
            // could match a different file.
            if (candidate.size() >= sizeof found) continue;
            strncpy_zero(found, candidate.c_str(), sizeof found);
            if ((hit = pathcache_lookup(x->cache, found, path, nullptr, nullptr, 0) == 0)) break;
        }
    }
    if (hit) strncpy_zero(name, found, MAX_PATH_CHARS);
    return hit;
}

// The file of a found item: a global item through the global search, a local one through its
// explicit folder or the project's cache.
bool item_file(t_project *x, t_projectitem *item, char *name, t_pathid *path) {
    if (!item->local) return project_globallocate(name, path, nullptr, nullptr, 0) == 0;
    // An explicit folder settles the matter: if the file is not there, the cache is not asked, and
    // the caller goes on with its own cache search.
    if (item->explicitpath) {
        t_fileinfo info;
        *path = item->explicitpath;
        return path_fileinfo(name, *path, &info) == 0;
    }
    t_fourcc type = 0;
    return x->cache && pathcache_lookup(x->cache, name, path, &type, nullptr, 0) == 0;
}

// Takes a zero-based position in the search list and returns null when it is out of range. The
// negative test must come before the cast, which would turn -1 into a huge size. The slot methods
// count from 1 and so pass slot - 1.
t_projectsearchpath *entry_at(t_project *x, t_atom_long index) {
    if (index < 0 || static_cast<size_t>(index) >= x->search->size()) return nullptr;
    return (*x->search)[static_cast<size_t>(index)];
}

// The cache is rebuilt first because lookups of local items read it; relocating before that would
// work from the folders of the old search list.
void after_searchchange(t_project *x) {
    project_rebuildcache(x);
    project_relocateall(x);
    project_refreshview(x);
    project_save(x);
}

// Only the folder is required. Missing arguments mean not recursive, appended at the end (index
// -1), enabled and without a label. A refused folder leaves the list as it was and skips the
// rebuild and the save.
t_atom_long addsearchpath_args(t_project *x, t_atom_long ac, t_atom *av) {
    if (ac < 1 || atom_gettype(av) != ATOM_SYM) return -1;
    t_atom_long recursive = ac > 1 ? atom_getlong(av + 1) : 0;
    t_atom_long index = ac > 2 ? atom_getlong(av + 2) : -1;
    t_atom_long enabled = ac > 3 ? atom_getlong(av + 3) : 1;
    t_symbol *label = ac > 4 ? atom_getsym(av + 4) : gensym("");
    t_atom_long r = project_addsearchpath(x, atom_getsym(av), recursive, index, enabled, label);
    if (r == 0) after_searchchange(x);
    return r;
}

// "addsearchpath": the result atom receives 0, or -1 when the folder is refused.
void *msg_addsearchpath(t_project *x, t_symbol *, t_atom_long ac, t_atom *av, t_atom *rv) {
    t_atom_long r = addsearchpath_args(x, ac, av);
    if (rv) atom_setlong(rv, r);
    return nullptr;
}

// Position 0 and fixed entries cannot be removed, which protects the project folder's own entry.
// The list owns its entries, so the entry is taken out before it is freed and no dangling pointer
// stays behind.
void msg_removesearchpath(t_project *x, t_atom_long index) {
    t_projectsearchpath *e = index >= 1 ? entry_at(x, index) : nullptr;
    if (!e || e->fixed) return;
    x->search->erase(x->search->begin() + index);
    sysmem_freeptr(e);
    after_searchchange(x);
}

void msg_listsearchpath(t_project *x) {
    t_atom_long i = 0;
    for (t_projectsearchpath *e : *x->search)
        post("%ld: %s (e: %d, r: %d)", static_cast<long>(i++), e->folder->s_name, e->enabled,
             e->recursive);
}

// The target position applies to the list after the entry has been taken out. In [P, A, B, C],
// moving 1 to 2 first leaves [P, B, C] and then gives [P, B, A, C]. A target below 1 or past the
// end puts the entry last, so position 0 cannot be taken this way.
void msg_reordersearchpath(t_project *x, t_atom_long from, t_atom_long to) {
    t_projectsearchpath *e = from >= 1 ? entry_at(x, from) : nullptr;
    if (!e) return;
    x->search->erase(x->search->begin() + from);
    if (to < 1 || static_cast<size_t>(to) >= x->search->size())
        x->search->push_back(e);
    else
        x->search->insert(x->search->begin() + to, e);
    x->searchchanged = 1;
    project_save(x);
}

// The field is a template argument, so each flag gets a plain function of its own that can be
// registered as a message handler. Fixed entries keep their flags, but the project is saved all
// the same.
template <char t_projectsearchpath::*Field>
void msg_setentryflag(t_project *x, t_atom_long index, t_atom_long flag) {
    t_projectsearchpath *e = entry_at(x, index);
    if (!e) return;
    if (!e->fixed) e->*Field = static_cast<char>(flag != 0);
    project_save(x);
}

// Slot 1 has a set name whatever its label. Others show their label, or a made-up name with the
// zero-based index: slot 3 without a label gives "project_searchpath_2". Labels can be compared as
// pointers because gensym returns the same symbol for equal text.
void slot_getname(t_project *x, t_atom_long slot, t_symbol **out) {
    t_projectsearchpath *e = entry_at(x, slot - 1);
    if (slot == 1)
        *out = gensym("project default");
    else if (e && e->label != gensym(""))
        *out = e->label;
    else
        *out = gensym(("project_searchpath_" + std::to_string(slot - 1)).c_str());
}

void slot_setname(t_project *x, t_atom_long slot, t_symbol *name) {
    // A null name is stored as the empty symbol, which is what slot_getname tests for.
    if (t_projectsearchpath *e = entry_at(x, slot - 1)) e->label = name ? name : gensym("");
    project_save(x);
}

void slot_getpath(t_project *x, t_atom_long slot, t_symbol **out) {
    t_projectsearchpath *e = entry_at(x, slot - 1);
    *out = e ? e->folder : gensym("");
}

void slot_setpath(t_project *x, t_atom_long slot, t_symbol *folder) {
    t_atom_long index = slot - 1;
    t_projectsearchpath *e = entry_at(x, index);
    // The settings are copied before the entry is freed, so the new folder takes over the flags,
    // label and position of the old one. An empty slot starts out enabled and not recursive.
    char recursive = e ? e->recursive : 0, enabled = e ? e->enabled : 1;
    t_symbol *label = e ? e->label : gensym("");
    if (e && !e->fixed) {
        x->search->erase(x->search->begin() + index);
        sysmem_freeptr(e);
    }
    project_addsearchpath(x, folder, recursive, index, enabled, label);
    x->searchchanged = 1;
    project_save(x);
}

// The flags word uses bit 0 alone, for recursion; slot_setflags and slot_addslot mask with 1 to
// match.
void slot_getflags(t_project *x, t_atom_long slot, t_atom_long *out) {
    t_projectsearchpath *e = entry_at(x, slot - 1);
    *out = e && e->recursive ? 1 : 0;
}

void slot_setflags(t_project *x, t_atom_long slot, t_atom_long flags) {
    if (t_projectsearchpath *e = entry_at(x, slot - 1)) e->recursive = static_cast<char>(flags & 1);
    x->searchchanged = 1;
    project_save(x);
}

t_atom_long slot_isreadonly(t_project *, t_atom_long slot) {
    return slot == 1 ? 1 : 0;
}

t_atom_long slot_getprefsize(t_project *x) {
    return static_cast<t_atom_long>(x->search->size());
}

// Slots count from 1, so slot 2 inserts at index 1. Slot 0 becomes index -1, which
// project_addsearchpath treats as an append.
void slot_addslot(t_project *x, t_atom_long slot, t_symbol *folder, t_atom_long flags,
                  t_symbol *label) {
    project_addsearchpath(x, folder, flags & 1, slot - 1, 1, label);
    x->searchchanged = 1;
    project_save(x);
}

void slot_removeslot(t_project *x, t_atom_long slot) {
    t_projectsearchpath *e = entry_at(x, slot - 1);
    if (!e || e->fixed) return;
    x->search->erase(x->search->begin() + (slot - 1));
    sysmem_freeptr(e);
    x->searchchanged = 1;
    project_save(x);
}

t_handle *slot_listpaths(t_project *x) {
    std::string text;
    for (t_projectsearchpath *e : *x->search) {
        if (!e->path) continue;
        text += project_fullname(e->path) + "\n";
        if (e->recursive)
            each_subfolder(e->path, false,
                           [&](t_pathid sub) { text += project_fullname(sub) + "\n"; });
    }
    if (text.empty()) return nullptr;
    // The extra byte holds the terminating zero, which the copy below includes.
    t_handle *h = sysmem_newhandle(static_cast<t_ptr_size>(text.size() + 1));
    if (h) std::memcpy(h->h_data, text.c_str(), text.size() + 1);
    return h;
}

} // namespace

void project_searchpath_addmethods(t_class *c);

// The argument types, ended by 0, must agree with the handler's parameters after the project
// pointer: msg_reordersearchpath takes two integers and so is registered with two ATOM_LONG.
// Change both together.
void project_searchpath_addmethods(t_class *c) {
    class_addmethod(c, as_method(msg_addsearchpath), "addsearchpath", ATOM_LISTRESULT, 0);
    class_addmethod(c, as_method(msg_removesearchpath), "removesearchpath", ATOM_LONG, 0);
    class_addmethod(c, as_method(msg_listsearchpath), "listsearchpath", 0);
    class_addmethod(c, as_method(msg_reordersearchpath), "reordersearchpath", ATOM_LONG, ATOM_LONG,
                    0);
    class_addmethod(c, as_method(msg_setentryflag<&t_projectsearchpath::recursive>),
                    "recursivesearchpath", ATOM_LONG, ATOM_LONG, 0);
    class_addmethod(c, as_method(msg_setentryflag<&t_projectsearchpath::enabled>),
                    "enablesearchpath", ATOM_LONG, ATOM_LONG, 0);
    class_addmethod(c, as_method(slot_getname), "pathslot_getname", ATOM_CCALL, 0);
    class_addmethod(c, as_method(slot_setname), "pathslot_setname", ATOM_CCALL, 0);
    class_addmethod(c, as_method(slot_getpath), "pathslot_getpath", ATOM_CCALL, 0);
    class_addmethod(c, as_method(slot_setpath), "pathslot_setpath", ATOM_CCALL, 0);
    class_addmethod(c, as_method(slot_getflags), "pathslot_getflags", ATOM_CCALL, 0);
    class_addmethod(c, as_method(slot_setflags), "pathslot_setflags", ATOM_CCALL, 0);
    class_addmethod(c, as_method(slot_isreadonly), "pathslot_isreadonly", ATOM_CCALL, 0);
    class_addmethod(c, as_method(slot_getprefsize), "pathslot_getprefsize", ATOM_CCALL, 0);
    class_addmethod(c, as_method(slot_addslot), "pathslot_addslot", ATOM_CCALL, 0);
    class_addmethod(c, as_method(slot_removeslot), "pathslot_removeslot", ATOM_CCALL, 0);
    class_addmethod(c, as_method(slot_listpaths), "pathslot_listpaths", ATOM_CCALL, 0);
}

t_atom_long project_addsearchpath(t_project *x, t_symbol *folder, t_atom_long recursive,
                                  t_atom_long index, t_atom_long enabled, t_symbol *label) {
    t_pathid path = 0;
    t_symbol *none = gensym("<none>");
    bool placeholder = !folder || folder == gensym("") || folder == none;
    if (!placeholder) {
        char name[MAX_PATH_CHARS];
        strncpy_zero(name, folder->s_name, sizeof name);
        t_fourcc type = 0;
        if (project_globallocate(name, &path, &type, nullptr, 0) != 0 || type != kFolderType)
            return -1;
        // A name left over after the search is the folder's own name within path, so it is
        // resolved once more to get the id of the folder itself and not of its parent.
        if (name[0] && path_getpath(path, name, &path) != 0) return -1;
    }
    t_projectsearchpath *e = nullptr;
    auto &list = *x->search;
    // Duplicates are found by path id, so two spellings of one folder share an entry. Placeholders
    // all have path 0 and are never matched, so several can stand side by side.
    auto same = std::find_if(list.begin(), list.end(), [&](t_projectsearchpath *p) {
        return !placeholder && p->path == path;
    });
    if (same != list.end()) {
        e = *same;
        // The old position is given up before the insert, so index counts in the list without this
        // entry.
        list.erase(same);
    } else {
        e = static_cast<t_projectsearchpath *>(sysmem_newptrclear(sizeof(t_projectsearchpath)));
    }
    *e = {x,
          placeholder ? none : folder,
          path,
          static_cast<char>(recursive != 0),
          static_cast<char>(enabled != 0),
          0,
          label ? label : gensym("")};
    // The project's own folder goes to the front and is fixed, recursive and enabled whatever the
    // arguments say. The other methods rely on this when they treat position 0 as not removable.
    if (path && path == project_getfolder(x)) {
        e->fixed = e->recursive = e->enabled = 1;
        list.insert(list.begin(), e);
    } else if (index < 0 || static_cast<size_t>(index) >= list.size()) {
        list.push_back(e);
    } else {
        list.insert(list.begin() + index, e);
    }
    return 0;
}

void project_addfoldersearchpath(t_project *x) {
    t_pathid folder = project_getfolder(x);
    if (!folder) return;
    // The index of -1 does not put the folder last: project_addsearchpath recognises the project
    // folder and places it first.
    project_addsearchpath(x, gensym(project_fullname(folder).c_str()), 1, -1, 1, gensym(""));
}

// Frees every entry, fixed ones too, and then empties the list so that no freed pointer stays in
// it.
void project_clearsearchpaths(t_project *x) {
    for (t_projectsearchpath *e : *x->search)
        sysmem_freeptr(e);
    x->search->clear();
}

// Starts from an empty cache, so folders of removed or disabled entries drop out. Each enabled
// entry with a path adds its folder, then its subfolders if it is recursive. If no cache can be
// made, x->cache is null, which the lookups here test for.
void project_rebuildcache(t_project *x) {
    if (x->cache) object_free(x->cache);
    x->cache = pathcache_fast_new(cache_refresh, x);
    if (!x->cache) return;
    for (t_projectsearchpath *e : *x->search) {
        if (!e->enabled || !e->path) continue;
        pathcache_addfolder(x->cache, e->path);
        if (e->recursive)
            each_subfolder(e->path, true,
                           [x](t_pathid sub) { pathcache_addfolder(x->cache, sub); });
    }
}

// Searches with the application folder as the default folder for the length of the call. The
// caller's own default folder is checked separately, as the last step of
// project_locatefile_extended, where a hit counts as local.
short project_globallocate(char *name, t_pathid *path, t_fourcc *type, t_fourcc *types,
                           short numtypes) {
    t_pathid before = path_getdefault();
    t_pathid app = path_getapppath();
    if (app) path_setdefault(app, 0);
    short r = locatefile_extended_flags(name, path, type, types, numtypes, 0);
    if (app && before) path_setdefault(before, 0);
    return r;
}

// On entry *local states a preference: 0 asks for the global search first, while nonzero or a null
// pointer starts with the project. The order is then a matching item, the cache, an item of the
// other kind, the global search and the default folder. On success name holds the spelling found,
// so it must have room for MAX_PATH_CHARS, and *local tells where the file came from.
t_errcode project_locatefile_extended(char *name, t_object *project, t_pathid *outpath,
                                      t_fourcc *outtype, t_fourcc *types, short numtypes,
                                      t_atom_long *local) {
    auto *x = reinterpret_cast<t_project *>(project);
    if (!name || !*name || !x) return VEK_ERR_GENERIC;
    t_pathid pathout = 0;
    t_fourcc typeout = 0;
    if (!outpath) outpath = &pathout;
    if (!outtype) outtype = &typeout;
    // Without a list the count must be 0, or the helpers would treat a null list as a filter.
    if (!types) numtypes = 0;
    bool globalfirst = local && *local == 0;
    if (globalfirst && project_globallocate(name, outpath, outtype, types, numtypes) == 0)
        return VEK_ERR_NONE;
    char itemname[MAX_PATH_CHARS];
    // The steps work on copies, so an item or cache match that is turned down does not change the
    // name the later steps look for.
    strncpy_zero(itemname, name, sizeof itemname);
    t_projectitem *aside = nullptr;
    t_pathid asidepath = 0;
    if (t_projectitem *item = item_byname(x, itemname, types, numtypes)) {
        strncpy_zero(itemname, item->name, sizeof itemname);
        t_pathid path = 0;
        if (item_file(x, item, itemname, &path)) {
            // An item of the other kind is set aside, not dropped. With *local 1 and a global item
            // of that name, a file in the cache wins; if there is none, the item is returned after
            // all and *local becomes 0.
            bool wish = !local || (*local != 0) == (item->local != 0);
            if (wish && file_typed(path, itemname, outtype, types, numtypes)) {
                strncpy_zero(name, itemname, MAX_PATH_CHARS);
                *outpath = path;
                if (local) *local = item->local;
                return VEK_ERR_NONE;
            }
            aside = item;
            asidepath = path;
        }
    }
    char cached[MAX_PATH_CHARS];
    strncpy_zero(cached, name, sizeof cached);
    t_pathid path = 0;
    if (cache_byname(x, cached, types, numtypes, &path) &&
        file_typed(path, cached, outtype, types, numtypes)) {
        strncpy_zero(name, cached, MAX_PATH_CHARS);
        *outpath = path;
        if (local) *local = 1;
        return VEK_ERR_NONE;
    }
    if (aside && file_typed(asidepath, itemname, outtype, types, numtypes)) {
        strncpy_zero(name, itemname, MAX_PATH_CHARS);
        *outpath = asidepath;
        if (local) *local = aside->local;
        return VEK_ERR_NONE;
    }
    // Set before the global search so that both a hit there and a complete failure report 0.
    if (local) *local = 0;
    // Skipped when the global search already ran at the top.
    if (!globalfirst && project_globallocate(name, outpath, outtype, types, numtypes) == 0)
        return VEK_ERR_NONE;
    t_pathid def = path_getdefault();
    t_fileinfo info;
    if (def && path_fileinfo(name, def, &info) == 0 &&
        file_typed(def, name, outtype, types, numtypes)) {
        *outpath = def;
        if (local) *local = 1;
        return VEK_ERR_NONE;
    }
    return VEK_ERR_GENERIC;
}

// Finds the file of an item and keeps its explicitpath up to date. Returns 0 when found and
// nonzero otherwise; name must hold MAX_PATH_CHARS. For a local item that needs the full search,
// *local is read as the preference, so the caller must set it beforehand.
t_atom_long project_locateitem(t_project *x, t_projectitem *item, char *name, t_pathid *outpath,
                               t_atom_long *local) {
    strncpy_zero(name, item->name, MAX_PATH_CHARS);
    t_fileinfo info;
    // A remembered folder is used only while the file is still there; otherwise the search below
    // starts afresh.
    if (item->explicitpath && path_fileinfo(name, item->explicitpath, &info) == 0) {
        *outpath = item->explicitpath;
        return 0;
    }
    t_atom_long count = 0;
    t_fourcc *types = nullptr;
    char allocated = 0;
    filekind_getfiletypes(gensym(item->kind), &count, &types, &allocated);
    short n = narrow_clamped<short>(count);
    t_fourcc type = 0;
    t_atom_long result = 0;
    if (!item->local) {
        if (local) *local = 0;
        // The 0 asks for the global search first. It is a separate variable because the call may
        // change it, while the caller is told 0 for a global item.
        t_atom_long global = 0;
        result = project_locatefile_extended(name, &x->ob, outpath, &type, types, n, &global);
    } else if (x->cache && pathcache_lookup(x->cache, name, outpath, &type, nullptr, 0) == 0) {
        // A file the cache can find needs no remembered folder; clearing it makes later lookups go
        // through the cache.
        item->explicitpath = 0;
    } else if (project_locatefile_extended(name, &x->ob, outpath, &type, types, n, local) != 0) {
        result = 1;
    } else {
        // The file counts as local but the cache did not have it, for example one in the default
        // folder, so its folder is remembered. A global hit, or a null local, clears it.
        item->explicitpath = local && *local ? *outpath : 0;
    }
    // The type list belongs to this call only when filekind_getfiletypes set the flag; otherwise
    // it must not be freed.
    if (allocated) sysmem_freeptr(types);
    return result;
}

// Looks in the folder itself before going below it, so the file nearest the top of a branch wins.
// outpath is written only on success.
t_errcode project_findinfolder(const char *name, t_pathid folder, t_pathid *outpath) {
    if (!name || !*name || !folder || !outpath) return VEK_ERR_GENERIC;
    t_fileinfo info;
    if (path_fileinfo(name, folder, &info) == 0) {
        *outpath = folder;
        return VEK_ERR_NONE;
    }
    t_pathid found = 0;
    each_subfolder(folder, true, [&](t_pathid sub) {
        // The walk cannot be stopped early, so the test on found keeps the first match and spares
        // the file checks for the remaining folders.
        if (!found && path_fileinfo(name, sub, &info) == 0) found = sub;
    });
    if (!found) return kNotInFolder;
    *outpath = found;
    return VEK_ERR_NONE;
}
