// storage hooks double: the file database's folder notices, recorded for tests through its
// observer.
#include "tests/doubles/storage_hooks.h"
#include "storage/filedb/filedb_internal.h"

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

StorageHooksRecord storagehooks_record() {
    std::lock_guard<std::mutex> guard(g_lock);
    return g_record;
}

void storagehooks_clear() {
    std::lock_guard<std::mutex> guard(g_lock);
    g_record = StorageHooksRecord{};
}
