// midiport.h: the MIDI layer's port records, whose packets the scheduler parses as it hands
// them to the layer's listeners.
#pragma once

#include "vek_types.h"

// Parse state of a MIDI input port.
struct t_midiparse {
    t_atom_long p_status;  // high nibble of the status byte, & 7
    t_atom_long p_channel; // channel offset + low nibble
    char p_sysex;          // inside a system-exclusive message
    t_atom_long p_count;
    unsigned char *p_bytes;
};

// A MIDI input port record.
struct t_midiport {
    short m_channeloffset;
    t_midiparse m_parse;
};
