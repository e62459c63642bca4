// patcherload_internal.h: the patcher loader's internal side: the common reader, the creator of
// last resort, the load markers and what tests read of the load state.
#pragma once

#include <functional>

#include "vek_loading.h"
#include "vek_types.h"

// Reads a patcher file by its type: JSON (or JSON text under a JSON suffix) into a patcher, old
// text, "vekb" and "ZifX" files evaluated as messages; null for other types and after a posted
// failure. editflag lets a file without a patcher open as text.
t_object *lowload_file(char *name, short path, t_atom_long type, short argc, t_atom *argv,
                       short editflag);
// lowload_file with the ten #0..#9 arguments, no editor and the loading names kept.
t_object *fileload_typed(char *name, short path, t_atom_long type);
// Asks the open dialog for a document and opens it by its kind; a cancel does nothing.
void loader_openwithdialog();
// Opens a document by its kind (plug-in, patcher, collective, project); 1 when handled.
t_atom_long loader_openfile(char *name, short path);
// A patcher of a start-up folder, loaded with "//" bound to the application object and then
// brought to the front; 1 when a patcher was made.
t_atom_long startup_loadpatcher(char *name, t_atom_long type, short path);

// 1 when the name is already being loaded; otherwise adds it and 0.
t_atom_long loadedname_checkadd(char *name);
// The creator of last resort for a box naming an unknown class; the object, or null after
// "No such object" was posted.
t_object *newex_loadclass(t_symbol *classname, short argc, t_atom *argv);
// The object-creator's "anything": newex_loadclass, then the path override is cleared.
void *newex_anything(t_symbol *classname, t_ptr_int argc, t_atom *argv);
// Marks the start of a load: 0 when it is the outermost, 1 when one is in progress.
t_atom_long lowload_begin(short path);
// Ends the outermost load: loadbang for the patcher unless loadbangs are suspended.
void lowload_end(t_object *patcher);

// Set by the memory layer when a block cannot be had during a load (1 posts why the load stops);
// cleared before each evaluation.
void patcherload_outofmemory(short flag);

// JSON patcher texts parsed since the start of the process; loads in progress now.
t_atom_long patcherload_parsecount();
t_atom_long patcherload_depth();
bool patcherload_inprogress();
// Whether the patcher entry of a file (the dictionary under "patcher") is freed once its patcher
// is built: the build may then free each box's and cord's entry as soon as it is made.
bool patcherload_consumes(const struct dictionary *patcher);
// Builds the entries of the array under key of the patcher entry being built when its file left
// them in its text: each is read when its turn comes, held alone in that array while build is
// called with it, and freed after unless the build took it out of the array. False, building
// nothing, for an array that was read whole with its file.
bool patcherload_eachentry(struct dictionary *patcher, t_symbol *key,
                           const std::function<void(t_atom &entry)> &build);
