// loader.h: loading of plug-in object files.
#pragma once

#include "vek_types.h"

// Loads the plug-in file (name inside the folder or collective that path names) and runs its
// main, which registers its classes; classname is the class wanted, used in messages. 0, or
// -1 after the failure was posted (a file that failed before the next low-priority pass is
// not tried again and posts nothing).
t_atom_long loader_loadexternal(char *filename, short path, t_symbol *classname);
