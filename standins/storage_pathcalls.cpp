// storage stand-ins for projects, which the path system asks: there is no project.
#include "storage/projects/project.h"

t_object *project_getcontextproject() {
    return nullptr;
}

t_errcode project_locatefile_extended(char *, t_object *, t_pathid *, t_fourcc *, t_fourcc *, short,
                                      t_atom_long *) {
    return VEK_ERR_GENERIC;
}

void dependencylist_initclass() {}

void dependency_initclass() {}
