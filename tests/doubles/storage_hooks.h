// storage_hooks.h: what the storage hooks double (tests/doubles/) records: the file database's
// folder notices.
#pragma once

#include <string>
#include <vector>

#include "storage/filedb/filedb_internal.h"

// What the recording stand-ins have received.
struct StorageHooksRecord {
    std::vector<t_pathid> dbchanged;
    std::vector<t_pathid> dbremoved;
};
StorageHooksRecord storagehooks_record();
void storagehooks_clear();
