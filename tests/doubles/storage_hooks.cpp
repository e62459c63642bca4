// storage hooks double: the stand-ins of standins/storage_notices.cpp with an optional test
// collective, folder notifications, preference strings and the collectives and projects
// opened recorded for tests.
#include "tests/doubles/storage_hooks.h"
#include "storage/collectives/xpcoll.h"
#include "storage/filedb/filedb.h"
#include "storage/paths/pathprefs.h"
#include "storage/projects/project.h"

#include <mutex>

namespace {

// Volume id of the stand-in's collective: collective ids count up from 10.
constexpr short kStandinVolume = 10;

struct CollectiveEntry {
    std::string name;
    t_fourcc type;
    char lowpriority;
};

std::mutex g_lock;
std::vector<CollectiveEntry> g_entries;
StorageHooksRecord g_record;

bool type_wanted(t_fourcc type, const t_fourcc *types, short ntypes) {
    if (ntypes < 1 || !types) return true;
    for (short i = 0; i < ntypes; ++i)
        if (types[i] == type) return true;
    return false;
}

void record_id(std::vector<t_pathid> StorageHooksRecord::*list, t_pathid id) {
    std::lock_guard<std::mutex> guard(g_lock);
    (g_record.*list).push_back(id);
}

} // namespace

t_errcode xpcoll_locatefile(char *name, short vol, short *outvol, t_fourcc *outtype,
                            t_fourcc *types, short ntypes, char *lowpriority) {
    if (!name || (vol != 0 && vol != kStandinVolume)) return VEK_ERR_GENERIC;
    std::lock_guard<std::mutex> guard(g_lock);
    for (const CollectiveEntry &e : g_entries) {
        if (e.name != name || !type_wanted(e.type, types, ntypes)) continue;
        if (outvol) *outvol = kStandinVolume;
        if (outtype) *outtype = e.type;
        if (lowpriority) *lowpriority = e.lowpriority;
        return VEK_ERR_NONE;
    }
    return VEK_ERR_GENERIC;
}

void xpcoll_standin_addentry(const char *name, t_fourcc type, char lowpriority) {
    std::lock_guard<std::mutex> guard(g_lock);
    g_entries.push_back({name ? name : "", type, lowpriority});
}

void xpcoll_standin_clear() {
    std::lock_guard<std::mutex> guard(g_lock);
    g_entries.clear();
}

void db_folderchanged(short path) {
    record_id(&StorageHooksRecord::dbchanged, path);
}

void db_folderremoved(short path) {
    record_id(&StorageHooksRecord::dbremoved, path);
}

t_atom_long path_setprefstring(t_atom_long type, t_atom_long slot, t_symbol *path,
                               t_atom_long flags, t_symbol *, t_atom_long) {
    std::lock_guard<std::mutex> guard(g_lock);
    g_record.prefstrings.push_back(std::to_string(type) + " " + std::to_string(slot) + " " +
                                   (path ? path->s_name : "") + " " + std::to_string(flags));
    if (type == 1) return slot;
    return type == 0 || type == 3 ? 0 : 1;
}

StorageHooksRecord storagehooks_record() {
    std::lock_guard<std::mutex> guard(g_lock);
    return g_record;
}

void storagehooks_clear() {
    std::lock_guard<std::mutex> guard(g_lock);
    g_record = StorageHooksRecord{};
}

t_atom_long xpcoll_loadexternal(char *, t_symbol *, short) {
    return VEK_ERR_GENERIC;
}

namespace {

std::vector<std::string> g_opened;

void opened_record(const char *what, const char *name) {
    std::lock_guard<std::mutex> guard(g_lock);
    g_opened.push_back(std::string(what) + " " + (name ? name : ""));
}

} // namespace

t_errcode xpcoll_open(char *name, short, t_fourcc, t_atom_long, short, t_atom *) {
    opened_record("collective", name);
    return VEK_ERR_GENERIC;
}

t_object *project_open(char *name, short) {
    opened_record("project", name);
    return nullptr;
}

t_object *project_openarchive(char *name, short) {
    opened_record("archive", name);
    return nullptr;
}

std::vector<std::string> storagehooks_opened() {
    std::lock_guard<std::mutex> guard(g_lock);
    return g_opened;
}
