// atombuf_internal.h: declared in the host interface (runtime/host/atombuf.h), which the subsystems
// above the runtime use as well.
#pragma once

#include "runtime/host/atombuf.h"
