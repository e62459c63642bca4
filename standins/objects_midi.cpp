// objects_midi stand-ins: a MIDI layer that does not exist.
#include "objects/midi.h"

bool midilayer_exists() {
    return false;
}

bool midilayer_inputwaiting() {
    return false;
}

t_atom_long sysmidi_pollinput(t_midiport **, unsigned char **, double *, t_atom_long *) {
    return 1;
}

void midilayer_shutdown() {}
