// app_debugger stand-in: the debugger window's "showdebugger" shows nothing. The tests link a
// counting double of every function here (tests/doubles/app_debugger.cpp), so a function added
// here is added there too.
#include "app/vekapp.h"

void app_showdebugger(t_atom_long, t_atom_long) {}
