// objects stand-ins: class initialisers of families not built yet do nothing.
#include "objects/objects_init.h"
#include "objects/picture.h"

void picture_initclass() {}
