// storage stand-ins for collectives, opening projects, the file database's folder notices and
// the search-path slots: no collective or project is open or opens, no plug-in loads from a
// collective and notices go nowhere. The tests link
// recording doubles of every function here (tests/doubles/storage_hooks.cpp and
// storage_xpcoll_files.cpp), so a function added here is added there too.
#include "storage/collectives/xpcoll.h"
#include "storage/filedb/filedb.h"
#include "storage/paths/pathprefs.h"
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

t_atom_long xpcoll_loadexternal(char *, t_symbol *, short) {
    return VEK_ERR_GENERIC;
}

t_errcode xpcoll_open(char *, short, t_fourcc, t_atom_long, short, t_atom *) {
    return VEK_ERR_GENERIC;
}

t_object *project_open(char *, short) {
    return nullptr;
}

t_object *project_openarchive(char *, short) {
    return nullptr;
}

void db_folderchanged(short) {}

void db_folderremoved(short) {}

t_atom_long path_setprefstring(t_atom_long type, t_atom_long slot, t_symbol *, t_atom_long,
                               t_symbol *, t_atom_long) {
    if (type == 1) return slot;
    return type == 0 || type == 3 ? 0 : 1;
}
