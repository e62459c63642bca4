// storage stand-ins for the search-path slots. The tests link a recording double of every
// function here (tests/doubles/storage_hooks.cpp), so a function added here is added there too.
#include "storage/paths/pathprefs.h"

t_atom_long path_setprefstring(t_atom_long type, t_atom_long slot, t_symbol *, t_atom_long,
                               t_symbol *, t_atom_long) {
    if (type == 1) return slot;
    return type == 0 || type == 3 ? 0 : 1;
}
