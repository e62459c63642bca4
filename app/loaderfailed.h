// loaderfailed.h: the plug-in files that failed to load, kept by full path name until the
// next low-priority queue pass (which calls loader_clearfailed), so that a failing file is not
// tried again in the meantime.
#pragma once

#include "vek_types.h"

void loader_markfailed(short path, const char *name);
// 1 when the file failed since the last pass, else 0 (also when its name cannot be made).
t_atom_long loader_hasfailed(const char *name, short path);
void loader_clearfailed();
