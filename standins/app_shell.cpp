// application shell stand-ins that tests record: the tool windows and the calls the application
// object makes of parts built later. Here they do nothing; the tests link a recording double of
// every function here (tests/doubles/app_shell.cpp), so a function added here is added there too.
#include "app/vekobject_internal.h"
#include "tools/clue.h"

void app_jargonkilled() {}

void app_newfilebrowser() {}

void app_latermessage(t_symbol *, short, t_atom *) {}
