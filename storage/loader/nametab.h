// nametab.h: the name table, which maps class names to the files that hold them.
#pragma once

#include "vek_types.h"

// Copies the file name of the class into buf (at most 511 characters); 0 when the table has
// no entry (buf then holds the class name).
short nametab_filename(char *buf, t_symbol *classname);
// The class name the file stands for; 0 when the table has no entry (the file's base name).
short nametab_resolvename(char *filename, t_symbol **classname);
