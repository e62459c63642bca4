// storage_hooks.h: what the storage hooks double (tests/doubles/) records: the file database's
// folder notices, the search-path slots and remote path synchronisation.
#pragma once

#include <string>
#include <vector>

#include "storage/filedb/filedb.h"
#include "storage/paths/pathprefs.h"
#include "storage/paths/remotepathsync.h"

// What the recording stand-ins have received.
struct StorageHooksRecord {
    std::vector<t_pathid> dbchanged;
    std::vector<t_pathid> dbremoved;
    std::vector<t_pathid> remoteadded;
    std::vector<t_pathid> remoteremoved;
    std::vector<std::string> prefstrings; // "type slot path flags"
};
StorageHooksRecord storagehooks_record();
void storagehooks_clear();
