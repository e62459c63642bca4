// app.h: what the application core's stand-ins record for tests: the advise dialog and the
// object defaults.
#pragma once

#include <string>

#include "app/defaults.h"
#include "app/ouch.h"
#include "vek_types.h"

// What the stand-ins have received since the start of the process.
struct AppRecord {
    t_atom_long ouchcount;
    std::string lastouch;
    t_atom_long defaultsregistrations;
};
AppRecord app_record();
