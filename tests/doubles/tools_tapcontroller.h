// tools_tapcontroller.h: what the watchpoint list double (tests/doubles/) counts.
#pragma once

#include "vek_types.h"

// tapcontroller_scheduleupdate calls since the start of the process.
t_atom_long tapcontroller_updatecount();
