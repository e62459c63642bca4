// pathprefs.h: the search-path slots kept as preference strings, the slot operations that a
// slot owner (a project) may answer in their place, and the application's path messages.
#pragma once

#include "vek_atom.h"
#include "vek_path.h"
#include "vek_sysmem.h"

// Stores a preference string; type 1 gives the slot number, 0 and 3 give 0, others 1.
t_atom_long path_setprefstring(t_atom_long type, t_atom_long slot, t_symbol *path,
                               t_atom_long flags, t_symbol *name, t_atom_long ignored);
// Reads a preference string into *out: type 0 the start-up folder name, 1 a slot's path, 3 the
// help folder; 0, or 1 when the name is "<none>" (also for an unknown type).
t_atom_long path_getprefstring(t_atom_long type, t_atom_long slot, t_symbol **out);

// The slot operations. A non-null owner answers the matching "pathslot_" message instead of the
// global table; slots are numbered from 1.
t_symbol *pathslot_getname(t_object *owner, t_atom_long slot);
void pathslot_setname(t_object *owner, t_atom_long slot, t_symbol *name);
t_symbol *pathslot_getpath(t_object *owner, t_atom_long slot);
void pathslot_setpath(t_object *owner, t_atom_long slot, t_symbol *path);
t_atom_long pathslot_getflags(t_object *owner, t_atom_long slot);
void pathslot_setflags(t_object *owner, t_atom_long slot, t_atom_long flags);
// Adds a slot after the last one in use and gives its number.
t_atom_long pathslot_addslot(t_object *owner);
// Takes the slot's folder off the search list and empties it (the last slot entirely).
void pathslot_removeslot(t_object *owner, t_atom_long slot);
// The number of slots in use (at least 1 for the global table).
t_atom_long pathslot_getprefsize(t_object *owner);
// The text of the folders searched, one a line; the caller frees it (sysmem_freehandle).
t_handle *pathslot_listpaths(t_object *owner);
bool pathslot_isreadonly(t_object *owner, t_atom_long slot);

// Called after a global slot above 1 changed, while set (the file-preferences window).
void pathslot_setlistener(void (*changed)());

// The application's "setsearchpath" (recursive) and "setsearchpath_nonrecursive":
// [slot] folder [name].
void path_setsearchpath_message(bool recursive, t_atom_long argc, const t_atom *argv);
// The application's "sethelppath".
void path_sethelppath(t_symbol *folder);

// Writes the slots in use and the help folder to the preferences as the messages above, and
// reads them back at start-up.
void path_saveslots();
void path_readslots();
// Forgets every slot and the help folder (the state of a fresh start).
void pathslot_reset();
