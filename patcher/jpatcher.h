// jpatcher.h: what other subsystems call of the patcher: obtrusive errors at a box, an object's
// top-level patcher, the patcher's outlets-disabled flag, class updates, the views that show a
// patcher and passes of box moves.
#pragma once

#include "vek_types.h"

struct jpatcher;

// The next name of an untitled document, "Untitled1" first: new patchers, text windows and
// patchers made from the clipboard count on together.
t_symbol *jpatcher_nextuntitled();

// The name when no box of the patcher has it, else the first free "name[n]".
t_symbol *jpatcher_uniqueboxname(struct jpatcher *x, t_symbol *name);

// Queues an error that the window of the patcher (or of the nearest patcher around it with a
// visible framed view) shows at the object's box, once per text; without such a window it is
// the object's console error, and the owner hears "errordismissed" at once.
void jpatcher_post_obtrusiveerror(t_object *patcher, t_object *x, const char *text, t_object *owner,
                                  void *parameter);
// The first queued error: 0 with its object and owner (null when either is gone), its text (the
// queue's, valid until dismissed) and parameter; -1 when none is queued. Out pointers may be null.
t_errcode jpatcher_get_obtrusiveerror(t_object *patcher, t_object **object, const char **message,
                                      t_object **owner, void **parameter);
// Removes the first queued error, its owner told "errordismissed" with the parameter first;
// then the views hear "obtrusiveerror".
void jpatcher_dismiss_obtrusiveerror(t_object *patcher);
// Dismisses every queued error in order and frees the queue.
void jpatcher_clear_obtrusiveerrors(t_object *patcher);
// The program's top-level windows, for jpatcher_findwindowbyfile: their number and the window
// object at an index (null for a window that is not the program's). The windows' owner installs
// them (null: no windows).
using t_jpatcher_windowcount = t_atom_long (*)();
using t_jpatcher_windowat = t_object *(*)(t_atom_long index);
void jpatcher_setwindowlist(t_jpatcher_windowcount count, t_jpatcher_windowat at);
// The top-level patcher of an object: the patcher in its extras under "#P", or the object
// itself when its class is "jpatcher", then that patcher's top-level patcher; null when
// neither.
t_object *object_gettoppatcher(t_object *x);
// The outlets-disabled flag of a top-level patcher (a byte of the patcher record).
char jpatcher_getoutletsdisabled(t_object *patcher);
void jpatcher_setoutletsdisabled(t_object *patcher, char disabled);
// Tells every patcher of the open windows, and each patcher below them once, that the class
// defined by the file of that name has changed ("classupdate": their abstractions made from the
// file reload it).
void jpatcher_classupdate_all(t_symbol *filename);
// The patcher views that show the patcher, in the order they were made (the patcher's own list);
// null when none does.
struct linklist *jpatcher_getviews(t_object *patcher);
// The process-wide flag raised while a patcher is loaded into a box: the patcher then makes no
// view of its own when it is built or popped.
char jpatcher_getloadingintobox();
void jpatcher_setloadingintobox(char loading);
// Called by every idle pass of the main loop: a patcher is loadbanged at most once per pass.
void jpatcher_idlepassed();
// The flags of the toolbar of that id, or -1 when there is none; the toolbars' owner installs it
// (null: no toolbars). A patcher's "toolbarid" reads bit 0: the toolbar shows a status bar.
using t_jpatcher_toolbarflags = t_atom_long (*)(t_symbol *id);
void jpatcher_settoolbarflags(t_jpatcher_toolbarflags flags);
// Whether the preset system is collecting restored preset data (then the old format's "preset"
// boxes are not made); the preset system installs it (null: never).
using t_jpatcher_presetcollecting = bool (*)();
void jpatcher_setpresetcollecting(t_jpatcher_presetcollecting collecting);
// The patcher registered under its unique key ("pat-%ld"), or null.
t_object *jpatcher_findbykey(t_symbol *key);
