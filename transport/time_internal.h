// time_internal.h: the records of time values and of the per-owner interface that holds them.
#pragma once

#include <map>

#include "transport/itm_internal.h"

// One per owner object (its extras' "time"): the owner's time values by attribute name and the
// transport they all use, referenced.
struct itm_interface {
    t_object f_ob;
    std::map<t_symbol *, t_time *> *f_values; // not owned
    t_itm *f_itm;
};

struct vektime {
    t_object t_ob;
    double t_ticks;
    double t_ms;
    double t_samples;
    double t_lookahead; // stored negated
    t_symbol *t_unit;
    t_symbol *t_name;
    t_atom_long t_flags;
    t_object *t_owner;
    t_clock *t_fixedclock; // fixed values (flag 0x10)
    t_itmclock *t_event;   // tempo-relative values (flag 0x10)
    method t_callback;     // callback(owner, defer)
    t_symbol *t_eventlist;
    t_symbol *t_listen;   // the owner's attribute mirroring the value in ms, or null
    double t_nextallowed; // limiter: ms for fixed values, ticks otherwise
    t_time *t_quantize;   // limiter: the quantize value last used
    char t_defer;
    char t_attached;
    char t_pending;
    t_atom_long t_bars;
    t_atom_long t_beats;
    t_atom_long t_units;
    t_symbol *t_setclockname;
    itm_interface *t_interface;
};

// The owner's interface, made (with its transport referenced) when make is set; or null.
itm_interface *time_interface(t_object *owner, bool make);
// Sets the value from atoms, posting an error and changing nothing when they are no time.
t_errcode time_parse(t_time *x, t_atom_long argc, t_atom *argv);
// Updates the owner's listen attribute from the value.
void time_updatelisten(t_time *x);
// Switches the transport of every time value of the owner (the "transport" attribute).
void time_settransport(t_object *owner, t_symbol *name);
