// file location: finds a file by name and optional types in the open collectives, the default
// folder, the path cache and the search list, in a fixed order of steps.
#include "runtime/host/debugcheck.h"
#include "storage/paths/locatefile_internal.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "storage/collectives/xpcoll.h"
#include "storage/files/folderwatcher_internal.h"
#include "storage/paths/pathcache.h"
#include "storage/projects/project.h"
#include "storage/paths/pathlist_internal.h"
#include "vek_fileformat.h"
#include "vek_pathfile.h"
#include "vek_post.h"
#include "vek_strings.h"

namespace {

// Suffixes tried per type in a typed search.
constexpr short kMaxSuffixes = 64;
constexpr t_fourcc kTypeOldBinary = VEK_FOURCC('v', 'e', 'k', 'b');
constexpr t_fourcc kTypeText = VEK_FOURCC('T', 'E', 'X', 'T');
constexpr t_fourcc kTypeFolder = VEK_FOURCC('f', 'o', 'l', 'd');
constexpr const char *kSeparators = "/:\\";

std::atomic<std::uint64_t> g_changes{1}; // moves with every change of what the search reads

// What one location looks for and where its answer goes.
struct Query {
    char *name; // in and out, MAX_PATH_CHARS bytes
    t_fourcc *types;
    short numtypes;
    t_pathid *path;
    t_fourcc *type;
};

// A low-priority collective entry kept in case nothing better is found.
struct Reserve {
    bool held = false;
    t_pathid volume = 0;
    t_fourcc type = 0;
    std::string name;
};

bool has_separator(const char *name) {
    return std::strpbrk(name, kSeparators) != nullptr;
}

void cut_to_last_component(char *name) {
    const char *last = name;
    for (const char *p = name; *p; ++p)
        if (std::strchr(kSeparators, *p)) last = p + 1;
    std::memmove(name, last, std::strlen(last) + 1);
}

bool in_list(const t_fourcc *types, short numtypes, t_fourcc type) {
    return typelist_contains(numtypes, const_cast<t_fourcc *>(types), type) != 0;
}

// The first entry registered for the suffix decides whether it stays part of the name.
bool suffix_kept(const char *suffix, t_fourcc type) {
    std::string probe = std::string("x") + suffix;
    std::vector<char> stripped(probe.begin(), probe.end());
    stripped.push_back(0);
    fileformat_stripsuffix_ex(1, stripped.data(), &type, 0);
    return probe == stripped.data();
}

using Suffixes = std::shared_ptr<const std::vector<std::string>>;

Suffixes suffixes_of(t_fourcc type) {
    t_symbol *suffixes[kMaxSuffixes];
    short count = kMaxSuffixes;
    fileformat_getsuffixes(type, suffixes, &count);
    auto result = std::make_shared<std::vector<std::string>>();
    for (short i = 0; i < count; ++i)
        if (suffixes[i] && !suffix_kept(suffixes[i]->s_name, type))
            result->push_back(suffixes[i]->s_name);
    return result;
}

// The suffixes a typed search tries per type, made again once the search state moved (the
// formats are part of it). Shared, so that a search that changes the formats keeps its own.
struct SuffixCache {
    std::uint64_t changes = 0;
    std::unordered_map<t_fourcc, Suffixes> bytype;
};

Suffixes typed_suffixes(t_fourcc type) {
    thread_local SuffixCache cache;
    std::uint64_t changes = g_changes.load();
    if (cache.changes != changes) {
        cache.bytype.clear();
        cache.changes = changes;
    }
    Suffixes &found = cache.bytype[type];
    if (!found) found = suffixes_of(type);
    return found;
}

bool wants_typed_search(const Query &q) {
    if (q.numtypes < 1 || !q.types) return false;
    std::vector<char> suffix(std::strlen(q.name) + 1);
    return fileformat_matchsuffix(q.name, suffix.data(), q.types, q.numtypes) == 0;
}

// Calls found(candidate) with name + each suffix of each wanted type, types first, until it
// accepts one, which then stays in the name buffer.
template <typename Found> bool each_suffixed(const Query &q, Found found) {
    std::string base(q.name);
    for (short i = 0; i < q.numtypes; ++i) {
        Suffixes suffixes = typed_suffixes(q.types[i]);
        for (const std::string &suffix : *suffixes) {
            std::string candidate = base + suffix;
            if (candidate.size() >= MAX_PATH_CHARS || !found(candidate.c_str())) continue;
            strncpy_zero(q.name, candidate.c_str(), MAX_PATH_CHARS);
            return true;
        }
    }
    return false;
}

// A folder the path cache knows to hold no such file is not asked.
bool list_byname(t_pathnode *list, const char *name, t_fourcc *types, short numtypes,
                 t_fourcc creator, t_pathid *path, t_fourcc *type) {
    void *cache = pathcache_get();
    for (t_pathnode *n = list; n; n = n->pn_next) {
        if (cache && pathcache_absent(cache, n->pn_id, name)) continue;
        t_fileinfo info{};
        if (path_extendedfileinfo(name, n->pn_id, &info, types, numtypes, 1) != 0) continue;
        if (!in_list(types, numtypes, info.type) || (creator && info.creator != creator)) continue;
        *path = n->pn_id;
        *type = info.type;
        return true;
    }
    return false;
}

bool list_typed(t_pathnode *list, const Query &q) {
    return each_suffixed(q, [&](const char *candidate) {
        return list_byname(list, candidate, nullptr, 0, 0, q.path, q.type);
    });
}

bool list_search(t_pathnode *list, const Query &q, bool typed) {
    if (list_byname(list, q.name, q.types, q.numtypes, 0, q.path, q.type)) return true;
    return typed && list_typed(list, q);
}

// A name with a separator that names an existing file of a wanted type.
bool full_name(const Query &q) {
    char work[MAX_PATH_CHARS];
    strncpy_zero(work, q.name, sizeof work);
    t_pathid folder = 0;
    if (path_resolvefile(work, 0, &folder) != 0) return false;
    strncpy_zero(q.name, work, MAX_PATH_CHARS);
    t_fourcc type = q.name[0] ? 0 : kTypeFolder;
    t_fileinfo info{};
    if (q.name[0] && path_extendedfileinfo(q.name, folder, &info, q.types, q.numtypes, 1) == 0)
        type = info.type;
    if (!in_list(q.types, q.numtypes, type)) return false;
    *q.path = folder;
    *q.type = type;
    return true;
}

// 1 found, 0 not found, -1 a low-priority entry (now the reserve, its values already out).
int collective_lookup(const Query &q, const char *name, Reserve &reserve) {
    short volume = 0;
    t_fourcc type = 0;
    char lowpriority = 0;
    char lookup[MAX_PATH_CHARS];
    strncpy_zero(lookup, name, sizeof lookup);
    if (xpcoll_locatefile(lookup, 0, &volume, &type, q.types, q.numtypes, &lowpriority) != 0)
        return 0;
    *q.path = volume;
    *q.type = type;
    if (!lowpriority) return 1;
    reserve = Reserve{true, volume, type, name};
    return -1;
}

bool typed_collectives(const Query &q, Reserve &reserve) {
    int hit = 0;
    each_suffixed(q, [&](const char *candidate) {
        hit = collective_lookup(q, candidate, reserve);
        return hit != 0;
    });
    return hit == 1;
}

bool disk_search(const Query &q, bool typed) {
    if (list_search(pathlist_default(), q, typed)) return true;
    void *cache = pathcache_get();
    if (cache && pathcache_lookup(cache, q.name, q.path, q.type, q.types, q.numtypes) == 0)
        return true;
    return path_slowbutcompletesearching() && list_search(pathlist_search(), q, typed);
}

bool reserve_answer(const Query &q, const Reserve &reserve) {
    if (!reserve.held) return false;
    *q.path = reserve.volume;
    *q.type = reserve.type;
    strncpy_zero(q.name, reserve.name.c_str(), MAX_PATH_CHARS);
    return true;
}

bool support_search(const Query &q, bool typed) {
    if (pathlist_support() && list_search(pathlist_support(), q, typed)) return true;
    error("%s: no such file in collective", q.name);
    return false;
}

bool locate(const Query &q, t_atom_long flags) {
    bool restricted = !path_searchformissingfiles() || (flags & LOCATEFILE_RESTRICTED);
    bool collectives = !(flags & LOCATEFILE_SKIP_COLLECTIVES);
    if (has_separator(q.name) && full_name(q)) return true;
    bool qualified = has_separator(q.name) && !path_nameisrelative(q.name, nullptr);
    if (qualified) cut_to_last_component(q.name);
    Reserve reserve;
    if (collectives && collective_lookup(q, q.name, reserve) == 1) return true;
    if (qualified) return false;
    bool typed = wants_typed_search(q);
    if (collectives && typed && typed_collectives(q, reserve)) return true;
    if (!restricted && disk_search(q, typed)) return true;
    if (reserve_answer(q, reserve)) return true;
    return restricted && support_search(q, typed);
}

// Names searched for and not found (with the types and flags of the search). They hold while
// nothing the search reads has changed: the lists, the cache, the collectives and the formats
// (their change count) and the watched folders (the watchers' last stamp, read before a search
// so that a change during it counts).
struct Misses {
    std::unordered_set<std::string> keys;
    std::uint64_t changes = 0;
    std::uint64_t stamp = 0;
};
constexpr size_t kMissesMax = 65536;
Misses g_misses; // main thread

std::string miss_key(const Query &q, t_atom_long flags) {
    std::string key(q.name);
    key.push_back(0);
    key.append(reinterpret_cast<const char *>(q.types), q.numtypes * sizeof *q.types);
    key.append(reinterpret_cast<const char *>(&flags), sizeof flags);
    return key;
}

// Forgets every miss when the search state moved since they were found; true when they hold.
bool misses_hold() {
    std::uint64_t changes = g_changes.load();
    if (g_misses.changes == changes && folderwatcher_quietsince(g_misses.stamp)) return true;
    g_misses.keys.clear();
    g_misses.changes = changes;
    g_misses.stamp = folderwatcher_laststamp();
    return false;
}

bool all_watched(t_pathnode *list) {
    void *cache = pathcache_get();
    for (t_pathnode *n = list; n; n = n->pn_next)
        if (!cache || !pathcache_watches(cache, n->pn_id)) return false;
    return true;
}

// Searches that can be remembered: not restricted, and of a name without a folder.
bool rememberable(const Query &q, t_atom_long flags) {
    return !(flags & LOCATEFILE_RESTRICTED) && path_searchformissingfiles() &&
           !has_separator(q.name);
}

// A miss is kept only when every folder the search asks directly is indexed by the path cache
// and watched, so that no file can appear there unseen. Asked before the search.
bool folders_watched() {
    return all_watched(pathlist_default()) &&
           (!path_slowbutcompletesearching() || all_watched(pathlist_search()));
}

void remember_miss(std::string &&key) {
    if (g_misses.keys.size() >= kMissesMax) g_misses.keys.clear();
    g_misses.keys.insert(std::move(key));
}

// The answers found while a load is open, so that the boxes of one load that name the same file
// search for it once. They go when the outermost load closes, and with any change of what the
// search reads.
struct LoadAnswer {
    bool found = false;
    std::string name;
    t_pathid path = 0;
    t_fourcc type = 0;
};
struct LoadAnswers {
    int depth = 0;
    std::uint64_t changes = 0;
    std::unordered_map<std::string, LoadAnswer> byquery;
};
LoadAnswers g_loadanswers; // main thread

// The answer kept for the key, or null; forgets them all when the search state moved.
const LoadAnswer *load_answer(const std::string &key) {
    if (g_loadanswers.depth == 0 || key.empty()) return nullptr;
    std::uint64_t changes = g_changes.load();
    if (g_loadanswers.changes != changes) {
        g_loadanswers.byquery.clear();
        g_loadanswers.changes = changes;
    }
    auto it = g_loadanswers.byquery.find(key);
    return it == g_loadanswers.byquery.end() ? nullptr : &it->second;
}

void keep_answer(std::string &&key, const Query &q, bool found) {
    if (g_loadanswers.depth == 0 || key.empty()) return;
    g_loadanswers.byquery[std::move(key)] = {found, q.name, *q.path, *q.type};
}

short give_answer(const LoadAnswer &a, const Query &q) {
    if (!a.found) return 1;
    strncpy_zero(q.name, a.name.c_str(), MAX_PATH_CHARS);
    *q.path = a.path;
    *q.type = a.type;
    return 0;
}

} // namespace

