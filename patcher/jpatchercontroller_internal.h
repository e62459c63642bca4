// jpatchercontroller_internal.h: what the controller's files share.
#pragma once

#include "vek_jpatchercontroller.h"
#include "vek_types.h"

struct dictionary;

// The controller record of a live "jpatchercontroller", else null.
t_jpatchercontroller *jpatchercontroller_cast(t_object *x);
// True while an undo or redo runs with no transaction open: a record goes straight into the
// opposite entry it gathers, which stands for the outermost transaction.
bool jpatchercontroller_gathersdirectly(t_object *x);
// Adds "setattr" and "setpatcherattr".
void jpatchercontroller_addattrmethods(t_class *c);
// Puts the dictionary's JSON text on the system clipboard through a "clipboard" object; the
// dictionary stays the caller's. -1 (posted) when there is no clipboard.
t_errcode jpatchercontroller_toclipboard(struct dictionary *d);
