// system queue elements: main-thread work run at most once per refresh interval (redraws,
// console updates), made with object_new("nobox", "sysqelem", owner, fn, data, data2).
#pragma once

#include "runtime/host/sysqelem.h"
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

// One service at the clock reading now (ms): sysqelem_service() with the timer's reading. Tests
// pass fixed readings so that no real time runs on between two services.
void sysqelem_serviceat(double now);
