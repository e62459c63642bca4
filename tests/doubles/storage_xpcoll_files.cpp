// collective entries double: entries are found through the test collective of
// storage_hooks.cpp and open as empty memory records.
#include "storage/collectives/xpcoll.h"

t_errcode xpcoll_openfile(short vol, char *name, t_filehandle **out, short) {
    if (!out) return VEK_ERR_GENERIC;
    *out = nullptr;
    short found = 0;
    t_fourcc type = 0;
    char lowpriority = 0;
    if (!name || vol <= 0 || xpcoll_locatefile(name, vol, &found, &type, nullptr, 0, &lowpriority))
        return VEK_ERR_GENERIC;
    t_handle *h = sysmem_newhandle(0);
    if (!h) return VEK_ERR_OUT_OF_MEM;
    return sysfile_openhandle(h, SYSFILE_FREEHANDLE, out);
}

t_errcode xpcoll_getfiletype(short vol, char *name, t_fourcc *types, short ntypes,
                             t_fourcc *outtype) {
    short found = 0;
    char lowpriority = 0;
    if (!name || vol <= 0) return VEK_ERR_GENERIC;
    return xpcoll_locatefile(name, vol, &found, outtype, types, ntypes, &lowpriority);
}
