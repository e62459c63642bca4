// sysinfo_internal.h: the system-information family's start-up step and the program names it
// keeps.
#pragma once

#include "vek_sysinfo.h"

// Start-up step: stores the program's file name without its folder and its display name.
void sysinfo_acquire();
// The program's file name without its folder ("" before sysinfo_acquire).
const char *sysinfo_appfilename();
// The program's display name ("" before sysinfo_acquire).
const char *sysinfo_appname();
