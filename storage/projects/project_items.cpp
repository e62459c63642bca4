// project items: finding, making, adding, opening and removing the items of a project, and
// the implicit items that its patchers depend on.
#include "storage/projects/project_internal.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "storage/servicehooks.h"
#include "vek_eventcontext.h"
#include "storage/loader/patcherload_internal.h"
#include "vek_atom.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_dictionary.h"
#include "vek_fileformat.h"
#include "vek_json.h"
#include "vek_loading.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_pathfile.h"
#include "vek_post.h"
#include "vek_strings.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// The kinds whose files can hold a dependency cache; project_updatedependencies ignores items of
// other kinds.
bool is_patcherkind(const char *kind) {
    return !std::strcmp(kind, "patcher") || !std::strcmp(kind, "helpfile");
}

// Searches every category, because the item's kind may already have changed and no longer tell
// which list holds it. The item is not freed; the caller frees it or puts it into another list.
void take_out(t_project *x, t_projectitem *item) {
    for (int c = 0; c < kProjectCategories; ++c) {
        auto &list = x->items[c];
        list.erase(std::remove(list.begin(), list.end(), item), list.end());
    }
    project_itemschanged(x);
}

// Removes the item as a parent everywhere. Parent lists hold plain pointers, so this must run
// before an item is freed while others remain. A list that becomes empty is kept and counts as
// having no parents.
void unlink_parent(t_project *x, t_projectitem *parent) {
    for (int c = 0; c < kProjectCategories; ++c)
        for (t_projectitem *item : x->items[c])
            if (item->parents)
                item->parents->erase(
                    std::remove(item->parents->begin(), item->parents->end(), parent),
                    item->parents->end());
}

// Implicit items left without parents leave the project.
void remove_orphans(t_project *x) {
    // Each removal restarts the search, because it changes the list being walked and can orphan
    // further items. If A alone needed B and B alone needed C, removing A takes B out in the first
    // pass and C in the next.
    for (bool removed = true; removed;) {
        removed = false;
        for (int c = 0; c < kProjectCategories && !removed; ++c)
            for (t_projectitem *item : x->items[c])
                if (!item->isexplicit && (!item->parents || item->parents->empty())) {
                    take_out(x, item);
                    unlink_parent(x, item);
                    project_freeitem(x, item);
                    removed = true;
                    break;
                }
    }
}

// Locates the item and records a change between local and non-local. When the search fails, both
// fields keep their values. A localchanged flag already set is not cleared here.
t_atom_long locate(t_project *x, t_projectitem *item, char *name, t_pathid *path) {
    t_atom_long local = item->local;
    t_atom_long r = project_locateitem(x, item, name, path, &local);
    if (r == 0) {
        if (local != item->local) {
            item->localchanged = 1;
            item->local = local;
        }
    }
    return r;
}

// Locates a made item: found, it takes the spelling and kind of the file on disk.
void place_item(t_project *x, t_projectitem *item) {
    char name[MAX_PATH_CHARS];
    t_pathid path = 0;
    // The folder asked for is kept from before the search, to be compared with the folder where
    // the file was found.
    t_pathid explicitpath = item->explicitpath;
    if (locate(x, item, name, &path) != 0) {
        // A missing item keeps its name and kind, so it still has a category and can be placed
        // again later.
        item->missing = 1;
        return;
    }
    // The file turned up somewhere else, so the explicit folder is dropped.
    if (explicitpath && path != explicitpath) item->explicitpath = 0;
    if (std::strcmp(name, item->name)) {
        // Item names point at symbol text, so the old one needs no freeing. The index is keyed by
        // name and has to be marked as outdated.
        item->name = gensym(name)->s_name;
        project_itemschanged(x);
    }
    item->kind = project_filekind(name, path)->s_name;
    item->missing = 0;
}

void *open_deferred(t_project *x, t_symbol *s, short, t_atom *) {
    t_projectitem *item = nullptr;
    // The item is looked up again by name, because it may have been removed between the queueing
    // and this call. A pointer passed along could be stale by then.
    if (s && project_finditem(x, s->s_name, &item) == 0) project_openitem(x, item);
    return nullptr;
}

// One entry of a patcher's dependency cache. Its strings are symbol text and stay valid after the
// dictionary they came from is freed.
struct DependencyEntry {
    t_symbol *name;
    t_fourcc type;
    const char *bootpath;
};

