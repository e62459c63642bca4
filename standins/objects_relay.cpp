// objects stand-ins that tests record: error relaying has no subscribers, the loadbang queue is
// never run, and no object waits for opened files. The tests link a recording double of every
// function here (tests/doubles/objects_relay.cpp), so a function added here is added there too.
#include "objects/errorbroadcast.h"
#include "objects/loadbang.h"
#include "objects/opened.h"

void error_broadcast(t_object *, const char *) {}

void loadbang_dequeue() {}

void loadbang_clearqueue() {}

void opened_notify(const char *, short, t_atom_long) {}
