// midiportref.h: how a MIDI object holds and changes the port it listens to or sends to: by
// name or letter, from the port menus, when its port is deleted, and through the interface of a
// host that supplies MIDI itself.
#pragma once

#include "objects/midi.h"
#include "vek_types.h"

// The port part of every MIDI object.
struct MidiPortRef {
    t_midiport *port; // null: none, or for the channel-message objects all devices by channel
    t_object *plug;   // the host's MIDI interface, or null outside a host
    short abbrev;     // letter value of the chosen port, 0 none
    char input;       // 1: an input port, 0: an output port
};

// The absolute channels of a direction: 16 per port, and at least 16 so that channels 1 to 16
// keep their meaning while there are no ports yet.
t_atom_long midi_channelcount(bool input);

// Starts the reference of a new object: lets the drivers open their ports once and, unless
// withplug is false, looks up the host's MIDI interface in the object's patcher.
void midiportref_init(MidiPortRef *r, t_object *owner, bool input, bool withplug);
// Outside a host: the port the name or letter finds, with its letter; true when one was found.
bool midiportref_select(MidiPortRef *r, t_symbol *name);
// In a host, without a port: the port the host's interface answers; the port afterwards.
t_midiport *midiportref_ask(MidiPortRef *r);
// The port being deleted: drops it and, outside a host, takes the port of the same letter or
// else the first port. Answers true when the reference held it.
bool midiportref_deleted(MidiPortRef *r, t_midiport *port);
// The popup menu outside a host; true when the choice replaced the port (null for all devices).
bool midiportref_menu(MidiPortRef *r, t_atom_long options);
// The inspector's list of ports, options as for the menu.
void midiportref_enumerate(MidiPortRef *r, t_atom_long options, t_atom_long *count,
                           t_symbol ***items);
// An item of that list chosen, 1-based; the port it names, or null for the "All Devices by
// Channel" item and positions outside the list. Ignored in a host; true when the port was set.
bool midiportref_itemchosen(MidiPortRef *r, t_atom_long options, t_atom_long index);
