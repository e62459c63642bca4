// pathlist_internal.h: the folder lists' internal side: the lists themselves for file
// location, start-up, the location settings and the application messages about paths.
#pragma once

#include "storage/paths/pathlist.h"
#include "vek_path.h"
#include "vek_sysmem.h"

// Builds the lists around the application folder (see path_init); a later call starts again.
void pathlist_startup(t_pathid appfolder);

// Heads of the lists (the support list is empty outside standalone mode; the default list's
// in pathlist.h).
t_pathnode *pathlist_search();
t_pathnode *pathlist_support();

// Location settings: searching for missing files (on by default; off restricts location to
// collectives and the support list) and the slow but complete walk of the search list (off).
void path_setsearchformissingfiles(t_atom_long on);
bool path_searchformissingfiles();
void path_setslowbutcompletesearching(t_atom_long on);
bool path_slowbutcompletesearching();

// Makes the folder alone the default list.
void path_setdefault_norecurse(t_pathid folder);
// Removes the folder and, recursively, every node whose parent it is from the search list.
void path_removefromsearchpath(t_pathid folder);
// Brings the search list up to date with a changed folder: a folder that no longer exists leaves
// it with every node below it (false); a recursive node's subtree is walked again, new
// subfolders joining and vanished ones leaving (true).
bool pathlist_refreshfolder(t_pathid folder);
// The full names of the search-list folders, each followed by a newline, closed by a zero
// byte; the caller frees the handle (sysmem_freehandle).
t_handle *path_searchlisttext();
// Posts " %s" with the full name of each folder of the list.
void path_postlist(t_pathnode *list);
// Posts the folder found for "vek-startup", or " <no named path>".
void path_poststartupfolder();

// The application's "sendapppath": the object bound to the receiver gets the message named
// by the application folder's full name ending with "/".
void path_sendapppath(t_symbol *receiver);
// The application's "pathtest": resolves the name against the default folder and posts the
// result.
void path_pathtest(t_symbol *name);
