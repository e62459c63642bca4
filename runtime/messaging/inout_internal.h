// inlets and outlets, internal: their classes, the connection records, the patch-cord removal
// both deletions ask for, the walk of a connection list that survives records freed during a
// send, and the error listener's lookup.
#pragma once

#include <cstdint>

#include "runtime/host/inout.h"
#include "vek_critical.h"
#include "vek_inout.h"

// The classes, made and registered in "nobox" on first use; null when they cannot be made.
t_class *inlet_initclass();
t_class *outlet_initclass();
// The inlet's own messages, which the default list handling spreads atoms through.
void inlet_int(t_inlet *x, t_atom_long n);
void inlet_float(t_inlet *x, double f);
// Asks the owner's patcher (extras "#P", its box "#B") to free the patch cords connected to
// the inlet or outlet io.
void inlet_freepatchcords(t_object *owner, void *io);

// A new connection record (class "dll") linked in front of next: prev 0, flags 0; null without
// memory. Freeing it (object_free) joins its neighbours; the owner of the list fixes its head
// first.
t_dll *dll_new(t_dll *next);
// The kinds of an outlet's send shortcut (o_lonekind).
constexpr char kLoneNone = 0;
constexpr char kLoneInt = 1;
constexpr char kLoneFloat = 2;
// An outlet as the runtime makes it: the record plugs see, then the rest of its send shortcut,
// cleared with o_lone: the entry of the lone receiver's method table the last message through the
// shortcut reached when its method takes the whole list, with the dispatch stamp it was found
// under (class_internal.h), in one word (0 for none); the entry answers again for its selector
// while the stamps agree.
struct t_outletrecord {
    t_outlet outlet;
    uintptr_t lonekept;
};
inline t_outletrecord *outlet_record(t_outlet *x) {
    return reinterpret_cast<t_outletrecord *>(x);
}
// Recomputes the outlet's send shortcut from its connections and type.
void outlet_lonerefresh(t_outlet *x);

// Holds the global critical region for its scope: what a thread's outermost send holds until
// it returns, and all that reading a connection list off a send needs.
class GlobalRegion {
  public:
    GlobalRegion() { critical_enter(nullptr); }
    ~GlobalRegion() { critical_exit(nullptr); }
    GlobalRegion(const GlobalRegion &) = delete;
    GlobalRegion &operator=(const GlobalRegion &) = delete;
};

// A walk along a connection list that takes the next record before the current receiver runs;
// records freed meanwhile on this thread are stepped over.
struct t_dllwalk {
    t_dll *next;
    t_dllwalk *outer;
};
// Called by the record's free: every walk of this thread about to visit record moves past it.
void outlet_walkforget(const t_dll *record);

// The listener that keeps the patcher's outlets disabled until its error is dismissed, or null.
t_object *outlet_errorlistener_find(t_object *patcher);

// The debugger's bit of the send path's flag word (the message-stack monitor's switch).
void outlet_setdebugging(bool on);
bool outlet_debugging();
