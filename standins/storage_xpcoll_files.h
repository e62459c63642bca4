// storage_xpcoll_files.h: stand-ins for opening collective entries and reading their types,
// over the stand-in collective of storage_hooks.h. Entries have no content yet.
#pragma once

#include "vek_path.h"
#include "vek_sysfile.h"

// Opens the entry of the collective with that volume id as an empty read-only memory record;
// 0, or -1 when there is no such entry.
t_errcode xpcoll_openfile(short vol, char *name, t_filehandle **out, short permission);
// The entry's type when it is in the list (any for ntypes < 1); 0, or -1.
t_errcode xpcoll_getfiletype(short vol, char *name, t_fourcc *types, short ntypes,
                             t_fourcc *outtype);
