// systhread_internal.h: the thread layer's start-up step and the timer-thread mark.
#pragma once

// Start-up step "systhread_init": records the main thread and makes the timer-thread mark.
// Runs once; later calls do nothing.
void systhread_init();
// True once systhread_init has recorded the main thread.
bool systhread_mainknown();
// Sets the calling thread's timer-thread mark (the scheduler's poll stores the thread's stack
// limit, never null); null clears it.
void systhread_settimermark(void *value);
// The calling thread's timer-thread mark, or null.
void *systhread_gettimermark();
