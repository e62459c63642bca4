// app_sched.h: stand-ins for the application core's scheduler services (the idle pass, the stop
// key and the "disableschedstop" preference).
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
