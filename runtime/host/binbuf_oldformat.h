// old binary patcher format, for the host: recognising and loading a binary file.
#pragma once

#include "vek_binbuf.h"

// Sets *isbinary when the file's fourth byte is not 1; 0, or 1 with the error posted.
t_atom_long bf_isbinaryfile(t_pathid path, const char *name, t_atom_long *isbinary);
// Reads a whole binary file and evaluates it with argv (argc + 1 atoms, element 0 being $0); a
// table gives null. The last result, or null.
void *bf_loadfile(t_pathid path, const char *name, t_atom_long argc, t_atom *argv);
