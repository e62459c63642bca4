// midi.h: the MIDI layer as the rest of the program uses it: what the scheduler calls (the input
// list and the listeners of received bytes and events), the port lookups and port arguments of
// the MIDI objects, the output path and the port listing. What drivers call is vek_midi.h.
#pragma once

#include "runtime/host/midiport.h"
#include "vek_midi.h"
#include "vek_types.h"

struct scheduler;

// True when the MIDI layer was made at start.
bool midilayer_exists();
// True while received packets wait in the layer's input list.
bool midilayer_inputwaiting();
// Takes the next received packet: 0 when one was taken, else nonzero.
t_atom_long sysmidi_pollinput(t_midiport **port, unsigned char **bytes, double *time,
                              t_atom_long *count);
// Kinds of byte listeners: 1 a real-time byte, 2 all bytes, 3 system exclusive.
void midiin_broadcastbytes(t_atom_long kind, struct scheduler *s, t_midiport *port,
                           unsigned char *bytes, t_atom_long count);
void midiin_broadcastevent(unsigned char *bytes, t_midiport *port, struct scheduler *s,
                           t_midiparse *parse);
// Shutdown: saves each driver's port settings as text preferences and stops the drivers.
void midilayer_shutdown();

// The layer object bound to "#SM", or null before start-up made it.
t_object *sysmidi_layer();
// Resolves a port argument (a port name, else a one-letter abbreviation) to a port id. found is
// 1 for a match; without one the id of the first port (found 0), or -1 with no port.
short sysmidi_findport(t_symbol *name, short input, short *abbrev, short *found);
// Port lookups of a direction; null when none or without the layer.
t_midiport *sysmidi_abbrevtoport(short abbrev, short input);
t_midiport *sysmidi_offsettoport(short offset, short input); // first port of that offset
t_midiport *sysmidi_indextoport(t_atom_long index, short input);
// The channel offset of the input port of the id; 0 when there is none.
short sysmidi_idtooffset(short id);
// The 0-based position of the port in its direction's list, or -1.
t_atom_long sysmidi_porttoindex(t_midiport *port, short input);
// Makes the drivers open their ports, once for the program: every MIDI object's constructor
// calls it before it resolves its port.
void sysmidi_openports();
// Hands bytes to the write function of the port's driver; the driver's result, or null.
void *sysmidi_write(t_midiport *port, t_atom_long count, t_atom_long status, t_atom_long first,
                    t_atom_long second);
// Posts the port listing ("input ports", then one line a port).
void sysmidi_list();
// Brings the MIDI setup window to the front, making it on first use.
void sysmidi_showsetup();
// The setup window, which lives above the layer: how it is shown, and how it learns that the
// port settings changed behind it. Both do nothing until set.
void sysmidi_setsetupwindow(void (*show)(), void (*changed)());
// Switches the port on or off and tells its driver ("portenable" with the previous state).
void sysmidi_setportenable(t_midiport *port, t_atom_long enable);
// Writes the driver's preference file "midi@<driver name>.txt".
void sysmidi_saveprefs(t_object *driver, t_object *layer);

// A MIDI class's constructor as the port argument parser calls it.
typedef void *(*t_midiportctor)(short id, t_atom_long first, t_atom_long second, short argcount,
                                short abbrev, short found);
// Parses a MIDI object's creation arguments (an optional port name or letter, then two
// integers) and calls the constructor; null after a bad argument, posted as "<class>: bad
// argument".
void *midi_parseportargs(t_atom *argv, short argc, t_midiportctor ctor, short input,
                         t_symbol *classname);
// Option of the port menus: no "All Devices by Channel" item.
constexpr t_atom_long MIDIPORTMENU_NOALL = 1;
// Pops the port menu up under the mouse; non-zero when *current was replaced (null: "All
// Devices by Channel").
t_atom_long sysmidi_portmenu(t_atom_long options, t_midiport **current, short input);
// The item list of the inspector's object-specific menu; the caller owns *items.
void sysmidi_portlist(t_atom_long options, t_midiport *current, short input, t_atom_long *count,
                      t_symbol ***items);
// The port an "objectspecific_itemchosen" index (1-based, into sysmidi_portlist's items) names;
// null for "All Devices by Channel" and for a position outside the list.
t_midiport *sysmidi_portlistchoice(t_atom_long options, t_atom_long index, short input);
