// through.h: named buses ("through"): one root bus bound to each name and one peer per scheduler
// whose receivers hear the name; senders dispatch to each, at once or through a scheduler's clock.
#pragma once

#include "vek_scheduler.h"
#include "vek_types.h"

struct outlet;
struct linklist;
struct ThroughQueued;

// A bus (class "through", "nobox"); its header's one outlet carries what it dispatches.
struct t_through {
    t_object ob;
    t_symbol *name;       // the root bus is bound to it; a peer is not
    t_atom_long refcount; // changed only atomically
    t_atom *value;        // the shared value of the value objects, owned; null when empty
    t_atom_long valuecount;
    t_scheduler *key;       // the scheduler a peer serves; null for the root bus
    struct linklist *peers; // the root bus's peers (not owned by the list); null until one
    struct linklist *queue; // messages waiting for the clock (ThroughQueued)
    t_clock *clock;         // drains the queue on the bus's scheduler
    struct outlet *out;
};

// What a sender dispatches: filled once per message and handed to every bus it reaches.
struct t_through_dispatch {
    t_scheduler *sender; // the sending scheduler off the main thread, else null
    t_atom_long flags;   // THROUGH_NOQUEUE: reach only who can be reached now
    t_symbol *s;
    t_atom_long count;
    t_atom *atoms;
    method done; // called with arg once the message has reached every bus, or null
    void *arg;
    ThroughQueued *queued; // the copy made for the queues, null until one was needed
};

constexpr t_atom_long THROUGH_NOQUEUE = 1;

// The menu label of the "dblclick" method of both ends, send and receive, quotes included.
constexpr const char *THROUGH_DBLCLICK_LABEL = "\"Show Others\"";

// The root bus of the name, its count raised; made and bound when the name is free. Null, with
// "<name>: already exists" posted, when the name is bound to an object of another class.
t_through *through_getbus(t_symbol *name);
// Lowers the count of a bus that through_getbus gave; frees it at 0.
void through_release(t_through *x);
// Connects the receiver to the peer of the scheduler (made when missing), or to the root bus
// without one.
void through_add(t_scheduler *s, t_through *x, t_object *receiver);
// The peer serving the scheduler, else the bus itself (null only for a null bus); not counted.
t_through *through_peer(t_through *x, t_scheduler *s);
// Undoes through_add; a peer with no receivers left is freed.
void through_remove(t_scheduler *s, t_through *x, t_object *receiver);
// Sends a message on the bus and its peers; the plug device, when given, hears "handlesend".
void through_send(t_through *x, t_atom *atoms, t_scheduler *s, t_object *plugdevice,
                  t_atom_long flags, t_symbol *sel, t_atom_long count, method done, void *arg);
// Dispatches the record to one bus or peer: at once when it may run here, else queued.
void through_senddata(t_through *x, t_through_dispatch *d);
// Ends a dispatch: drops the record's queued copy or, when none was made, calls its completion.
void through_dispatchend(t_through_dispatch *d);
// The scheduler a sender on this thread names: null on the main thread.
t_scheduler *through_sendingscheduler(t_scheduler *own);
