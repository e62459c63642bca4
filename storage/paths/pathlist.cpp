// path lists: the search, start-up, help, default and support folder lists, built at start-up
// from the application and support folders and changed by additions and removals.
#include "runtime/host/debugcheck.h"
#include "storage/servicehooks.h"
#include "storage/paths/pathlist_internal.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/host/text.h"
#include "runtime/host/narrow.h"
#include "runtime/host/platform_files.h"
#include "runtime/host/platform_folders.h"
#include "storage/filedb/filedb.h"
#include "storage/paths/pathcache.h"
#include "storage/paths/pathprefs.h"
#include "storage/paths/remotepathsync.h"
#include "storage/paths/locatefile_internal.h"
#include "storage/paths/path_internal.h"
#include "vek_object.h"
#include "vek_pathfile.h"
#include "vek_post.h"
#include "vek_strings.h"
#include "vek_symbol.h"

namespace {

// Subfolders of the application folder that the start-up looks for.
constexpr const char *kSupportFolderName = "Orrelow";
constexpr const char *kStandaloneSupportName = "support";
constexpr const char *kStartupFolderName = "vek-startup";

// Each list owns its nodes. The address of search matters: the list functions compare with it to
// decide whether others are notified, and bind_symbols hands out the addresses of four heads, so
// this struct must stay in place.
struct PathLists {
    t_pathnode *search = nullptr;
    t_pathnode *startup = nullptr;
    t_pathnode *help = nullptr;
    t_pathnode *deflist = nullptr;
    t_pathnode *support = nullptr;
    t_pathid app = 0;
    t_pathid supportfolder = 0;
    bool standalone = false;
    bool searchmissing = true;
    bool slowcomplete = false;
    bool skipping = false; // the skip set applies while the support folder is added
};

PathLists g_lists;
short g_prefresfile = -1;
// Compared exactly, case included, with the last component of a subfolder at any depth of the
// walk.
const std::vector<std::string> kSkipSet = {"images", "translations"};

// An unknown id gives an empty text.
std::string folder_name(t_pathid id) {
    const t_path *entry = path_indexlookup(id);
    return entry && entry->p_name ? std::string(entry->p_name->s_name) : std::string();
}

std::string last_component(const std::string &name) {
    size_t cut = name.find_last_of('/');
    return cut == std::string::npos ? name : name.substr(cut + 1);
}

t_pathnode *node_find(t_pathnode *list, t_pathid id) {
    for (t_pathnode *n = list; n; n = n->pn_next)
        if (n->pn_id == id) return n;
    return nullptr;
}

// The size must be the one list_append passed to getbytes.
void node_free(t_pathnode *node) {
    freebytes(node, narrow_clamped<short>(sizeof(t_pathnode)));
}

void list_free(t_pathnode **list) {
    // Only locatefile is told here. The other holders of search folders are not notified, so
    // pathlist_startup makes the cache forget them before it calls this.
    if (*list) locatefile_searchchanged();
    while (*list) {
        t_pathnode *next = (*list)->pn_next;
        node_free(*list);
        *list = next;
    }
}

void notify_added(const t_pathnode *node) {
    if (void *cache = pathcache_get()) pathcache_addfolder(cache, node->pn_id);
    db_folderchanged(node->pn_id);
    // A node that is its own root was added directly and not found by a walk. It alone is passed
    // on, with its recursive flag standing for the subfolders.
    if (node->pn_id == node->pn_root)
        remotepathsync_notifypathadded(node->pn_id, node->pn_recursive);
}

void notify_removed(const t_pathnode *node) {
    // Runs before the cache and the database forget the folder, the reverse of the order in
    // notify_added.
    if (node->pn_id == node->pn_root) remotepathsync_notifypathwillberemoved(node->pn_id);
    if (void *cache = pathcache_get()) pathcache_forgetfolder(cache, node->pn_id);
    db_folderremoved(node->pn_id);
}

// 0 appended, 1 already there, -1 no memory.
short list_append(t_pathnode **list, t_pathid id, t_pathid root, t_pathid parent, short recursive) {
    // One pass does two jobs: it looks for the id and ends on the link where a new node has to go.
    // New folders therefore come last in the search order, and an id is listed once at most.
    t_pathnode **tail = list;
    for (; *tail; tail = &(*tail)->pn_next)
        if ((*tail)->pn_id == id) return 1;
    void *block = getbytes(narrow_clamped<short>(sizeof(t_pathnode))); // blocks are 16-aligned
    auto *node = static_cast<t_pathnode *>(block);
    if (!node) return -1;
    *node = t_pathnode{id, root, 0, nullptr, parent, recursive};
    *tail = node;
    locatefile_searchchanged();
    // Done after the node is linked, so whoever looks at the search list during the notification
    // finds it there.
    if (list == &g_lists.search) notify_added(node);
    return 0;
}

// Hidden folders are left out, and a folder that cannot be listed gives no names. Sorting keeps
// the search order from depending on the order in which the file system lists its entries.
std::vector<std::string> subfolder_names(const std::string &folder) {
    std::vector<platform_files::Entry> entries;
    std::vector<std::string> names;
    if (platform_files::list_folder(folder.c_str(), &entries) != 0) return names;
    for (const platform_files::Entry &e : entries)
        if (e.is_folder && e.name[0] != '.') names.push_back(e.name);
    std::stable_sort(names.begin(), names.end(), [](const std::string &a, const std::string &b) {
        return text_casecompare_lowered(a.c_str(), b.c_str()) < 0;
    });
    return names;
}

bool skipped(const std::string &name) {
    if (!g_lists.skipping || std::find(kSkipSet.begin(), kSkipSet.end(), name) == kSkipSet.end())
        return false;
    cpost("skipping %s\n", name.c_str());
    return true;
}

// Walks the folder's subtree; real names of the folders being walked stop link cycles.
short list_walk(t_pathnode **list, t_pathid folder, t_pathid root,
                std::vector<std::string> &walking) {
    std::string name = folder_name(folder);
    std::string real = platform_folders::real_name(name.c_str());
    // If '/a/link' points to '/a', the link is listed as a folder of its own, but its real name
    // '/a' is already being walked, so the walk stops there.
    if (std::find(walking.begin(), walking.end(), real) != walking.end()) return 0;
    walking.push_back(real);
    short result = 0;
    for (const std::string &sub : subfolder_names(name)) {
        if (skipped(sub)) continue;
        // Only the root already ends in a slash, so '/' gives '/x' and '/a' gives '/a/x'.
        t_pathid id = path_idfromfoldername((name == "/" ? name : name + "/").append(sub).c_str());
        if (!id) continue;
        result = list_append(list, id, root, folder, 1);
        // Only a folder that was just appended is walked. One already listed, under this or
        // another root, keeps its node and is not entered again.
        if (result == 0) result = list_walk(list, id, root, walking);
    }
    // The list holds just the branch being walked, so a folder reached by two separate branches is
    // not mistaken for a cycle.
    walking.pop_back();
    return result < 0 ? result : 0;
}

// Walks a recursive node's subtree again: folders already listed lose their stale mark, new
// ones join with the node's root; real names of the folders being walked stop link cycles.
void list_rewalk(t_pathid folder, t_pathid root, std::vector<std::string> &walking) {
    std::string name = folder_name(folder);
    std::string real = platform_folders::real_name(name.c_str());
    if (std::find(walking.begin(), walking.end(), real) != walking.end()) return;
    walking.push_back(real);
    for (const std::string &sub : subfolder_names(name)) {
        t_pathid id = path_idfromfoldername((name == "/" ? name : name + "/").append(sub).c_str());
        if (!id) continue;
        // Folders already listed are still entered below, unlike in list_walk, because new
        // subfolders may have appeared at any depth.
        if (t_pathnode *known = node_find(g_lists.search, id))
            known->pn_stale = 0;
        else if (list_append(&g_lists.search, id, root, folder, 1) != 0)
            continue;
        list_rewalk(id, root, walking);
    }
    walking.pop_back();
}

// Marks the folder's node and every node below it (by parent links) stale.
void mark_subtree(t_pathid folder) {
    for (t_pathnode *n = g_lists.search; n; n = n->pn_next) {
        if (n->pn_id != folder && n->pn_parent != folder) continue;
        // A marked node is passed over with everything below it. That ends the recursion, but it
        // also means all marks must be cleared before the first call, as pathlist_refreshfolder
        // does.
        if (n->pn_stale) continue;
        n->pn_stale = 1;
        if (n->pn_id != folder) mark_subtree(n->pn_id);
    }
}

t_pathnode **list_bytype(t_atom_long type) {
    switch (type) {
    case PATH_LIST_STARTUP: return &g_lists.startup;
    case PATH_LIST_SEARCH: return &g_lists.search;
    case PATH_LIST_HELP: return &g_lists.help;
    default: return nullptr;
    }
}

// Walks by the address of the link, so removing the first node needs no special case. After a
// removal the link stays where it is, since it already leads to the next node.
void remove_where(t_pathnode **list, bool (*match)(const t_pathnode *, t_pathid), t_pathid id) {
    for (t_pathnode **link = list; *link;) {
        t_pathnode *node = *link;
        if (!match(node, id)) {
            link = &node->pn_next;
            continue;
        }
        // The node must be reported while it still exists; it is freed three steps later.
        if (list == &g_lists.search) notify_removed(node);
        *link = node->pn_next;
        node_free(node);
        locatefile_searchchanged();
    }
}

// Folder 0 gives 0, so a failed lookup can be passed straight in as the next folder.
t_pathid subfolder(t_pathid folder, const char *name) {
    t_pathid id = 0;
    return folder && path_getpath(folder, name, &id) == 0 ? id : 0;
}

// The application is standalone when the start-up hook names a collective and that name is a
// regular file in the application folder. An empty name means it is not.
bool standalone_test(t_pathid app) {
    char collective[MAX_PATH_CHARS];
    standalone_hooks().startup_collectivepath(collective);
    if (!collective[0]) return false;
    std::string name = folder_name(app) + "/" + collective;
    platform_files::Info info;
    return platform_files::stat(name.c_str(), &info) == 0 && info.is_file;
}

void build_normal(t_pathid app) {
    t_pathid support = subfolder(app, kSupportFolderName);
    g_lists.supportfolder = support ? support : app;
    // The support folder is added first and alone under the skip set. When the application folder
    // is walked afterwards, the support folder is already listed and not entered, so what was
    // skipped in it stays out.
    g_lists.skipping = true;
    path_build(&g_lists.search, g_lists.supportfolder, 1);
    g_lists.skipping = false;
    // When there is no support subfolder, both calls name the application folder and this one
    // finds it already listed.
    path_build(&g_lists.search, app, 1);
}

void build_standalone(t_pathid app) {
    g_lists.searchmissing =
        standalone_hooks().standalone_getsetting("searchformissingfiles", 1) != 0;
    // Subfolders of the application folder are searched only when 'usesearchpath' is exactly 1.
    path_build(&g_lists.search, app,
               standalone_hooks().standalone_getsetting("usesearchpath", 0) == 1 ? 1 : 0);
    if (t_pathid support = subfolder(app, kStandaloneSupportName)) {
        // Does nothing when the walk above already listed the support folder, which then keeps the
        // application folder as its root.
        path_build(&g_lists.search, support, 1);
        path_build(&g_lists.support, support, 1);
    }
}

t_pathid temppath_function() {
    return path_tempfolder();
}

// The values are plain addresses and not objects: whoever reads s_thing has to cast it back to the
// type bound under that name.
void bind(const char *name, void *value) {
    if (t_symbol *s = gensym(name)) s->s_thing = static_cast<t_object *>(value);
}

void bind_symbols() {
    // The address of the head is bound, not the head itself, so a reader sees the list as it is
    // now even after it was emptied and built again.
    bind("__pathlist_search__", &g_lists.search);
    bind("__pathlist_startup__", &g_lists.startup);
    bind("__pathlist_help__", &g_lists.help);
    bind("__pathlist_default__", &g_lists.deflist);
    bind("__locatefile_extended_flags__", reinterpret_cast<void *>(&locatefile_extended_flags));
    bind("##temppath##", reinterpret_cast<void *>(&temppath_function));
    bind("__pref_resfile__", &g_prefresfile);
}

} // namespace

