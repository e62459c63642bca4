// application shell stand-ins that tests record: the advise dialog, the recent files, the
// documentation and tool windows, the calls the application object makes of parts built later, and
// what the tools' "workspace" and "singleinspector" were asked. Here they print or do nothing; the
// tests link a recording double of every function here (tests/doubles/app_shell.cpp), so a function
// added here is added there too.
#include "standins/app_shell.h"

#include "app/ouch.h"
#include "app/recent.h"
#include "app/vekobject_internal.h"
#include "tools/clue.h"

namespace {

t_object g_server{};

} // namespace

void ouchstring(const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    ouch_show(fmt, ap);
    va_end(ap);
}

void recent_add(const char *, short, t_atom_long, t_atom_long) {}

void app_showdoc(t_symbol *) {}

void app_jargonkilled() {}

void app_newfilebrowser() {}

void app_latermessage(t_symbol *, short, t_atom *) {}

void windows_setallclean() {}

void app_refreshwindows() {}

void app_tingeboxes(t_object *, t_object **, t_atom_long, bool) {}

void through_senddata(t_object *, t_symbol *, short, t_atom *) {}

t_object *vekserver_start(t_symbol *, t_atom *) {
    return &g_server;
}

void vekserver_free(t_object *) {}

void workspace_revealed(t_ptr_int, const char *) {}

void singleinspector_made() {}
