// dirwatch_internal.h: declared in the host interface (runtime/host/platform_dirwatch.h), which the
// subsystems above the runtime use as well.
#pragma once

#include "runtime/host/platform_dirwatch.h"
