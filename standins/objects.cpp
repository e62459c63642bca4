// objects stand-ins: class initialisers of families not built yet do nothing.
#include "objects/objects_init.h"

void sched_midiinit() {}
