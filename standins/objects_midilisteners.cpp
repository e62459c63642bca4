// objects_midilisteners stand-ins: no object listens to MIDI input. The tests link a recording
// double of every function here (tests/doubles/objects_midilisteners.cpp), so a function added
// here is added there too.
#include "objects/midi.h"

void midiin_broadcastbytes(t_atom_long, struct scheduler *, t_midiport *, unsigned char *,
                           t_atom_long) {}

void midiin_broadcastevent(unsigned char *, t_midiport *, struct scheduler *, t_midiparse *) {}