// The lists are made again from the start: the cache forgets the old search folders.
void pathlist_startup(t_pathid appfolder) {
    // Has to come before list_free, as the ids are read from the nodes.
    if (void *cache = pathcache_get())
        for (t_pathnode *n = g_lists.search; n; n = n->pn_next)
            pathcache_forgetfolder(cache, n->pn_id);
    for (t_pathnode **list :
         {&g_lists.search, &g_lists.startup, &g_lists.help, &g_lists.deflist, &g_lists.support})
        list_free(list);
    g_lists.app = appfolder;
    g_lists.supportfolder = 0;
    g_lists.searchmissing = true;
    g_lists.slowcomplete = false;
    if (appfolder) path_setdefault_norecurse(appfolder);
    g_lists.standalone = appfolder && standalone_test(appfolder);
    // Without an application folder the lists stay empty, but the symbols are still bound so that
    // their readers find them.
    if (!appfolder) {
        bind_symbols();
        return;
    }
    if (g_lists.standalone)
        build_standalone(appfolder);
    else
        build_normal(appfolder);
    bind_symbols();
}

t_pathnode *pathlist_search() {
    return g_lists.search;
}
t_pathnode *pathlist_default() {
    return g_lists.deflist;
}
t_pathnode *pathlist_support() {
    return g_lists.support;
}
bool pathlist_standalone() {
    return g_lists.standalone;
}

