// storage_filedb.h: stand-ins for the file database's registration of file types and roles.
// Without a database engine these record nothing in a database; a test can read what arrived.
#pragma once

#include "vek_types.h"

// The id of the type row of (four characters, suffix, description); 0: no database.
t_atom_long db_typeid(const char *fcc, const char *suffix, const char *description);
// Records a role (a file kind) with its show-suffix flag.
void db_registerrole(const char *rolename, char show_suffix);

// The show-suffix flag last registered for the role, or -1 when none was.
t_atom_long filedb_rolerecord(const char *rolename);
