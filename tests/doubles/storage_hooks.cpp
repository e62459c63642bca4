// storage hooks double: the stand-ins of standins/storage_notices.cpp with the file database's
// folder notices (through its observer) and preference strings recorded for tests.
#include "tests/doubles/storage_hooks.h"
#include "storage/filedb/filedb_internal.h"
#include "storage/paths/pathprefs.h"

#include <mutex>

namespace {

std::mutex g_lock;
StorageHooksRecord g_record;

void record_id(std::vector<t_pathid> StorageHooksRecord::*list, t_pathid id) {
    std::lock_guard<std::mutex> guard(g_lock);
    (g_record.*list).push_back(id);
}

// The file database's folder notices reach the record through its observer.
void record_notice(t_pathid folder, bool removed) {
    record_id(removed ? &StorageHooksRecord::dbremoved : &StorageHooksRecord::dbchanged, folder);
}

const bool g_observing = (db_setnoticeobserver(record_notice), true);

} // namespace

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