void locatefile_loadbegin() {
    VEK_ASSERT_MAIN_THREAD();
    ++g_loadanswers.depth;
}

void locatefile_loadend() {
    VEK_ASSERT_MAIN_THREAD();
    if (g_loadanswers.depth > 0 && --g_loadanswers.depth == 0) g_loadanswers.byquery.clear();
}

void locatefile_searchchanged() {
    g_changes.fetch_add(1);
}

short locatefile_extended_flags(char *name, t_pathid *path, t_fourcc *outtype, t_fourcc *typelist,
                                short numtypes, t_atom_long flags) {
    VEK_ASSERT_MAIN_THREAD();
    if (!name || std::strlen(name) >= MAX_PATH_CHARS) return 1;
    t_pathid pathout = 0;
    t_fourcc typeout = 0;
    char given[MAX_PATH_CHARS];
    strncpy_zero(given, name, sizeof given);
    Query q{name, typelist, typelist ? numtypes : short{0}, path ? path : &pathout,
            outtype ? outtype : &typeout};
    std::string key = rememberable(q, flags) ? miss_key(q, flags) : std::string();
    if (const LoadAnswer *kept = load_answer(key)) return give_answer(*kept, q);
    if (!key.empty() && misses_hold() && g_misses.keys.count(key)) return 1;
    bool keep = !key.empty() && folders_watched();
    if (locate(q, flags)) {
        keep_answer(std::move(key), q, true);
        return 0;
    }
    strncpy_zero(name, given, MAX_PATH_CHARS);
    keep_answer(std::string(key), q, false);
    if (keep) remember_miss(std::move(key));
    return 1;
}

