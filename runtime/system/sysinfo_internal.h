// sysinfo_internal.h: the system-information family's start-up step and the program names it
// keeps.
#pragma once

#include "runtime/host/sysinfo.h"
#include "runtime/runtime_init.h"
#include "vek_sysinfo.h"

// The program's file name without its folder ("" before sysinfo_acquire).
const char *sysinfo_appfilename();
