// loader_internal.h: plug-in object files: the modules loaded so far, the start-up folders'
// plug-ins, and the properties a plug-in file carries.
#pragma once

#include <cstddef>

#include "storage/loader/loader.h"
#include "vek_loading.h"
#include "vek_path.h"
#include "vek_types.h"

// Plug-in modules currently loaded.
t_atom_long loader_modulecount();

// The value symbol of a property of a plug-in file, or null. A file's properties are read once,
// from its "KVOOBJECTPROPERTIES" section, without loading the file.
t_symbol *objectproperties_lookup(t_symbol *filename, t_symbol *key);
// Stores every entry of the JSON dictionary text (up to its first NUL) whose value is a
// symbol in table; nothing for other text.
void objectproperties_parse(const char *data, size_t size, struct hashtab *table);
// Property tables read from files since the start of the process.
t_atom_long objectproperties_readcount();

// Loads every plug-in file of one folder, in name order; the number that loaded.
t_atom_long startup_loadfolder(t_pathid folder);
