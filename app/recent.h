// recent.h: the recent-files list.
#pragma once

#include "vek_types.h"

// Adds a file to the recent-files list.
void recent_add(const char *name, short path, t_atom_long type, t_atom_long flags);
