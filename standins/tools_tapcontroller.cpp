// tools_tapcontroller stand-ins: the watchpoint list's window does not exist, so its refresh
// does nothing. The tests link a counting double of every function here
// (tests/doubles/tools_tapcontroller.cpp), so a function added here is added there too.
#include "tools/tapcontroller.h"

void tapcontroller_scheduleupdate() {}
