// wakeup_internal.h: the bells the event timer and the scheduler timer rest on when nothing is
// due, and the calls that ring them as work arrives.
#pragma once

#include "runtime/host/wakeup.h"
#include "runtime/platform/timer_internal.h"

// The scheduler timer's bell: rung when its poll (with overdrive on) or its period may be due.
platform_timer::Bell &wakeup_schedbell();
