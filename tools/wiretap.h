// wiretap.h: watchpoints (class "wiretap", namespace "nobox"): each watches the messages along
// one patch cord's connection, keeping the last one, a count and a history; tracing is on while
// any exists.
#pragma once

#include "tools/history.h"
#include "vek_critical.h"
#include "vek_inout.h"
#include "vek_jpatcher.h"

// Watchpoint ids run from 1 to this; a watchpoint made when all are taken gets 0.
constexpr t_atom_long kWiretapIdMax = 1000;

// What a watchpoint does with the traffic.
enum {
    WIRETAP_FLAG_WATCH = 1, // reports
    WIRETAP_FLAG_BREAK = 2, // the patcher debugger stops at the message
};

struct t_wiretap {
    t_object ob;
    t_symbol *senderclass; // the empty symbol without a sender
    t_object *patcher;
    t_object *sender;
    t_object *destination;
    t_object *patchline;
    t_outlet *outlet;
    t_atom_long id;
    t_atom_long lastcount;
    t_atom *lastmessage; // owned; lastcount atoms
    t_object *receiver;  // the inlet (or the destination) the connection leads to
    t_atom_long count;   // messages since creation or the last reset
    t_history *history;  // owned
    t_atom_long historyenabled;
    t_atom_long flags;
    t_critical lock; // the last message, count and history: "monitor" runs on any thread
};

// Registers "wiretap" and "history", makes the empty watchpoint list and clears the ids; once.
void wiretap_initclass();
// Sets the flags and marks the connection with them again (the "flags" setter).
void wiretap_setflags(t_wiretap *x, t_atom_long flags);
// The watchpoints, ordered by id; the list does not own them.
t_atom_long wiretap_count();
t_wiretap *wiretap_getindex(t_atom_long index);
