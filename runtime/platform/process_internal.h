// process_internal.h: declared in the host interface (runtime/host/platform_process.h), which the
// subsystems above the runtime use as well.
#pragma once

#include "runtime/host/platform_process.h"