void path_setsearchformissingfiles(t_atom_long on) {
    locatefile_searchchanged();
    g_lists.searchmissing = on != 0;
}
bool path_searchformissingfiles() {
    return g_lists.searchmissing;
}
void path_setslowbutcompletesearching(t_atom_long on) {
    locatefile_searchchanged();
    g_lists.slowcomplete = on != 0;
}
bool path_slowbutcompletesearching() {
    return g_lists.slowcomplete;
}

t_pathid path_getapppath() {
    return g_lists.app;
}

t_pathid path_getsupportpath() {
    // 0 in a standalone, whose support folders are in the list returned by pathlist_support.
    return g_lists.standalone ? 0 : g_lists.supportfolder;
}

short path_build(t_pathnode **list, t_pathid folder, short recursive) {
    if (!list || folder == 0) return 0;
    short result = list_append(list, folder, folder, 0, recursive ? 1 : 0);
    // A folder that is already listed returns 0 without a walk, so adding it again as recursive
    // does not bring in its subfolders.
    if (result != 0 || !recursive) return result < 0 ? result : 0;
    std::vector<std::string> walking;
    return list_walk(list, folder, folder, walking);
}

// A slot other than 0 also writes the folder to the preferences, even when it was already in the
// list.
short path_addpath(t_pathid folder, short recursive, t_atom_long slot) {
    VEK_ASSERT_MAIN_THREAD();
    short result = path_build(&g_lists.search, folder, recursive);
    char name[MAX_PATH_CHARS];
    if (slot != 0 && path_topathname(folder, "", name) == 0)
        path_setprefstring(PATH_LIST_SEARCH, slot, gensym(name), recursive, gensym("<none>"), 0);
    return result;
}

