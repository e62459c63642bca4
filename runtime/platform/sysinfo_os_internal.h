// sysinfo_os_internal.h: declared in the host interface (runtime/host/platform_sysinfo_os.h), which
// the subsystems above the runtime use as well.
#pragma once

#include "runtime/host/platform_sysinfo_os.h"
