// debugcheck_internal.h: declared in the host interface (runtime/host/debugcheck.h), which the
// subsystems above the runtime use as well.
#pragma once

#include "runtime/host/debugcheck.h"
