// app_sched.h: stand-ins for the application core's scheduler services (the idle pass, the stop
// key and the "disableschedstop" preference) and for the plug-in helpers' event counter, not
// built yet.
#pragma once

#include "vek_types.h"

// One idle pass of the main loop (main thread): the main queue, the system queue, the memory
// pools' reserve, the auxiliary scheduler, then the main scheduler's poll at the timer's time
// unless overdrive is on.
void telk_idle();

// 1 while the Ctrl key and the period key are both held; here what a test set.
t_atom_long CtrlPeriodKeyDown();
void app_setctrlperiodkey(bool down);
// The "disableschedstop" preference: the stop key does nothing while it is set.
bool app_disableschedstop();
void app_setdisableschedstop(bool on);

// Counts an event: the main thread's counter from 0, other threads' from 100,000.
void evnum_incr();
// The counter of the calling thread's kind.
t_atom_long evnum_get();
