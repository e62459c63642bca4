// handover_internal.h: declared in the host interface (runtime/host/platform_handover.h), which the
// subsystems above the runtime use as well.
#pragma once

#include "runtime/host/platform_handover.h"