// Tells two outcomes apart: readable stays false when the file or its "patcher" dictionary cannot
// be had, while nocache is set when the patcher was read but has no "dependency_cache".
std::vector<DependencyEntry> read_dependencycache(t_project *x, t_projectitem *item, bool *nocache,
                                                  bool *readable) {
    std::vector<DependencyEntry> out;
    char name[MAX_PATH_CHARS];
    t_pathid path = 0;
    *readable = false;
    if (project_locateitem(x, item, name, &path, nullptr) != 0) return out;
    t_dictionary *d = nullptr;
    if (dictionary_read(name, path, &d) != 0 || !d) return out;
    t_dictionary *patcher = nullptr;
    if (dictionary_getdictionary(d, gensym("patcher"), &patcher) == 0 && patcher) {
        *readable = true;
        t_atom_long n = 0;
        t_atom *av = nullptr;
        *nocache = dictionary_getatoms(patcher, gensym("dependency_cache"), &n, &av) != 0;
        for (t_atom_long i = 0; !*nocache && i < n; ++i) {
            // Atoms that are not dictionaries are skipped, as are entries without a name, so one
            // odd entry does not lose the rest.
            if (atom_gettype(av + i) != ATOM_OBJ) continue;
            auto *e = reinterpret_cast<t_dictionary *>(atom_getobj(av + i));
            if (!object_classname_compare(e, gensym("dictionary"))) continue;
            DependencyEntry entry{nullptr, 0, nullptr};
            t_symbol *type = nullptr;
            dictionary_getsym(e, gensym("name"), &entry.name);
            if (dictionary_getsym(e, gensym("type"), &type) == 0 && type)
                fileformat_typefromstring(&type, &entry.type);
            const char *boot = nullptr;
            // Interned because the string belongs to the dictionary, which is freed before the
            // entries are used.
            if (dictionary_getstring(e, gensym("bootpath"), &boot) == 0 && boot)
                entry.bootpath = gensym(boot)->s_name;
            if (entry.name) out.push_back(entry);
        }
    }
    object_free(d);
    return out;
}

// Gives 0 for a null path as well as for one that does not resolve, so callers can treat both as
// "no folder known".
t_pathid bootpath_folder(const char *bootpath) {
    if (!bootpath) return 0;
    t_pathid path = 0;
    char name[MAX_PATH_CHARS];
    return path_frompathname(bootpath, &path, name) == 0 ? path : 0;
}

// Adds the named file as an implicit item, or places an existing one again, then records the
// parent. It does not read the new item's own dependencies, so there is no recursion.
void add_dependency(t_project *x, t_projectitem *parent, const DependencyEntry &e) {
    // The name comes out of a file, so it must be a plain file name before it becomes an item.
    if (!project_validitemname(e.name->s_name)) {
        object_error(&x->ob, "invalid item name %s", e.name->s_name);
        return;
    }
    t_projectitem *dep = nullptr;
    if (project_finditem(x, e.name->s_name, &dep) != 0) {
        t_symbol *kind = nullptr;
        filekind_getname(e.name->s_name, 0, &kind);
        bool patcher = kind == gensym("patcher");
        // Only a patcher's kind is taken from the name. Others start as "file", and place_item
        // replaces that with the real kind once the file is located.
        dep = project_newitem(x, e.name->s_name, patcher ? kind : nullptr, 0, 0, parent->local, 0);
        // A recorded boot path wins even when it does not resolve, giving 0 and no second attempt;
        // without one the parent's explicit folder is tried.
        t_pathid folder = e.bootpath ? bootpath_folder(e.bootpath) : parent->explicitpath;
        if (dep->missing && folder) {
            dep->explicitpath = folder;
            place_item(x, dep);
        }
        // The local state started as the parent's value, a guess; correcting it is not a change
        // the user should see.
        dep->localchanged = 0;
        int category = project_kindcategory(gensym(dep->kind));
        if (category < 0) {
            error("project: error adding dataspec for %s (invalid data type)", e.name->s_name);
            // The item is in no list and has no parents yet, so it can be freed directly without
            // take_out or unlink_parent.
            project_freeitem(x, dep);
            return;
        }
        x->items[category].push_back(dep);
        project_itemschanged(x);
    } else {
        // Kinds are symbol text, so equal kinds share one pointer and the comparison below needs
        // no strcmp.
        const char *oldkind = dep->kind;
        t_atom_long oldmissing = dep->missing;
        place_item(x, dep);
        // The recorded folder is a second attempt, used when the ordinary search found nothing.
        if (dep->missing && e.bootpath && bootpath_folder(e.bootpath)) {
            dep->explicitpath = bootpath_folder(e.bootpath);
            place_item(x, dep);
        }
        int category = project_kindcategory(gensym(dep->kind));
        // A change of kind can mean another category, so the item is taken out and put at the end
        // of the right list. An unchanged item keeps its position.
        if ((oldmissing != dep->missing || oldkind != dep->kind) && category >= 0) {
            take_out(x, dep);
            x->items[category].push_back(dep);
            project_itemschanged(x);
        }
    }
    if (!dep->parents) dep->parents = new std::vector<t_projectitem *>;
    // The same patcher is recorded once, even when its dependencies are read repeatedly.
    if (std::find(dep->parents->begin(), dep->parents->end(), parent) == dep->parents->end())
        dep->parents->push_back(parent);
    if (!dep->missing) {
        char name[MAX_PATH_CHARS];
        t_pathid path = 0;
        if (project_locateitem(x, dep, name, &path, nullptr) == 0) project_watchitem(x, dep, path);
    }
}

} // namespace

