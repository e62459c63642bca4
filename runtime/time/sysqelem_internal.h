// system queue elements: main-thread work run at most once per refresh interval (redraws,
// console updates), made with object_new("nobox", "sysqelem", owner, fn, data, data2).
#pragma once

#include "vek_types.h"

// An object of class "sysqelem" (namespace "nobox"); "set" and "unset" take no arguments.
struct t_sysqelem {
    t_object s_ob;
    void *s_data; // the third and fourth creation arguments, not used by the service
    void *s_data2;
    method s_fn;         // called as s_fn(s_owner, element)
    void *s_owner;       // the first creation argument
    short s_set;         // 1 while the element is in the pending list
    t_atom_ulong s_pass; // the service pass it was set during: later passes run it
};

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
