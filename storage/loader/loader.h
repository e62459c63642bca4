// loader.h: loading of plug-in object files.
#pragma once

#include "vek_types.h"

// Loads the plug-in object file from the folder so that it registers the class; 0, or -1
// when nothing was loaded.
t_atom_long loader_loadexternal(char *filename, short path, t_symbol *classname);