// Only the start-up, search and help lists can be reached by type; any other type gives -1, as
// does a name without a folder id.
short path_addnamed(t_atom_long listtype, const char *name, short recursive) {
    VEK_ASSERT_MAIN_THREAD();
    t_pathnode **list = list_bytype(listtype);
    t_pathid folder = name ? path_idfromfoldername(name) : 0;
    if (!list || !folder) return -1;
    return path_build(list, folder, recursive);
}

// Takes out the root and whatever its walk appended. A subfolder listed earlier under another root
// stays. The result is 0 even when nothing matched.
short path_removefromlist(t_pathnode **list, t_pathid root) {
    VEK_ASSERT_MAIN_THREAD();
    if (!list) return -1;
    remove_where(
        list, [](const t_pathnode *n, t_pathid id) { return n->pn_root == id; }, root);
    return 0;
}

short path_removepath(t_pathid folder) {
    VEK_ASSERT_MAIN_THREAD();
    return path_removefromlist(&g_lists.search, folder);
}

void path_removefromsearchpath(t_pathid folder) {
    // The children are collected first, because their parent links are the only way to find them
    // and nodes are freed along the way. As each call removes its own node before going down, the
    // recursion ends.
    std::vector<t_pathid> children;
    for (t_pathnode *n = g_lists.search; n; n = n->pn_next)
        if (n->pn_parent == folder && n->pn_id != folder) children.push_back(n->pn_id);
    remove_where(
        &g_lists.search, [](const t_pathnode *n, t_pathid id) { return n->pn_id == id; }, folder);
    for (t_pathid child : children)
        path_removefromsearchpath(child);
}

