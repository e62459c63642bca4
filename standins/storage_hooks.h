// storage_hooks.h: stand-ins for what the path system calls of collectives, the path cache,
// projects, the file database, the search-path slots and remote path synchronisation. No
// collective is open unless a test adds entries, there is no path cache and no project, and
// the other calls are recorded for tests to read.
#pragma once

#include <string>
#include <vector>

#include "vek_path.h"

// Collectives: finds an entry of the open collectives (volume vol, or the first with such an
// entry for vol 0) whose type is in the list (any for ntypes < 1); 0 with the volume, type and
// low-priority flag out, or -1.
t_errcode xpcoll_locatefile(char *name, short vol, short *outvol, t_fourcc *outtype,
                            t_fourcc *types, short ntypes, char *lowpriority);
// Adds an entry to a collective the stand-in keeps open under the volume id 10.
void xpcoll_standin_addentry(const char *name, t_fourcc type, char lowpriority);
// Closes that collective.
void xpcoll_standin_clear();

// Path cache: the cache, or null (none is made here).
void *pathcache_get();
// Indexes a folder appended to the search list.
void pathcache_addfolder(void *cache, t_pathid folder);
// Forgets a folder removed from the search list.
void pathcache_forgetfolder(void *cache, t_pathid folder);
// 0 found (name, path and type out), nonzero not found.
short pathcache_lookup(void *cache, char *name, t_pathid *path, t_fourcc *type, t_fourcc *types,
                       short numtypes);

// Projects: the project that owns the current work, or null.
t_object *project_getcontextproject();
// Location through a project; 0 found, -1 not.
t_errcode project_locatefile_extended(char *name, t_object *project, t_pathid *outpath,
                                      t_fourcc *outtype, t_fourcc *types, short numtypes,
                                      t_atom_long *local);

// File database: a search folder was added or changed, or was removed.
void db_folderchanged(short path);
void db_folderremoved(short path);

// Search-path slots: stores a preference string; type 1 gives the slot number, 0 and 3 give
// 0, others 1.
t_atom_long path_setprefstring(t_atom_long type, t_atom_long slot, t_symbol *path,
                               t_atom_long flags, t_symbol *name, t_atom_long ignored);

// Remote path synchronisation: registers the class; the active object, when there is one, is
// told of root folders added to and removed from the search list.
void remotepathsync_initclass();
void remotepathsync_notifypathadded(t_pathid folder, short recursive);
void remotepathsync_notifypathwillberemoved(t_pathid folder);

// What the recording stand-ins have received.
struct StorageHooksRecord {
    std::vector<t_pathid> dbchanged;
    std::vector<t_pathid> dbremoved;
    std::vector<t_pathid> remoteadded;
    std::vector<t_pathid> remoteremoved;
    std::vector<std::string> prefstrings; // "type slot path flags"
};
StorageHooksRecord storagehooks_record();
void storagehooks_clear();

// Collectives: loads a plug-in file held in an open collective; here none loads: -1.
t_atom_long xpcoll_loadexternal(char *filename, t_symbol *classname, short vol);

// Opening collectives and projects: none opens here; the calls are recorded as "name type".
t_errcode xpcoll_open(char *name, short path, t_fourcc type, t_atom_long flag, short argc,
                      t_atom *argv);
t_object *project_open(char *name, short path);
t_object *project_openarchive(char *name, short path);
std::vector<std::string> storagehooks_opened();
