// system queue elements, for the host: the class, the idle pass's service and the settings.
#pragma once

#include "vek_types.h"

// Registers the class and makes the pending list with its lock; once (the scheduler's
// start-up calls it; object_new of the class needs it first).
void sysqelem_initclass();
// The idle pass's step (main thread): when more than the refresh interval has passed since the
// last service, runs at most the throttle of pending elements, oldest first.
void sysqelem_service();
// When the next service runs a pending element (ms of systimer_now), infinity when none is
// pending.
double sysqelem_nextdue();
// The settings: the refresh interval in ms (33.333333 at start) and the elements per service
// (1000 at start).
double sysqelem_getinterval();
void sysqelem_setinterval(double ms);
t_atom_long sysqelem_getthrottle();
void sysqelem_setthrottle(t_atom_long n);