// False means the folder is gone and was taken out with its children. True says only that it
// exists, not that it is in the search list.
bool pathlist_refreshfolder(t_pathid folder) {
    VEK_ASSERT_MAIN_THREAD();
    if (path_isfolder(folder, "") != 1) {
        path_removefromsearchpath(folder);
        return false;
    }
    t_pathnode *node = node_find(g_lists.search, folder);
    if (!node || !node->pn_recursive) return true;
    // The refresh marks the subtree, walks the disk to unmark what is still there, and removes the
    // rest. A mark left from before would make mark_subtree pass over a whole branch.
    for (t_pathnode *n = g_lists.search; n; n = n->pn_next)
        n->pn_stale = 0;
    mark_subtree(folder);
    std::vector<std::string> walking;
    list_rewalk(folder, node->pn_root, walking);
    // The walk unmarks subfolders and not the folder it starts from, which would otherwise be
    // removed as vanished.
    node_find(g_lists.search, folder)->pn_stale = 0;
    // Ids are gathered before any removal, since removing one frees nodes the loop would still
    // step on. An id already removed along with its parent simply matches nothing later.
    std::vector<t_pathid> vanished;
    for (t_pathnode *n = g_lists.search; n; n = n->pn_next)
        if (n->pn_stale) vanished.push_back(n->pn_id);
    for (t_pathid id : vanished)
        path_removefromsearchpath(id);
    return true;
}

// Start with *id at 0 and pass the result back in: a list of -3 and -5 gives -3, then -5, then -1
// with *id unchanged. An id no longer in the list also ends the walk, so do not remove the current
// folder between calls.
short path_getnext(t_pathnode *list, t_pathid *id) {
    if (!id) return -1;
    t_pathnode *node = *id == 0 ? list : node_find(list, *id);
    if (node && *id != 0) node = node->pn_next;
    if (!node) return -1;
    *id = node->pn_id;
    return 0;
}

void path_setdefault(t_pathid folder, short recursive) {
    VEK_ASSERT_MAIN_THREAD();
    // Ids of 0 and above are ignored, and the old default stays in force.
    if (folder >= 0) return;
    list_free(&g_lists.deflist);
    path_build(&g_lists.deflist, folder, recursive);
}

