// old-style classes, for the host: the class-building context that plug-in loading opens and
// closes.
#pragma once

#include "vek_oldstyle.h"

// Opens a definition: a new building record on top of the stack. entry names the class in its
// first field (the loader's record) or is a constructor entry; path is the plug-in file's path
// id (0 for built-in definitions) and filename its name, or null.
void setup_begin(t_messlist *entry, short path, t_symbol *filename, void *arg);
// Completes the definition on top (ident null: the place given to setup) and pops it; 0.
t_errcode setup_end(t_oldclass *ident, t_atom_long flag);
// Adds the file name without its plug-in suffix as an alias of the class being defined when
// it differs from the class name.
void class_aliasfilename(const char *filename, const char *classname);