t_symbol *project_filekind(const char *name, t_pathid path) {
    t_symbol *kind = nullptr;
    filekind_getname(name, path, &kind);
    // Never null, so callers can read the symbol's text without a check.
    return kind ? kind : gensym("file");
}

// Marks the name index as outdated; the next search rebuilds it. The index holds plain item
// pointers, so this must be called whenever an item leaves a list, or a later search could return
// a freed item.
void project_itemschanged(t_project *x) {
    x->indexdirty = 1;
}

// The first item of each lower-cased name, categories in table order, lists from the start.
static void build_index(t_project *x) {
    if (!x->index) x->index = new std::unordered_map<std::string, t_projectitem *>;
    x->index->clear();
    for (int c = 0; c < kProjectCategories; ++c)
        for (t_projectitem *item : x->items[c])
            x->index->emplace(project_lowered(item->name), item);
    x->indexdirty = 0;
}

// Returns 0 when found and 1 when not, the reverse of a truth value. The output is left untouched
// when nothing is found, so callers set it to null first. Letter case from A to Z is ignored.
t_atom_long project_finditem(t_project *x, const char *name, t_projectitem **out) {
    if (!x->index || x->indexdirty) build_index(x);
    auto found = x->index->find(project_lowered(name));
    if (found == x->index->end()) return 1;
    if (out) *out = found->second;
    return 0;
}

// The new item is located at once but is in no list yet: the caller must add it and call
// project_itemschanged, or free it.
t_projectitem *project_newitem(t_project *x, const char *name, t_symbol *kind,
                               t_atom_long isexplicit, t_atom_long toplevel, t_atom_long local,
                               t_pathid explicitpath) {
    // The memory comes zeroed, so the remaining fields start as null or 0. No constructor runs, so
    // the struct must keep to plain fields and pointers.
    auto *item = static_cast<t_projectitem *>(sysmem_newptrclear(sizeof(t_projectitem)));
    item->name = gensym(name)->s_name;
    item->kind = (kind ? kind : gensym("file"))->s_name;
    item->isexplicit = isexplicit;
    item->toplevel = toplevel;
    item->local = local;
    item->explicitpath = explicitpath;
    place_item(x, item);
    return item;
}

// Frees the item with its watcher and parent list and closes its patcher. It does not touch the
// category lists or other items' parents; callers clear those first.
void project_freeitem(t_project *x, t_projectitem *item) {
    if (item->watcher) object_free(item->watcher);
    delete item->parents;
    if (item->patcher) {
        t_object *p = item->patcher;
        // The field is cleared and the patcher detached before it is closed, so that closing does
        // not lead back to an item that is being freed.
        item->patcher = nullptr;
        object_detach_byptr(x, p);
        --x->openpatchers;
        object_method(p, gensym("wclose"));
    }
    sysmem_freeptr(item);
}

void project_clearitems(t_project *x) {
    for (int c = 0; c < kProjectCategories; ++c) {
        std::vector<t_projectitem *> list;
        // The list is emptied before its items are freed, so code that runs while a patcher closes
        // finds no freed item in it. Parents need no unlinking, since all the items go.
        list.swap(x->items[c]);
        project_itemschanged(x);
        for (t_projectitem *item : list)
            project_freeitem(x, item);
    }
}

void project_removeitem(t_projectitem *item, t_project *x, t_atom_long force) {
    // Unless forced, an item that others depend on is not removed but turned into an implicit one.
    bool keep = !force && item->parents && !item->parents->empty();
    // Done in both cases: the item no longer counts as a parent, so implicit items that it alone
    // needed are removed by remove_orphans below.
    unlink_parent(x, item);
    if (keep) {
        item->isexplicit = 0;
    } else {
        take_out(x, item);
        project_freeitem(x, item);
    }
    remove_orphans(x);
}

