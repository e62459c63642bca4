// pathprefs.h: the search-path slots kept as preference strings.
#pragma once

#include "vek_path.h"

// Stores a preference string; type 1 gives the slot number, 0 and 3 give 0, others 1.
t_atom_long path_setprefstring(t_atom_long type, t_atom_long slot, t_symbol *path,
                               t_atom_long flags, t_symbol *name, t_atom_long ignored);
