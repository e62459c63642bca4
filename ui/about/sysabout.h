// sysabout.h: what tests read of the About window.
#pragma once

#include <string>

#include "vek_types.h"

// The patcher of the About window, or null when none is open.
t_object *sysabout_patcher();
// "Version <major>.<minor>.<revision> (<build>)" from the program's version word (major, minor
// and revision in 4 bits each); empty when the program has no version.
std::string sysabout_versiontext();
// Frees the About object and its patcher (the runtime's shutdown, and tests).
void sysabout_free();
