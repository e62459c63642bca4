// objects stand-ins that tests record: no object waits for opened files. The tests link a recording
// double of every function here (tests/doubles/objects_relay.cpp), so a function added here is
// added there too.
#include "objects/opened.h"

void opened_notify(const char *, short, t_atom_long) {}
