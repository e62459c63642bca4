// storage stand-ins for the path cache and projects, which the path system asks: there is no
// path cache and no project.
#include "storage/paths/pathcache.h"
#include "storage/projects/project.h"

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

void dependencylist_initclass() {}

void dependency_initclass() {}
