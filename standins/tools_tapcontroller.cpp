// tools_tapcontroller stand-ins: the watchpoint list's refresh and the watchpoint resets do
// nothing; no watchpoint is made, so a cord never saves one. The tests link a counting double of
// every function here (tests/doubles/tools_tapcontroller.cpp), so a function added here is added
// there too.
#include "tools/tapcontroller.h"

void tapcontroller_scheduleupdate() {}

void wiretap_resetall() {}

t_object *wiretap_new(t_outlet *, t_object *, t_object *, t_object *, t_jpatcher *, t_object *,
                      t_atom_long, t_atom_long) {
    return nullptr;
}
