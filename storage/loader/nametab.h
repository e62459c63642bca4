// nametab.h: the name table, which maps class names to the files that hold them (the lookup
// by class name, nametab_filename, is part of the plug-in interface).
#pragma once

#include "vek_loading.h"
#include "vek_types.h"

// The first class recorded for the file and 1, or the file's base name and 0.
short nametab_resolvename(char *filename, t_symbol **classname);
// For every entry recorded for the file name: unless a box class of the entry's name exists,
// registers it as an alias of the class being defined.
void nametab_aliasfile(t_symbol *filename);
