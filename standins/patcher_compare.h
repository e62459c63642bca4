// patcher_compare.h: stand-in for the patcher document model's patcher-tab comparison.
#pragma once

#include "vek_types.h"

// 1 when the box of second lies after the box of first. No patcher-tab item has a box yet, so
// the answer is that of a missing first box (1), unless a test has installed its own answer.
t_atom_long patchertab_compare(void *first, void *second);
// Installs the answer used by patchertab_compare; null restores the stand-in's own.
void patchertab_compare_settest(t_atom_long (*answer)(void *first, void *second));
