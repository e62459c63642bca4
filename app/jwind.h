// jwind.h: what storage asks of the open windows.
#pragma once

#include "vek_types.h"

// The patcher of the first open window loaded from that file and path, or null.
t_object *jwind_findbyfilename(const char *name, short path);
