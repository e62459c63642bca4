// sysmidi_internal.h: the MIDI layer object and what its files share.
#pragma once

#include <atomic>

#include "objects/midi.h"
#include "vek_critical.h"
#include "vek_linklist.h"
#include "vek_types.h"

// The layer, class "sysmidi" in "nobox", bound to "#SM".
struct t_sysmidi {
    t_object ob;
    short inchannels;  // 16 x the input ports once the drivers are loaded
    short outchannels; // 16 x the output ports
    // The input queue: records back to back in a ring of capacity + slack bytes.
    t_atom_long capacity;
    std::atomic<t_atom_long> readpos;
    std::atomic<t_atom_long> writepos;
    // The start of the record last handed out: its bytes stay untouched until the next poll.
    std::atomic<t_atom_long> heldpos;
    t_atom_long limit;
    unsigned char *buffer;
    t_linklist *drivers;
    t_linklist *inports;
    t_linklist *outports;
    t_atom_long dialogstate[3];
    short portsopened;
    t_atom_long dropped;  // packets refused because the queue had no room
    t_atom_long reported; // of those, the ones the console was told of
};

constexpr t_atom_long SYSMIDI_CAPACITY = 150000;
constexpr t_atom_long SYSMIDI_SLACK = 300;
// Bytes of a record before its data: port, flags, length, and a time unless stamped later.
constexpr t_atom_long SYSMIDI_HEAD = static_cast<t_atom_long>(sizeof(void *)) + 1 + 4;
constexpr t_atom_long SYSMIDI_TIMED = SYSMIDI_HEAD + 8;

t_sysmidi *sysmidi_get();
t_linklist *sysmidi_portsof(t_sysmidi *x, short input);
// The port of that name in the list of a direction (name symbols compared by identity).
t_midiport *sysmidi_nametoport(t_sysmidi *x, t_symbol *name, short input);
// The queue lock held around every enqueue and poll.
t_critical sysmidi_queuelock();
// Makes the queue of a new layer; frees it.
void sysmidi_queuenew(t_sysmidi *x);
void sysmidi_queuefree(t_sysmidi *x);
// Packets refused so far because the queue had no room for them.
t_atom_long sysmidi_droppedpackets();
// The layer's messages.
void sysmidi_addmethods(t_class *c);
// Reads the driver's preference file (binding "#MD" to it meanwhile).
void sysmidi_readprefs(t_object *driver);
// Loads every driver file of the folder.
void sysmidi_loaddrivers(t_sysmidi *x, short path);
// Tells the setup window, when it shows, that port settings changed.
void sysmidi_setupchanged();
// Adds a driver: its "setup", the list, its preference file.
void sysmidi_adddriver(t_sysmidi *x, t_symbol *s, t_object *driver);
