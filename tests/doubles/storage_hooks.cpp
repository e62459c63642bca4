// storage hooks double: the stand-ins of standins/storage_notices.cpp with folder notifications
// and preference strings recorded for tests.
#include "tests/doubles/storage_hooks.h"
#include "storage/filedb/filedb.h"
#include "storage/paths/pathprefs.h"

#include <mutex>

namespace {

std::mutex g_lock;
StorageHooksRecord g_record;

void record_id(std::vector<t_pathid> StorageHooksRecord::*list, t_pathid id) {
    std::lock_guard<std::mutex> guard(g_lock);
    (g_record.*list).push_back(id);
}

} // namespace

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
