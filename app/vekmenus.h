// vekmenus.h: the application object's messages behind the menu commands: the menu update for
// the front window, the window menu and the program's windows, recent items, the editing options
// and new documents.
#pragma once

#include "vek_types.h"

// Adds the messages to the application object's class c (replacing any of the same name).
void vekmenus_addmessages(t_class *c);
// The snap-to-grid flag, bound to "g_vek_snaptogrid" by interface_init.
t_atom_long *vek_snaptogridflag();
// The new-object-list option ("newobjectlist").
t_atom_long vek_newobjectlist();
