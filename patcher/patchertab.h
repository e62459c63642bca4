// patchertab.h: the patcher-tab comparison that orders lists by box position.
#pragma once

#include "vek_types.h"

// 1 when the box of second lies after the box of first (also when first has no box).
t_atom_long patchertab_compare(void *first, void *second);
