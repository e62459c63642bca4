// windowlevel_internal.h: declared in the host interface (runtime/host/platform_windowlevel.h),
// which the windows use.
#pragma once

#include "runtime/host/platform_windowlevel.h"
