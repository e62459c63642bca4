/* vek_xpcoll.h: collectives, single files that bundle patchers, plug-in files and support files.
   An open collective is a volume of the path system: its volume id (counted up from 10) names
   it wherever a path id is taken, and its entries are read as files.
   Threads: main thread only (loading a collective opens patchers and plug-ins). */
#ifndef VEK_XPCOLL_H
#define VEK_XPCOLL_H

#include "vek_types.h"
#include "vek_atom.h"
#include "vek_path.h"
#include "vek_sysfile.h"
#include "vek_sysmem.h"

VEK_BEGIN_C

/* An open collective (class "xpcoll") and one entry of its directory (class "xpcentry"). */
typedef struct xpcoll t_xpcoll;
typedef struct xpcentry t_xpcentry;

/* Called for every patcher a load opens; its result replaces the loaded object. */
typedef void *(*t_xpcoll_clientfn)(void *arg, t_xpcoll *x, void *loaded);

/* Opens the collective file (type "vk@c") of the folder under the next volume id and, when load
   is nonzero, loads it with the atoms; the collective (its reference is the caller's), or null
   after the failure was posted. */
VEK_EXPORT t_xpcoll *xpcoll_open(char *name, short path, t_fourcc type, short load, short argc,
                                 t_atom *argv);
/* The same from an open file, which the collective then owns: types "vekc", "vk@c" and "vkfr"
   are read as collectives, any other file becomes a collective of one entry named name. */
VEK_EXPORT t_xpcoll *xpcoll_opensysfile(char *name, t_filehandle *file, t_fourcc type, short load,
                                        short argc, t_atom *argv);
/* The open collective holding an entry of that name; else, with data and handleflags given, a
   new collective in memory whose one entry holds a copy of the handle's bytes (data stays the
   caller's). It closes 60000 ms after its last reference goes. Null otherwise. */
VEK_EXPORT t_xpcoll *xpcoll_fromnameddata(t_handle *data, t_atom_long handleflags, char *name);
/* Extracts the support libraries, then loads the "init*" texts and the open-at-load patchers. */
VEK_EXPORT void xpcoll_load(t_xpcoll *x, short argc, t_atom *argv);
/* Counted references: the collective is freed when the count falls below 1 (a collective in
   memory 60000 ms later, unless a new reference comes first). */
VEK_EXPORT void xpcoll_reference(t_xpcoll *x);
VEK_EXPORT void xpcoll_dereference(t_xpcoll *x);
/* The volume id (0 while the collective is being written). */
VEK_EXPORT short xpcoll_getvol(t_xpcoll *x);
/* Opens the entry of the collective with that volume id as a read-only file; with no such
   collective, the file of that name found on the search path with the permission. 0, or -1
   when nothing is found. */
VEK_EXPORT t_errcode xpcoll_openfile(short vol, char *name, t_filehandle **out, short permission);
/* Every patcher that xpcoll_load opens is handed to fn(arg, x, patcher). */
VEK_EXPORT void xpcoll_setclientcallback(t_xpcoll *x, void *arg, t_xpcoll_clientfn fn);

/* Writing. The file is built under a temporary name beside the target, which it replaces at
   xpcoll_close; until then an existing collective of that name stays as it was. */
/* 0 with the new collective (volume id 0) in *out, or -1 after "%s: can't create file error %d". */
VEK_EXPORT t_errcode xpcoll_create(char *name, short path, t_xpcoll **out);
/* Appends the whole content of an open file (the caller closes it) as an entry; the entry, or
   null. */
VEK_EXPORT t_xpcentry *xpcoll_addfile(t_xpcoll *x, char *name, t_filehandle *source, t_fourcc type,
                                      t_atom_long flags, t_atom_ulong moddate);
/* Appends the handle's bytes (the caller keeps the handle); a nonzero restype also hides the
   entry. The entry, or null. */
VEK_EXPORT t_xpcentry *xpcoll_addhandle(t_xpcoll *x, char *name, t_handle *handle, t_fourcc type,
                                        t_fourcc restype, short resid, t_atom_long flags,
                                        t_atom_ulong moddate);
/* Writes the directory and the header, puts the file in place and frees the collective; 0, or
   -1 after the failure was posted (an existing target is then left untouched). */
VEK_EXPORT t_errcode xpcoll_close(t_xpcoll *x);

/* File usage: what an object's "fileusage" method reports of the files it needs, written as
   messages into the buffer w that the collecting dependency list passes. */
/* With path 0 the name is located (through the current project first) and path becomes the
   folder found, 0 when none; with a path only the name's last component is kept. */
VEK_EXPORT void fileusage_addfile(void *w, t_atom_long flags, const char *name, short path);
VEK_EXPORT void fileusage_addfilename(void *w, t_atom_long flags, const char *name);
VEK_EXPORT void fileusage_addpathname(void *w, t_atom_long flags, const char *name);
VEK_EXPORT void fileusage_copyfolder(void *w, const char *name, t_atom_long recursive);
VEK_EXPORT void fileusage_makefolder(void *w, const char *name);

VEK_END_C

#endif
