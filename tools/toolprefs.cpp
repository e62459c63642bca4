// tool window preferences: the shared shapes of their getters and setters.
#include "tools/toolprefs.h"

#include <algorithm>
#include <cmath>

#include "vek_atom.h"

// Makes room for preference getters and takes rectangles from setters; toolprefs_getfloats fills
// the array toolprefs_room obtains, and each failure comes back as the same generic error.
t_errcode toolprefs_room(t_atom_long *ac, t_atom **av, t_atom_long n) {
    char alloc = 0;
    if (!ac || !av || atom_alloc_array(n, ac, av, &alloc) != 0) return VEK_ERR_GENERIC;
    *ac = n;
    return VEK_ERR_NONE;
}

t_errcode toolprefs_getfloats(t_atom_long *ac, t_atom **av, const double *values, t_atom_long n) {
    if (toolprefs_room(ac, av, n) != VEK_ERR_NONE) return VEK_ERR_GENERIC;
    for (t_atom_long i = 0; i < n; ++i)
        atom_setfloat(*av + i, values[i]);
    return VEK_ERR_NONE;
}

t_errcode toolprefs_setrect(double rect[4], double minside, t_atom_long ac, t_atom *av) {
    if (ac < 4 || !av) return VEK_ERR_GENERIC;
    // All four numbers are checked before the first write, so a bad fourth cannot leave the
    // rectangle half changed.
    for (int i = 0; i < 4; ++i)
        if (!std::isfinite(atom_getfloat(av + i))) return VEK_ERR_GENERIC;
    for (int i = 0; i < 4; ++i)
        rect[i] = atom_getfloat(av + i);
    // With minside 50, a size of 30 by 200 becomes 50 by 200.
    rect[2] = std::max(rect[2], minside);
    rect[3] = std::max(rect[3], minside);
    return VEK_ERR_NONE;
}
