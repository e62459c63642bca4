// projectview_internal.h: what the project view's files share: the demonstration model's class
// set-up (the row flag bits are the project's, storage/projects/project.h).
#pragma once

#include "storage/projects/project.h"

// Registers "pv_fakedata" (namespace "nobox"), made with the box it serves.
void pv_fakedata_initclass();