void project_removeimplicit(t_project *x) {
    for (int c = 0; c < kProjectCategories; ++c) {
        // Collected first, because take_out changes the category list.
        std::vector<t_projectitem *> implicit;
        for (t_projectitem *item : x->items[c])
            if (!item->isexplicit) implicit.push_back(item);
        for (t_projectitem *item : implicit) {
            take_out(x, item);
            unlink_parent(x, item);
            project_freeitem(x, item);
        }
    }
}

void project_setshowdependencies(t_project *x, char on) {
    // Switching on twice does nothing, while switching off always clears the implicit items.
    if (on && x->showdependencies) return;
    project_removeimplicit(x);
    // Must be set before the loop below, since project_updatedependencies returns at once while
    // the flag is off.
    x->showdependencies = on;
    if (on) {
        // A copy of the list, because dependencies that are patchers are added to the same
        // category during the loop.
        std::vector<t_projectitem *> patchers = x->items[0];
        for (t_projectitem *item : patchers)
            project_updatedependencies(x, item);
    }
    project_refreshview(x);
}

// Returns 1 only when a new item was made. Making an existing implicit item explicit saves the
// project but returns 0, as does a file already present.
t_atom_long project_addfile(char *name, t_project *x, t_pathid folder, t_atom_long index,
                            t_projectitem **out) {
    int category = project_kindcategory(project_filekind(name, folder));
    if (category < 0) return 0;
    t_projectitem *existing = nullptr;
    if (project_finditem(x, name, &existing) == 0) {
        if (!existing->missing) {
            if (!existing->isexplicit) {
                existing->isexplicit = 1;
                project_refreshview(x);
                project_save(x);
            }
            return 0;
        }
        // A missing item of the same name is removed by force, even if others depend on it, and
        // replaced by the file now at hand.
        project_removeitem(existing, x, 1);
    }
    t_atom_long local = 1;
    t_pathid explicitpath = 0;
    t_pathid found = folder;
    if (!x->autolocalize) {
        char buf[MAX_PATH_CHARS];
        strncpy_zero(buf, name, sizeof buf);
        t_pathid global = 0;
        // The file counts as global only if the global search leads to this very folder; the same
        // name found elsewhere would be a different file.
        bool inglobal =
            project_globallocate(buf, &global, nullptr, nullptr, 0) == 0 && global == folder;
        t_pathid cached = 0;
        t_atom_long l = 1;
        // The buffer is filled again, because the search before it may have changed the name.
        strncpy_zero(buf, name, sizeof buf);
        // The folder is pinned on the item only when neither search leads to it. A file in the
        // project's own search folders is found without that.
        if (!inglobal &&
            !(project_locatefile_extended(buf, &x->ob, &cached, nullptr, nullptr, 0, &l) == 0 &&
              cached == folder && l))
            explicitpath = folder;
        // A file reached through the global search path does not belong to the project.
        local = inglobal ? 0 : 1;
    } else if (project_findinfolder(name, project_getfolder(x), &found) != 0) {
        project_copytocategory(x, category, name, folder, &found);
    }
    t_fileinfo info;
    // The copy above reports no result, so the file is checked here before an item is made for it.
    if (!found || path_fileinfo(name, found, &info) != 0) return 0;
    // The first patcher of a project becomes its top-level one.
    bool toplevel = category == 0 && x->items[0].empty();
    t_projectitem *item =
        project_newitem(x, name, project_filekind(name, found), 1, toplevel, local, explicitpath);
    auto &list = x->items[category];
    // The new item goes after the given index: with three items, index 0 inserts at position 1. A
    // negative index, or one of 3 or more, appends.
    if (index < 0 || static_cast<size_t>(index) >= list.size())
        list.push_back(item);
    else
        list.insert(list.begin() + index + 1, item);
    // Must come before the dependency update, which searches by name and has to find the new item.
    project_itemschanged(x);
    project_updatedependencies(x, item);
    project_save(x);
    if (out) *out = item;
    return 1;
}

