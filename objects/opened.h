// opened.h: the objects waiting for opened files.
#pragma once

#include "vek_types.h"

// Offers a file that no loader took to the objects waiting for opened files.
void opened_notify(const char *name, short path, t_atom_long type);
