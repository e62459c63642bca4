// patcher stand-ins that tests record: no box class is updated after a collective merge. The tests
// link a recording double of every function here (tests/doubles/patcher_notices.cpp), so a function
// added here is added there too.
#include "patcher/jpatcher.h"

void jpatcher_classupdate_all(t_symbol *) {}
