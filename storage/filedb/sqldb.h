// sqldb.h: databases of their own for other subsystems, through the "sqlite" engine object, and
// the reading of its result objects.
#pragma once

#include "vek_post.h"
#include "vek_types.h"

// Frees *db when it holds an object and makes a new engine with "@db" name; 0, or -1 when no
// engine could be made (*db is then null).
t_errcode sqldb_open(t_object **db, t_symbol *name);
// Formats a statement into 4096 bytes and runs it on db ("execstring" with the result address);
// 0, -1 or the engine's code. A null db gives 0. The caller frees *result.
t_errcode sqldb_query(t_object *db, t_object **result, const char *format, ...) VEK_PRINTF(3, 4);
// The number of records of a result object (0 for null).
t_atom_long sqlresult_numrecords(t_object *result);
// One value (owned by the result), or null.
const char *sqlresult_value(t_object *result, t_atom_long record, t_atom_long column);
// Record 0, column 0 as a decimal long; 0 when there is none.
t_atom_long sqlresult_long(t_object *result);