void path_setdefault_norecurse(t_pathid folder) {
    path_setdefault(folder, 0);
}

t_pathid path_getdefault() {
    return g_lists.deflist ? g_lists.deflist->pn_id : 0;
}

// The comparison is exact, case included, and the first folder in search order wins.
short nameinpath(const char *name, t_pathid *out) {
    if (!name || !out) return -1;
    for (t_pathnode *n = g_lists.search; n; n = n->pn_next) {
        if (last_component(folder_name(n->pn_id)) != name) continue;
        *out = n->pn_id;
        return 0;
    }
    return -1;
}

short path_nameinpath(const char *name, t_pathid folder, t_pathid *out) {
    if (!name || !out) return -1;
    for (t_pathnode *n = g_lists.search; n; n = n->pn_next) {
        // Considers the folder itself and its direct subfolders, not deeper ones.
        if (n->pn_id != folder && n->pn_parent != folder) continue;
        if (last_component(folder_name(n->pn_id)) != name) continue;
        *out = n->pn_id;
        return 0;
    }
    return -1;
}

// Tries the application folder, its 'support' subfolder and the support folder in this order, and
// only then the search list. A place that does not exist is 0 and finds nothing.
short path_sysnameinpath(const char *name, t_pathid *out) {
    if (!name || !out) return -1;
    t_pathid places[] = {g_lists.app, subfolder(g_lists.app, kStandaloneSupportName),
                         path_getsupportpath()};
    for (t_pathid place : places) {
        if (t_pathid id = subfolder(place, name)) {
            *out = id;
            return 0;
        }
    }
    return nameinpath(name, out);
}

t_handle *path_searchlisttext() {
    std::string text;
    char name[MAX_PATH_CHARS];
    for (t_pathnode *n = g_lists.search; n; n = n->pn_next)
        if (path_topathname(n->pn_id, "", name) == 0) text.append(name).push_back('\n');
    // One byte more than the text, for the closing zero; an empty list gives a handle holding just
    // that. The caller owns the handle, which is null without memory.
    t_handle *h = sysmem_newhandle(text.size() + 1);
    if (h) std::memcpy(h->h_data, text.c_str(), text.size() + 1);
    return h;
}

void path_postlist(t_pathnode *list) {
    char name[MAX_PATH_CHARS];
    for (t_pathnode *n = list; n; n = n->pn_next)
        if (path_topathname(n->pn_id, "", name) == 0) post(" %s", name);
}

void path_poststartupfolder() {
    t_pathid id = 0;
    char name[MAX_PATH_CHARS];
    if (path_sysnameinpath(kStartupFolderName, &id) == 0 && path_topathname(id, "", name) == 0)
        post(" %s", name);
    else
        post(" <no named path>");
}

void path_sendapppath(t_symbol *receiver) {
    char name[MAX_PATH_CHARS];
    if (!receiver || !receiver->s_thing || path_topathname(g_lists.app, "", name) != 0) return;
    std::string selector(name);
    // The folder is sent as the message selector itself, ending in exactly one added slash if it
    // had none.
    if (selector.back() != '/') selector.push_back('/');
    typedmess(receiver->s_thing, gensym(selector.c_str()), 0, nullptr);
}

void path_pathtest(t_symbol *name) {
    char work[MAX_PATH_CHARS] = "";
    char full[MAX_PATH_CHARS] = "";
    // path_resolvefile gets a writable copy, so the symbol's own text is not touched. A null
    // symbol is resolved as an empty name.
    if (name) strncpy_zero(work, name->s_name, sizeof work);
    t_pathid folder = 0;
    short result = path_resolvefile(work, 0, &folder);
    post("result is %d", result);
    if (result == 0 && path_topathname(folder, work, full) == 0)
        post("filename is %s and vol is %d", full, 0);
}
