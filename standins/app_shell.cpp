// application shell stand-ins that tests record: the tool windows, the calls the application
// object makes of parts built later, and what the tools' "workspace" and "singleinspector" were
// asked. Here they print or do nothing; the tests link a recording double of every function here
// (tests/doubles/app_shell.cpp), so a function added here is added there too.
#include "standins/app_shell.h"

#include "app/vekobject_internal.h"
#include "tools/clue.h"

void app_jargonkilled() {}

void app_newfilebrowser() {}

void app_latermessage(t_symbol *, short, t_atom *) {}

void workspace_revealed(t_ptr_int, const char *) {}

void singleinspector_made() {}
