// patchertab_internal.h: the patcher-tab item, which stands for a patcher on the tab list of the
// patcher that shows it.
#pragma once

#include "vek_jpatcher.h"

// A tab item (class "patchertabimpl" in "nobox").
typedef struct patchertabimpl {
    t_object t_ob;
    t_atom_long t_value;   // the "showontab" value; 0: not shown
    t_jpatcher *t_host;    // the patcher on whose tab list it stands, or null
    t_jpatcher *t_patcher; // the patcher it stands for
    t_object *t_box;       // the box it listens to, or null
} t_patchertabimpl;
