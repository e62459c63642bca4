// keycommands.h: the key-command tables: atom lists stored under an outer and an inner key by
// "definecommand", and their instruction texts; the view's key handling matches menu items.
#pragma once

#include "vek_atomarray.h"
#include "vek_types.h"

// The application messages "definecommand", "lookupcommand", "definecommandinstructions" and
// "lookupcommandinstructions" (added to the class c).
void keycommands_addmessages(t_class *c);
// Whether a stored atom list is a key-command menu item for the namespace: its third atom is
// "keycommandmenu", the namespace is "box", or its third atom is "insertobj" and its fourth names
// a class registered in the namespace.
bool keycommand_matchitem(t_atomarray *stored, t_symbol *name_space);
