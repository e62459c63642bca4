// filedb.h: what the path system and the file kinds tell the file database.
#pragma once

#include "vek_types.h"

// The id of the type row of (four characters, suffix, description); 0: no database.
t_atom_long db_typeid(const char *fcc, const char *suffix, const char *description);
// Records a role (a file kind) with its show-suffix flag.
void db_registerrole(const char *rolename, char show_suffix);
// A search folder was added or changed, or was removed.
void db_folderchanged(short path);
void db_folderremoved(short path);
