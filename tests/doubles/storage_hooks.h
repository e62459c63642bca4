// storage_hooks.h: what the storage hooks double (tests/doubles/) records: an optional test
// collective, the file database's folder notices, the search-path slots, and the collectives
// and projects opened.
#pragma once

#include <string>
#include <vector>

#include "storage/collectives/xpcoll.h"
#include "storage/filedb/filedb.h"
#include "storage/paths/pathprefs.h"
#include "storage/projects/project.h"

// Adds an entry to a collective the stand-in keeps open under the volume id 10.
void xpcoll_standin_addentry(const char *name, t_fourcc type, char lowpriority);
// Closes that collective.
void xpcoll_standin_clear();

// What the recording stand-ins have received.
struct StorageHooksRecord {
    std::vector<t_pathid> dbchanged;
    std::vector<t_pathid> dbremoved;
    std::vector<std::string> prefstrings; // "type slot path flags"
};
StorageHooksRecord storagehooks_record();
void storagehooks_clear();

// The collectives and projects opened so far, as "collective name", "project name" or
// "archive name".
std::vector<std::string> storagehooks_opened();