short locatefile_extended(char *name, t_pathid *path, t_fourcc *outtype, t_fourcc *typelist,
                          short numtypes) {
    if (t_object *project = project_getcontextproject())
        return project_locatefile_extended(name, project, path, outtype, typelist, numtypes,
                                           nullptr) == 0
                   ? 0
                   : 1;
    return locatefile_extended_flags(name, path, outtype, typelist, numtypes, 0);
}

short locatefile(char *name, t_pathid *path, short *binary) {
    if (!name) return 1;
    t_pathid pathout = 0;
    t_fourcc type = 0;
    t_fourcc types[] = {kTypeOldBinary, kTypeText};
    Query q{name, nullptr, 0, path ? path : &pathout, &type};
    Reserve unused;
    bool found = collective_lookup(q, name, unused) != 0;
    if (!found && !path_searchformissingfiles()) {
        error("%s: can't find in collective", name);
        return 1;
    }
    found = found || list_byname(pathlist_default(), name, types, 2, 0, q.path, &type) ||
            list_byname(pathlist_search(), name, types, 2, 0, q.path, &type);
    if (found && binary) *binary = type == kTypeOldBinary ? 1 : 0;
    return found ? 0 : 1;
}

short locatefiletype(char *name, t_pathid *path, t_fourcc type, t_fourcc creator) {
    if (!name) return 1;
    t_pathid pathout = 0;
    t_fourcc typeout = 0;
    Query q{name, &type, type ? short{1} : short{0}, path ? path : &pathout, &typeout};
    Reserve reserve;
    if (collective_lookup(q, name, reserve) == 1) return 0;
    if (path_searchformissingfiles() &&
        (list_byname(pathlist_default(), name, q.types, q.numtypes, creator, q.path, q.type) ||
         list_byname(pathlist_search(), name, q.types, q.numtypes, creator, q.path, q.type)))
        return 0;
    if (!reserve.held) return 1;
    *q.path = reserve.volume;
    return 0;
}

