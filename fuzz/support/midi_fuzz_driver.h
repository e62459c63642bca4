// midi_fuzz_driver.h: a driver object with no device for the MIDI fuzz targets: it answers the
// calls the layer makes of every driver and makes ports on request.
#pragma once

#include "vek_midi.h"

// The driver, made once; its ports are made by the caller (sysmidi_createport).
t_object *fuzz_mididriver();
