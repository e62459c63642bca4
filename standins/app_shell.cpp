// application shell stand-ins that tests record: the tool windows, the calls the application
// object makes of parts built later, and what the tools' "workspace" and "singleinspector" were
// asked. Here they print or do nothing; the tests link a recording double of every function here
// (tests/doubles/app_shell.cpp), so a function added here is added there too.
#include "standins/app_shell.h"

#include "app/vekobject_internal.h"
#include "tools/clue.h"

namespace {

t_object g_server{};

} // namespace

void app_jargonkilled() {}

void app_newfilebrowser() {}

void app_latermessage(t_symbol *, short, t_atom *) {}

void app_refreshwindows() {}

void app_tingeboxes(t_object *, t_object **, t_atom_long, bool) {}

void through_senddata(t_object *, t_symbol *, short, t_atom *) {}

t_object *vekserver_start(t_symbol *, t_atom *) {
    return &g_server;
}

void vekserver_free(t_object *) {}

void workspace_revealed(t_ptr_int, const char *) {}

void singleinspector_made() {}
