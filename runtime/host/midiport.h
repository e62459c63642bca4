// midiport.h: the MIDI layer's port records, whose packets the scheduler parses as it hands
// them to the layer's listeners. The records are part of the plug-in interface (drivers make
// and read them).
#pragma once

#include "vek_midi.h"
