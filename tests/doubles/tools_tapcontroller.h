// tools_tapcontroller.h: what the watchpoint list double (tests/doubles/) counts, and the
// watchpoints it makes for the tests that set a maker.
#pragma once

#include "vek_types.h"

// tapcontroller_scheduleupdate calls since the start of the process.
t_atom_long tapcontroller_updatecount();
// wiretap_resetall calls since the start of the process.
t_atom_long wiretap_resetcount();
// Makes the watchpoint wiretap_new answers for a cord (null: none, as at start).
using WiretapMaker = t_object *(*)(t_atom_long id, t_atom_long flags);
void wiretap_setmaker(WiretapMaker maker);
