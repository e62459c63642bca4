// storage_hooks.h: what the stand-ins of collectives, the path cache, projects, the file
// database's folder notices, the search-path slots and remote path synchronisation record for
// tests. No collective is open unless a test adds entries, and there is no path cache and no
// project.
#pragma once

#include <string>
#include <vector>

#include "storage/collectives/xpcoll.h"
#include "storage/filedb/filedb.h"
#include "storage/paths/pathcache.h"
#include "storage/paths/pathprefs.h"
#include "storage/paths/remotepathsync.h"
#include "storage/projects/project.h"

// Adds an entry to a collective the stand-in keeps open under the volume id 10.
void xpcoll_standin_addentry(const char *name, t_fourcc type, char lowpriority);
// Closes that collective.
void xpcoll_standin_clear();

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
