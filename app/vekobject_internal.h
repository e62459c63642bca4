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

// The answer of a "get" message: the receiver's "int" (or "float") method with the value;
// nothing when no valid object is bound or it has no such method.
void vek_replylong(t_symbol *receiver, t_atom_long value);
void vek_replyfloat(t_symbol *receiver, double value);
// The messages of "vek" beyond its settings, files and queries (vekmessages.cpp), added by
// vek_initclass; then every message but "dspstatus" and "sendtonamed" is marked "undocumented".
void vek_addmoremessages(t_class *c);
// The messages of the old font and colour tables, object-name lists and mouse pointer.
void vek_addfontmessages(t_class *c);
void vek_markundocumented(t_class *c);
// The jargon dictionary (made on first use when make is set, else null until then); freed by
// "killjargon".
struct dictionary *app_jargon(bool make);
void app_freejargon();
// The shortcut records "shortcut" appended.
t_atom_long app_shortcutcount();
// The patcher "openfilefront" opened under the name, or null.
t_object *app_frontfile(t_symbol *name);

// The quit request (quit.cpp); parts of the application core built later: the clue window's
// jargon.
void app_requestquit();
void app_jargonkilled();
void app_newfilebrowser();
// The commands of the windows, menus and documentation, the recent files, the file dialogs'
// folders, the search path settings, the text editor ("newtext" with its title) and the
// interface language: the message as "vek" received it.
void app_latermessage(t_symbol *selector, short ac, t_atom *av);
// Makes and starts the remote server with the selector and one atom; frees it.
t_object *vekserver_start(t_symbol *selector, t_atom *first);
void vekserver_free(t_object *server);
