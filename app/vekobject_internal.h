// vekobject_internal.h: what the application object's messages ask of the rest of the
// application core.
#pragma once

#include "vek_types.h"

// Begins a temporary overdrive setting ("lockoverdrive"); overdrive_pop ends it.
void vek_overdrivepush(t_atom_long flag);
// The event timer restarts with the application object's new "eventinterval".
void app_eventintervalchanged();
// Hands a URL or an existing document to the desktop's opener (xdg-open, argument vector);
// 0, or a nonzero error for text that is refused or cannot be launched.
int app_launch(const char *text);
// Writes a device file from the patcher file named by the message ("makeqdev").
void vek_makeqdev(t_object *x, short ac, t_atom *av);

// Parts of the application core built later: the quit request, the documentation windows and
// the clue window's jargon.
void app_requestquit();
void app_showdoc(t_symbol *name);
void app_jargonkilled();
void app_newfilebrowser();
