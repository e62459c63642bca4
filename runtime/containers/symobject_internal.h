// symobject_internal.h: the symbol object's class and the table of string lists behind the
// retired resource-string calls.
#pragma once

#include "vek_types.h"

// Registers "symobject" in "nobox"; once (the object system's start-up runs it).
void symobject_initclass();
// The index-th string (from 1) of the string list of the id into out (zero-terminated, at most
// size bytes): 0, or -1 with "" when there is no list or the index is outside it. The program
// registers no lists, so every lookup finds none.
t_errcode stringlist_get(char *out, t_ptr_size size, t_atom_long id, t_atom_long index);