short locatefilelist(char *name, t_pathid *path, t_fourcc *outtype, t_fourcc *typelist,
                     short numtypes) {
    if (!name || std::strlen(name) >= MAX_PATH_CHARS) return 1;
    t_pathid pathout = 0;
    t_fourcc typeout = 0;
    char given[MAX_PATH_CHARS];
    strncpy_zero(given, name, sizeof given);
    Query q{name, typelist, typelist ? numtypes : short{0}, path ? path : &pathout,
            outtype ? outtype : &typeout};
    bool typed = wants_typed_search(q);
    if (list_search(pathlist_default(), q, typed) || list_search(pathlist_search(), q, typed))
        return 0;
    strncpy_zero(name, given, MAX_PATH_CHARS);
    return 1;
}

short locatefile_tourl(const char *name, char *url) {
    if (!name || !url) return -1;
    url[0] = 0;
    std::string work(name);
    size_t cut = work.find('#');
    if (cut == std::string::npos) cut = work.find('?');
    std::string tail = cut == std::string::npos ? std::string() : work.substr(cut);
    if (cut != std::string::npos) work.resize(cut);
    char found[MAX_PATH_CHARS];
    char full[MAX_PATH_CHARS];
    strncpy_zero(found, work.c_str(), sizeof found);
    t_pathid path = 0;
    t_fourcc type = 0;
    if (locatefile_extended(found, &path, &type, nullptr, 0) != 0 ||
        path_topathname(path, found, full) != 0)
        return -1;
    std::string text = full[0] == '/' ? "file://" : "file:///";
    for (const char *p = full; *p; ++p)
        text += *p == ' ' ? std::string("%20") : std::string(1, *p);
    text += tail;
    if (text.size() >= MAX_PATH_CHARS) return -1;
    strncpy_zero(url, text.c_str(), MAX_PATH_CHARS);
    return 0;
}
