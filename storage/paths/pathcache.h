// pathcache.h: the path cache, an index of the files in the search folders.
#pragma once

#include "vek_path.h"

// The cache, or null when none is made.
void *pathcache_get();
// Indexes a folder appended to the search list.
void pathcache_addfolder(void *cache, t_pathid folder);
// Forgets a folder removed from the search list.
void pathcache_forgetfolder(void *cache, t_pathid folder);
// 0 found (name, path and type out), nonzero not found.
short pathcache_lookup(void *cache, char *name, t_pathid *path, t_fourcc *type, t_fourcc *types,
                       short numtypes);
