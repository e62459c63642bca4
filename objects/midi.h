// midi.h: what the scheduler calls of the MIDI layer: its input list and the listeners of
// received bytes and events.
#pragma once

#include "runtime/host/midiport.h"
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
