// storage_hooks.h: what the storage hooks double (tests/doubles/) records: the file database's
// folder notices and the search-path slots.
#pragma once

#include <string>
#include <vector>

#include "storage/filedb/filedb_internal.h"
#include "storage/paths/pathprefs.h"

// What the recording stand-ins have received.
struct StorageHooksRecord {
    std::vector<t_pathid> dbchanged;
    std::vector<t_pathid> dbremoved;
    std::vector<std::string> prefstrings; // "type slot path flags"
};
StorageHooksRecord storagehooks_record();
void storagehooks_clear();
