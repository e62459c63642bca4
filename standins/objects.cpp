// objects stand-ins: class initialisers of families not built yet do nothing.
#include "objects/objects_init.h"
#include "objects/picture.h"

void picture_initclass() {}

void operators_initclass() {}
void key_initclass() {}
void keyup_initclass() {}
void sched_midiinit() {}
void menubar_initclass() {}