t_atom_long project_openitem(t_project *x, t_projectitem *item) {
    t_eventcontext *context = eventcontext_new(EVENTCONTEXT_LOADING, 0, &x->ob);
    // Pushed for the whole opening and popped at the end; a return in between would leave the
    // context on the stack.
    if (context) context->previous = eventcontext_push(context);
    t_atom_long result = 0;
    char name[MAX_PATH_CHARS];
    t_pathid path = 0;
    t_fourcc type = 0;
    // A patcher that is already open is brought to the front instead of being loaded a second
    // time.
    if (item->patcher) {
        object_method(item->patcher, gensym("front"));
        result = 1;
    } else if (project_locateitem(x, item, name, &path, nullptr) == 0 &&
               fileformat_typeofname(path, name, &type, nullptr, 0, 1)) {
        const t_fourcc patchers[] = {VEK_FOURCC('J', 'S', 'O', 'N'), VEK_FOURCC('v', 'e', 'k', 'b'),
                                     VEK_FOURCC('T', 'E', 'X', 'T')};
        const t_fourcc others[] = {VEK_FOURCC('Z', 'i', 'f', 'X'), VEK_FOURCC('m', 'P', 'r', 'j'),
                                   VEK_FOURCC('m', 'Z', 'i', 'p')};
        if (std::find(std::begin(patchers), std::end(patchers), type) != std::end(patchers)) {
            t_object *p = fileload_typed(name, path, static_cast<t_atom_long>(type));
            if (p) {
                // The toolbar and project attributes are set before the window is shown.
                object_attr_setsym(p, gensym("toolbarid"), gensym("projectpatcher"));
                object_attr_setobj(p, gensym("project"), &x->ob);
                object_method(p, gensym("vis"));
                object_attach_byptr_register(x, p, gensym("nobox"));
                // The pointer and the open count go together: close_patchers and project_freeitem
                // each lower the count by one for every patcher they let go.
                item->patcher = p;
                ++x->openpatchers;
                openedfile_hooks().recent_add(name, path, static_cast<t_atom_long>(type), 0);
            } else {
                openedfile_hooks().opened_notify(name, path, static_cast<t_atom_long>(type));
            }
            // Counts as handled even when loading returned no object to attach.
            result = 1;
        } else if (std::find(std::begin(others), std::end(others), type) != std::end(others)) {
            result = loader_openfile(name, path) ? 1 : 0;
        }
    }
    if (context) eventcontext_pop();
    return result;
}

// Opens later from the queue, passing the name instead of the item; open_deferred finds the item
// again.
void project_queueopen(t_project *x, t_projectitem *item) {
    defer_low(x, as_method(open_deferred), gensym(item->name), 0, nullptr);
}

void project_updatedependencies(t_project *x, t_projectitem *item) {
    if (!x->showdependencies || !is_patcherkind(item->kind)) return;
    bool nocache = false, readable = false;
    std::vector<DependencyEntry> entries = read_dependencycache(x, item, &nocache, &readable);
    // An unreadable patcher adds nothing, and its nodependencycache flag keeps the last known
    // value.
    if (!readable) return;
    item->nodependencycache = nocache ? 1 : 0;
    // This only adds: dependencies that are no longer listed stay until project_itemchanged
    // unlinks them. A patcher that lists itself is skipped, so it cannot become its own parent and
    // keep itself alive.
    for (const DependencyEntry &e : entries)
        if (std::strcmp(e.name->s_name, item->name)) add_dependency(x, item, e);
    if (!item->watcher && !item->missing) {
        char name[MAX_PATH_CHARS];
        t_pathid path = 0;
        if (project_locateitem(x, item, name, &path, nullptr) == 0)
            project_watchitem(x, item, path);
    }
}

void project_itemchanged(t_project *x, t_projectitem *item) {
    // Unlink, read again, then remove orphans, in this order: a dependency still listed gets its
    // parent back before the orphan check and so keeps its item, watcher and open patcher.
    unlink_parent(x, item);
    project_updatedependencies(x, item);
    remove_orphans(x);
    project_refreshview(x);
}

// Replaces any earlier watcher; the item owns the new one. It watches the item's current name, so
// a corrected spelling must be in place before this call.
void project_watchitem(t_project *x, t_projectitem *item, t_pathid folder) {
    if (item->watcher) object_free(item->watcher);
    item->watcher = filewatcher_new(&x->ob, folder, item->name);
    if (item->watcher) filewatcher_start(item->watcher);
}

void project_relocateall(t_project *x) {
    for (int c = 0; c < kProjectCategories; ++c)
        for (t_projectitem *item : x->items[c]) {
            char name[MAX_PATH_CHARS];
            t_pathid path = 0;
            t_atom_long local = item->local;
            if (project_locateitem(x, item, name, &path, &local) != 0) {
                // The local state is left as last known, so a file that comes back is compared
                // with it.
                item->missing = 1;
                continue;
            }
            item->missing = 0;
            // Unlike locate, this also clears the flag when the state is unchanged, so it shows
            // the result of the latest relocation.
            item->localchanged = local != item->local;
            item->local = local;
        }
    project_refreshview(x);
}
