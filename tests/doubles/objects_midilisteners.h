// objects_midilisteners.h: what the MIDI listeners double (tests/doubles/) records. No MIDI
// layer is made, so no input ever waits.
#pragma once

#include <vector>

#include "objects/midi.h"
#include "vek_types.h"

// One recorded listener call: kind 1 to 3 for bytes, 0 for an event.
struct MidiListenerCall {
    t_atom_long kind;
    std::vector<unsigned char> bytes;
    t_atom_long status;
    t_atom_long channel;
    char sysex;
};
std::vector<MidiListenerCall> midi_listenercalls();
void midi_listenerreset();
