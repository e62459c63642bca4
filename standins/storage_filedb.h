// storage_filedb.h: what the file database's stand-ins record for tests. Without a database
// engine nothing is recorded in a database.
#pragma once

#include "storage/filedb/filedb.h"
#include "vek_types.h"

// The show-suffix flag last registered for the role, or -1 when none was.
t_atom_long filedb_rolerecord(const char *rolename);
