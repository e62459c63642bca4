// opened.h: the objects waiting for opened files.
#pragma once

#include "vek_types.h"

// Offers a file that no loader took to the objects waiting for opened files.
void opened_notify(const char *name, short path, t_atom_long type);
// The report of every "opened" object whose type filter is the type or "----", newest first:
// each stores the file's symbols, loads its handler patcher and sets its queue element, which
// sends them. 1 when an object reported, else 0.
t_atom_long opened_notifyall(const char *name, short path, t_atom_long type);
