// patcher_compare.h: test control of the patcher-tab comparison's stand-in. No patcher-tab
// item has a box yet, so the answer is that of a missing first box (1).
#pragma once

#include "patcher/patchertab.h"
#include "vek_types.h"

// Installs the answer used by patchertab_compare; null restores the stand-in's own.
void patchertab_compare_settest(t_atom_long (*answer)(void *first, void *second));
