// pathcache.h: the path cache, an index of the files in the search folders by lower-cased file
// name and by lower-cased base name, kept current by a folder watcher on each indexed folder.
// Main thread only.
#pragma once

#include "vek_path.h"

// What a cache calls when one of its folders changed on disk.
typedef void (*t_pathcache_refresh)(void *arg, t_pathid folder);

// The cache made by path_buildcache, or null when none is made.
void *pathcache_get();
// A new empty cache (class "pathcache_fast", namespace "nobox") whose changed folders go to
// refresh(arg, folder); free it with object_free, which frees its entries and watchers. Null
// without memory.
void *pathcache_fast_new(t_pathcache_refresh refresh, void *arg);
// Indexes a folder appended to the search list, replacing an earlier index of it; a folder
// that cannot be listed is not indexed.
void pathcache_addfolder(void *cache, t_pathid folder);
// Forgets a folder removed from the search list.
void pathcache_forgetfolder(void *cache, t_pathid folder);
// 0 found (name as on disk, path and type out), nonzero not found.
short pathcache_lookup(void *cache, char *name, t_pathid *path, t_fourcc *type, t_fourcc *types,
                       short numtypes);
// True when the cache knows the folder holds no file of that name (as spelled): the folder is
// indexed and unchanged since, and the name is not one the index leaves out. False when it
// cannot tell.
bool pathcache_absent(void *cache, t_pathid folder, const char *name);
// True when the folder is indexed and unchanged since, so that the cache can tell of any name
// whether the folder holds it.
bool pathcache_watches(void *cache, t_pathid folder);
// The search path's refresh: brings the search list up to date with the changed folder and
// indexes it again in the cache made by path_buildcache.
void pathcache_refreshfolder(void *arg, t_pathid folder);
// The latest modification date of the folder's files (0 when it is not indexed).
t_atom_ulong pathcache_newest(void *cache, t_pathid folder);
// Writes every folder and file of the cache to the debugger output ("dumppathcache").
void pathcache_dump(void *cache);
