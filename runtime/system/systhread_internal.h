// systhread_internal.h: the thread layer's start-up step and the timer-thread mark.
#pragma once

#include "runtime/runtime_init.h"

// Sets the calling thread's timer-thread mark (the scheduler's poll stores the thread's stack
// limit, never null); null clears it.
void systhread_settimermark(void *value);
// The calling thread's timer-thread mark, or null.
void *systhread_gettimermark();
