// narrow_internal.h: declared in the host interface (runtime/host/narrow.h), which the subsystems
// above the runtime use as well.
#pragma once

#include "runtime/host/narrow.h"
