// app.h: stand-ins for the application core: the object-creator, the advise dialog and the
// object defaults.
#pragma once

#include <string>

#include "vek_types.h"

// The start-up step that makes the object-creator: one instance in the object-creator slot,
// "#N" bound to it and "g_vek_newest" bound to the newest-object slot. Runs once.
void objectcreator_init();
// Shows the formatted text in the advise dialog; here it goes to the debugger output and is
// recorded.
void ouchstring(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
// Registers the class's "defaultname" attributes with the object defaults; here only counted.
void defaults_registerclassattr(t_class *c);

// What the stand-ins have received since the start of the process.
struct AppRecord {
    t_atom_long ouchcount;
    std::string lastouch;
    t_atom_long defaultsregistrations;
};
AppRecord app_record();
