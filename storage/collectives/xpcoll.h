// xpcoll.h: what the path system and the loaders find, open and load in the collectives.
#pragma once

#include "vek_path.h"
#include "vek_sysfile.h"

// Finds an entry of the open collectives (volume vol, or the first with such an entry for
// vol 0) whose type is in the list (any for ntypes < 1); 0 with the volume, type and
// low-priority flag out, or -1.
t_errcode xpcoll_locatefile(char *name, short vol, short *outvol, t_fourcc *outtype,
                            t_fourcc *types, short ntypes, char *lowpriority);
// Opens the entry of the collective with that volume id as a read-only file; 0, or -1 when
// there is no such entry.
t_errcode xpcoll_openfile(short vol, char *name, t_filehandle **out, short permission);
// The entry's type when it is in the list (any for ntypes < 1); 0, or -1.
t_errcode xpcoll_getfiletype(short vol, char *name, t_fourcc *types, short ntypes,
                             t_fourcc *outtype);
// Loads a plug-in file held in an open collective (volume vol) so that it registers its
// classes; 0, or -1.
t_atom_long xpcoll_loadexternal(char *filename, t_symbol *classname, short vol);
// Opens the collective file of that folder; 0, or -1.
t_errcode xpcoll_open(char *name, short path, t_fourcc type, t_atom_long flag, short argc,
                      t_atom *argv);
