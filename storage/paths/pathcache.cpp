// path cache: an in-memory index of every file of the indexed folders by lower-cased file name
// and by lower-cased base name, each folder kept current by a watcher that makes the cache
// refresh it; the cache of the search path is made by the start-up step path_buildcache.
#include "storage/paths/pathcache.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "runtime/host/debugcheck.h"
#include "runtime/host/nativecall.h"
#include "runtime/host/symbol.h"
#include "storage/filedb/filedb.h"
#include "storage/files/folderwatcher_internal.h"
#include "storage/paths/locatefile_internal.h"
#include "storage/paths/pathfile_internal.h"
#include "storage/paths/pathlist_internal.h"
#include "storage/storage_init.h"
#include "vek_class.h"
#include "vek_fileformat.h"
#include "vek_filewatcher.h"
#include "vek_object.h"
#include "vek_pathfile.h"
#include "vek_post.h"
#include "vek_strings.h"
#include "vek_symbol.h"
#include "vek_sysinfo.h"
#include "vek_textforms.h"

namespace {

constexpr size_t kLookupNameMax = 511;      // longest name a lookup takes
constexpr t_atom_long kDuplicateFlag = 0x1; // a later file had the same lower name
constexpr size_t kDumpRuleLength = 76;      // the dump's separator line
constexpr size_t kSignatureStart = 4096;    // the signature text's first room

struct t_pathcache_fast;
struct t_folder_entry;

struct file_entry {
    t_fourcc type;
    t_symbol *name; // as on disk
    t_symbol *lowername;
    t_symbol *basename; // lower-cased, without a suffix registered for its type and not kept
    t_pathid folder;
    short stale;
    t_atom_long flags;
    t_atom_ulong date;
    t_atom_ulong size;
    t_folder_entry *owner;
};

struct basename_entry {
    t_symbol *basename;
    std::vector<file_entry *> files; // in indexing order, not owned
};

struct CacheTables {
    std::unordered_map<t_pathid, t_folder_entry *> folders;
    std::vector<t_folder_entry *> order; // the folders in indexing order, for the dump
    std::unordered_map<t_symbol *, basename_entry> basenames;
    std::unordered_map<t_symbol *, file_entry *> files; // the first file indexed by lower name
};

struct t_pathcache_fast {
    t_object ob;
    CacheTables *tables;
    t_pathcache_refresh refresh;
    void *refresharg;
};

// The names a folder held when it was listed, for answers given without asking the disk while
// the folder's watcher has seen no change since (stamp).
struct FolderNames {
    std::vector<std::unique_ptr<file_entry>> files;
    std::unordered_set<t_symbol *> names; // as on disk
    std::uint64_t stamp = 0;
};

struct t_folder_entry {
    t_object ob;
    FolderNames *files;
    t_atom_ulong newest; // latest modification date of its files
    t_pathid folder;
    t_filewatcher *watcher;
    t_pathcache_fast *cache;
};

t_pathcache_fast *g_cache = nullptr;
t_class *g_cacheclass = nullptr;
t_class *g_folderclass = nullptr;

// Only A-Z are lowered, so UTF-8 sequences pass unchanged.
std::string lowered_text(const char *name) {
    std::string lower(name, strnlen(name, MAX_PATH_CHARS - 1));
    for (char &c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

t_symbol *lowered(const char *name) {
    return gensym(lowered_text(name).c_str());
}

t_symbol *basename_of(t_symbol *lower, t_fourcc type) {
    std::vector<char> cut(lower->s_name, lower->s_name + std::strlen(lower->s_name) + 1);
    fileformat_stripsuffix_ex(1, cut.data(), &type, 0);
    return gensym(cut.data());
}

// Another file of the same lower name takes the place of one that leaves the files table: the
// first in indexing order.
void files_promote(CacheTables &t, const file_entry *leaving) {
    auto b = t.basenames.find(leaving->basename);
    if (b == t.basenames.end()) return;
    for (file_entry *other : b->second.files) {
        if (other == leaving || other->lowername != leaving->lowername) continue;
        t.files[other->lowername] = other;
        return;
    }
}

// Takes the file out of the tables (not out of its folder's list).
void file_unindex(CacheTables &t, file_entry *f) {
    auto b = t.basenames.find(f->basename);
    if (b != t.basenames.end()) {
        std::erase(b->second.files, f);
        if (b->second.files.empty()) t.basenames.erase(b);
    }
    auto stored = t.files.find(f->lowername);
    if (stored == t.files.end() || stored->second != f) return;
    t.files.erase(stored);
    files_promote(t, f);
}

void file_index(CacheTables &t, file_entry *f) {
    basename_entry &b = t.basenames[f->basename];
    b.basename = f->basename;
    auto [stored, fresh] = t.files.emplace(f->lowername, f);
    if (!fresh) stored->second->flags |= kDuplicateFlag;
    b.files.push_back(f);
}

void folder_clear(t_folder_entry *e) {
    for (auto &f : e->files->files)
        file_unindex(*e->cache->tables, f.get());
    e->files->files.clear();
    e->files->names.clear();
    e->files->stamp = 0;
    e->newest = 0;
}

void folder_addfile(t_folder_entry *e, const char *name, t_fourcc type) {
    auto f = std::make_unique<file_entry>();
    f->type = type;
    f->name = gensym(name);
    f->lowername = lowered(name);
    f->basename = basename_of(f->lowername, type);
    f->folder = e->folder;
    path_getfiledatesize(name, e->folder, &f->date, &f->size);
    f->owner = e;
    if (f->date > e->newest) e->newest = f->date;
    file_index(*e->cache->tables, f.get());
    e->files->names.insert(f->name);
    e->files->files.push_back(std::move(f));
}

// Lists the folder with type sniffing; names beginning with "." are left out. False when the
// folder cannot be listed. The stamp is taken first, so a change made while listing counts.
bool folder_fill(t_folder_entry *e) {
    e->files->stamp = folderwatcher_stamp(e->folder);
    t_folderiter *it = path_openfolder(e->folder);
    if (!it) return false;
    char name[MAX_PATH_CHARS];
    t_fourcc type = 0;
    while (path_foldernextfile(it, &type, name, PATH_SNIFF))
        if (name[0] != '.') folder_addfile(e, name, type);
    path_closefolder(it);
    return true;
}

void folder_filechanged(t_folder_entry *e, char *, t_ptr_int) {
    t_pathcache_fast *c = e->cache;
    if (c->refresh) c->refresh(c->refresharg, e->folder);
}

void folder_free(t_folder_entry *e) {
    if (e->watcher) object_free(e->watcher);
    e->watcher = nullptr;
    if (e->files) folder_clear(e);
    delete e->files;
    e->files = nullptr;
}

void cache_free(t_pathcache_fast *c) {
    if (!c->tables) return;
    for (t_folder_entry *e : c->tables->order)
        object_free(e);
    delete c->tables;
    c->tables = nullptr;
    if (g_cache == c) g_cache = nullptr;
}

void classes_init() {
    static std::once_flag once;
    std::call_once(once, [] {
        g_cacheclass = class_new("pathcache_fast", nullptr, as_method(cache_free),
                                 sizeof(t_pathcache_fast), nullptr, 0);
        g_folderclass = class_new("folder_entry", nullptr, as_method(folder_free),
                                  sizeof(t_folder_entry), nullptr, 0);
        if (g_folderclass)
            class_addmethod(g_folderclass, as_method(folder_filechanged), "filechanged", ATOM_CCALL,
                            0);
        for (t_class *c : {g_cacheclass, g_folderclass})
            if (c) class_register(gensym("nobox"), c);
    });
}

// A folder entry watching its folder; the caller fills it.
t_folder_entry *folder_new(t_pathcache_fast *c, t_pathid folder) {
    classes_init();
    auto *e = g_folderclass ? static_cast<t_folder_entry *>(object_alloc(g_folderclass)) : nullptr;
    if (!e) return nullptr;
    e->files = new FolderNames;
    e->folder = folder;
    e->cache = c;
    e->watcher = filewatcher_new(&e->ob, folder, "");
    if (e->watcher) filewatcher_start(e->watcher);
    return e;
}

void cache_forget(t_pathcache_fast *c, t_pathid folder) {
    CacheTables &t = *c->tables;
    auto found = t.folders.find(folder);
    if (found == t.folders.end()) return;
    t_folder_entry *e = found->second;
    t.folders.erase(found);
    std::erase(t.order, e);
    object_free(e);
    locatefile_searchchanged();
}

t_pathcache_fast *cache_of(void *cache) {
    auto *c = static_cast<t_pathcache_fast *>(cache);
    return c && c->tables ? c : nullptr;
}

// Drops the file from the cache altogether.
void file_drop(file_entry *f) {
    t_folder_entry *e = f->owner;
    file_unindex(*e->cache->tables, f);
    e->files->names.erase(f->name);
    std::erase_if(e->files->files,
                  [f](const std::unique_ptr<file_entry> &held) { return held.get() == f; });
}

bool folder_fresh(const t_folder_entry *e) {
    return folderwatcher_unchangedsince(e->folder, e->files->stamp);
}

// The file still exists; its type is refreshed when asked. While its folder is unchanged since
// it was listed, the listing answers.
bool file_exists(file_entry *f, bool refresh) {
    if (folder_fresh(f->owner)) return true;
    t_fileinfo info{};
    if (path_extendedfileinfo(f->name->s_name, f->folder, &info, nullptr, 0, 1) != 0) return false;
    if (refresh) f->type = info.type;
    return true;
}

short type_rank(const t_fourcc *types, short numtypes, t_fourcc type) {
    for (short i = 0; i < numtypes; ++i)
        if (types[i] == type) return i;
    return -1;
}

// The base name's files in order: the one named exactly wins at once, else the earliest
// wanted type, the first indexed among equals. Missing files are dropped afterwards.
file_entry *basename_choose(CacheTables &t, t_symbol *base, t_symbol *full, t_fourcc *types,
                            short numtypes) {
    auto b = t.basenames.find(base);
    if (b == t.basenames.end()) return nullptr;
    std::vector<file_entry *> candidates = b->second.files;
    file_entry *choice = nullptr;
    short best = 0;
    std::vector<file_entry *> stale;
    for (file_entry *f : candidates) {
        if (!file_exists(f, true)) {
            stale.push_back(f);
            continue;
        }
        short rank = numtypes > 0 ? type_rank(types, numtypes, f->type) : 0;
        if (rank < 0) continue;
        if (f->lowername == full) {
            choice = f;
            break;
        }
        if (!choice || rank < best) {
            choice = f;
            best = rank;
        }
    }
    for (auto it = stale.rbegin(); it != stale.rend(); ++it)
        file_drop(*it);
    return choice;
}

void warn_duplicate(const file_entry *f) {
    post("Warning: you have multiple files in your search path with the name %s", f->name->s_name);
    char full[MAX_PATH_CHARS];
    if (path_topathname(f->folder, f->name->s_name, full) != 0)
        strncpy_zero(full, f->name->s_name, sizeof full);
    post("  using this file: %s", full);
}

std::string date_text(t_atom_ulong date) {
    t_datetime d{};
    systime_secondstodate(date, &d);
    char text[64];
    std::snprintf(text, sizeof text, "%4lu-%02lu-%02lu %02lu:%02lu:%02lu",
                  static_cast<unsigned long>(d.year), static_cast<unsigned long>(d.month),
                  static_cast<unsigned long>(d.day), static_cast<unsigned long>(d.hour),
                  static_cast<unsigned long>(d.minute), static_cast<unsigned long>(d.second));
    return text;
}

std::string folder_signature(const t_folder_entry *e) {
    std::string text;
    text.reserve(kSignatureStart);
    char number[32];
    for (const auto &f : e->files->files) {
        text += f->name->s_name;
        std::snprintf(number, sizeof number, "%u%u", f->date, f->size);
        text += number;
    }
    char *digest = nullptr;
    if (signedtext_digest(text.data(), static_cast<t_ptr_int>(text.size()), &digest) != 0)
        return "";
    std::string hex(digest);
    sysmem_freeptr(digest);
    return hex;
}

void dump_folder(const t_folder_entry *e) {
    char full[MAX_PATH_CHARS];
    if (path_topathname(e->folder, "", full) != 0) full[0] = 0;
    cpost("folder: %s    %s    %s\n", folder_signature(e).c_str(), date_text(e->newest).c_str(),
          full);
    for (const auto &f : e->files->files) {
        auto byte = [&f](int shift) { return static_cast<char>((f->type >> shift) & 0xFF); };
        cpost("%10u    '%c%c%c%c'    %s    %s\n", f->size, byte(24), byte(16), byte(8), byte(0),
              date_text(f->date).c_str(), f->name->s_name);
    }
    cpost("%s\n", std::string(kDumpRuleLength, '-').c_str());
}

} // namespace

void *pathcache_get() {
    return g_cache;
}

void *pathcache_fast_new(t_pathcache_refresh refresh, void *arg) {
    classes_init();
    auto *c = g_cacheclass ? static_cast<t_pathcache_fast *>(object_alloc(g_cacheclass)) : nullptr;
    if (!c) return nullptr;
    c->tables = new CacheTables;
    c->refresh = refresh;
    c->refresharg = arg;
    return c;
}

// An earlier index of the folder goes first, so that its files are not taken for duplicates.
void pathcache_addfolder(void *cache, t_pathid folder) {
    VEK_ASSERT_MAIN_THREAD();
    t_pathcache_fast *c = cache_of(cache);
    if (!c || folder >= 0 || path_isfolder(folder, "") != 1) return;
    cache_forget(c, folder);
    t_folder_entry *e = folder_new(c, folder);
    if (!e) return;
    if (!folder_fill(e)) {
        object_free(e);
        return;
    }
    c->tables->folders[folder] = e;
    c->tables->order.push_back(e);
    locatefile_searchchanged();
}

void pathcache_forgetfolder(void *cache, t_pathid folder) {
    VEK_ASSERT_MAIN_THREAD();
    if (t_pathcache_fast *c = cache_of(cache)) cache_forget(c, folder);
}

// A name over the longest is not looked up rather than cut (a cut name could match another
// file).
short pathcache_lookup(void *cache, char *name, t_pathid *path, t_fourcc *type, t_fourcc *types,
                       short numtypes) {
    VEK_ASSERT_MAIN_THREAD();
    t_pathcache_fast *c = cache_of(cache);
    if (!c || !name || std::strlen(name) > kLookupNameMax) return 1;
    if (!types) numtypes = 0;
    // Every name the tables hold is a symbol, so a lookup makes none: one not made matches nothing.
    t_symbol *full = symbol_find(lowered_text(name).c_str());
    if (!full) return 1;
    std::vector<char> cut(full->s_name, full->s_name + std::strlen(full->s_name) + 1);
    fileformat_stripsuffix_ex(numtypes, cut.data(), types, 0);
    t_symbol *base = numtypes > 0 ? symbol_find(cut.data()) : full;
    CacheTables &t = *c->tables;
    file_entry *found = nullptr;
    if (base != full || numtypes < 1) {
        auto stored = t.files.find(full);
        if (stored == t.files.end()) return 1;
        found = stored->second;
        if (!file_exists(found, false)) {
            file_drop(found);
            return 1;
        }
    } else {
        found = basename_choose(t, base, full, types, numtypes);
        if (!found) return 1;
    }
    if (found->flags & kDuplicateFlag) warn_duplicate(found);
    strncpy_zero(name, found->name->s_name, MAX_PATH_CHARS);
    if (path) *path = found->folder;
    if (type) *type = found->type;
    return 0;
}

void pathcache_refreshfolder(void *, t_pathid folder) {
    VEK_ASSERT_MAIN_THREAD();
    if (!pathlist_refreshfolder(folder)) return;
    t_pathcache_fast *c = cache_of(g_cache);
    auto found = c ? c->tables->folders.find(folder) : decltype(c->tables->folders.end()){};
    if (c && found != c->tables->folders.end()) {
        folder_clear(found->second);
        if (!folder_fill(found->second)) cache_forget(c, folder);
    }
    locatefile_searchchanged();
    db_folderchanged(folder);
}

t_atom_ulong pathcache_newest(void *cache, t_pathid folder) {
    t_pathcache_fast *c = cache_of(cache);
    if (!c) return 0;
    auto found = c->tables->folders.find(folder);
    return found == c->tables->folders.end() ? 0 : found->second->newest;
}

bool pathcache_watches(void *cache, t_pathid folder) {
    t_pathcache_fast *c = cache_of(cache);
    if (!c) return false;
    auto found = c->tables->folders.find(folder);
    return found != c->tables->folders.end() && folder_fresh(found->second);
}

bool pathcache_absent(void *cache, t_pathid folder, const char *name) {
    t_pathcache_fast *c = cache_of(cache);
    if (!c || !name || !name[0] || name[0] == '.' || std::strchr(name, '/')) return false;
    auto found = c->tables->folders.find(folder);
    if (found == c->tables->folders.end() || !folder_fresh(found->second)) return false;
    t_symbol *known = symbol_find(name); // a name no file has is not made a symbol
    return !known || found->second->files->names.count(known) == 0;
}

void pathcache_dump(void *cache) {
    t_pathcache_fast *c = cache_of(cache);
    if (!c) return;
    CacheTables &t = *c->tables;
    cpost("pathcache_fast_dump: %d folders, %d files, and %d basenames\n",
          static_cast<int>(t.folders.size()), static_cast<int>(t.files.size()),
          static_cast<int>(t.basenames.size()));
    for (const t_folder_entry *e : t.order)
        dump_folder(e);
}

void path_buildcache() {
    VEK_ASSERT_MAIN_THREAD();
    if (g_cache) {
        cpost("error: s_pathcache_fast is already allocated!\n");
        object_free(g_cache);
    }
    g_cache = static_cast<t_pathcache_fast *>(pathcache_fast_new(pathcache_refreshfolder, nullptr));
    for (t_pathnode *n = pathlist_search(); n && g_cache; n = n->pn_next)
        pathcache_addfolder(g_cache, n->pn_id);
    locatefile_searchchanged();
}

void path_freecache() {
    VEK_ASSERT_MAIN_THREAD();
    if (g_cache) object_free(g_cache);
    g_cache = nullptr;
    locatefile_searchchanged();
}
