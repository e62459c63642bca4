// spinlock_internal.h: declared in the host interface (runtime/host/spinlock.h), which the
// subsystems above the runtime use as well.
#pragma once

#include "runtime/host/spinlock.h"
