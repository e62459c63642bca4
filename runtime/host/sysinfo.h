// system information, for the host: the program's display name.
#pragma once

#include "vek_sysinfo.h"

// The program's display name ("" before sysinfo_acquire).
const char *sysinfo_appname();
