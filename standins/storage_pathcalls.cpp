// storage stand-ins for what the path system calls of collectives, the path cache, projects,
// the file database's folder notices, the search-path slots and remote path synchronisation:
// no collective is open, there is no path cache and no project, and notices go nowhere. The
// tests link a recording double of every function here (tests/doubles/), so a function added
// here is added there too.
#include "storage/collectives/xpcoll.h"
#include "storage/filedb/filedb.h"
#include "storage/paths/pathcache.h"
#include "storage/paths/pathprefs.h"
#include "storage/paths/remotepathsync.h"
#include "storage/projects/project.h"

t_errcode xpcoll_locatefile(char *, short, short *, t_fourcc *, t_fourcc *, short, char *) {
    return VEK_ERR_GENERIC;
}

t_errcode xpcoll_openfile(short, char *, t_filehandle **out, short) {
    if (out) *out = nullptr;
    return VEK_ERR_GENERIC;
}

t_errcode xpcoll_getfiletype(short, char *, t_fourcc *, short, t_fourcc *) {
    return VEK_ERR_GENERIC;
}

void *pathcache_get() {
    return nullptr;
}

void pathcache_addfolder(void *, t_pathid) {}

void pathcache_forgetfolder(void *, t_pathid) {}

short pathcache_lookup(void *, char *, t_pathid *, t_fourcc *, t_fourcc *, short) {
    return 1;
}

t_object *project_getcontextproject() {
    return nullptr;
}

t_errcode project_locatefile_extended(char *, t_object *, t_pathid *, t_fourcc *, t_fourcc *, short,
                                      t_atom_long *) {
    return VEK_ERR_GENERIC;
}

void db_folderchanged(short) {}

void db_folderremoved(short) {}

t_atom_long path_setprefstring(t_atom_long type, t_atom_long slot, t_symbol *, t_atom_long,
                               t_symbol *, t_atom_long) {
    if (type == 1) return slot;
    return type == 0 || type == 3 ? 0 : 1;
}

void remotepathsync_initclass() {}

void remotepathsync_notifypathadded(t_pathid, short) {}

void remotepathsync_notifypathwillberemoved(t_pathid) {}
