// idle.h: the main loop's idle pass and the stop key it watches.
#pragma once

#include "vek_types.h"

VEK_BEGIN_C
// One idle pass of the main loop (main thread; exported): the main queue, the system queue, the
// memory pools' reserve, the auxiliary scheduler, then the main scheduler's poll at the timer's
// time unless overdrive is on.
VEK_EXPORT void telk_idle(void);
VEK_END_C
// 1 while the Ctrl key and the period key are both held.
t_atom_long CtrlPeriodKeyDown();
// The message debugger's pause that began at pausetime (ms on systimer_rawms) is a timed one:
// the first idle pass more than 2000 ms later, while the debugger still holds execution, ends
// its nested loop. Main thread.
void idle_timedpause(double pausetime);
