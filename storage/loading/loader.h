// loader.h: plug-in object files: loading one so that it registers its classes, unloading all
// at shutdown, and the properties a plug-in file carries.
#pragma once

#include <cstddef>

#include "vek_loading.h"
#include "vek_path.h"
#include "vek_types.h"

// Loads the plug-in file (name inside the folder or collective that path names) and runs its
// main, which registers its classes; classname is the class wanted, used in messages. 0, or
// -1 after the failure was posted (a file that failed before the next low-priority pass is
// not tried again and posts nothing).
t_atom_long loader_loadexternal(char *filename, short path, t_symbol *classname);
// Unloads every plug-in module loaded so far (shutdown).
void loader_freelibraries();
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

// Start-up step: loads every plug-in file of the start-up folders "extensions" and then
// "init" in the application folder.
void startup_load();
// Loads every plug-in file of one folder, in name order; the number that loaded.
t_atom_long startup_loadfolder(t_pathid folder);
