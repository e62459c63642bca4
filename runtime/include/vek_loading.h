/* vek_loading.h: plug-in object files, the name table of classes and their files, and queries
   about patcher objects. */
#ifndef VEK_LOADING_H
#define VEK_LOADING_H

#include "vek_types.h"

VEK_BEGIN_C

/* Marks a plug-in object file (".vke") as carrying object properties: the JSON text of a
   dictionary in the ELF section that the loader reads without loading the file. Use once at
   file scope: VEK_OBJECT_PROPERTIES("{\"kvofactoryexternal\": \"yes\"}"); */
#define VEK_OBJECT_PROPERTIES(json)                                                                \
    __attribute__((section("KVOOBJECTPROPERTIES"),                                                 \
                   used)) static const char vek_object_properties[] = json

/* The name-table file name of the class into buf (511 characters at most) and 1, or the class
   name itself and 0 when the table has no entry; 0 for a null buf or class name. */
VEK_EXPORT short nametab_filename(char *buf, t_symbol *classname);
/* The registered box class whose name equals name ignoring case (loading its file when
   needed), or null. */
VEK_EXPORT t_symbol *auxtable_checksym(t_symbol *name);
/* Retired: posts that it is no longer supported. */
VEK_EXPORT void inspector_open(t_object *x);
/* Retired: posts that it is no longer supported; 0. */
VEK_EXPORT t_atom_long force_install(void);

/* The patcher of an open window loaded from that file, else a new load of it; either is sent
   "vis". Null when nothing could be loaded. */
VEK_EXPORT t_object *onecopy_fileload(char *name, short path);
/* 1 when the object's class is "jpatcher", "newobj" (an object box) or "bpatcher", else 0. */
VEK_EXPORT t_atom_long ispatcher(t_object *x);
VEK_EXPORT t_atom_long isnewex(t_object *x);
VEK_EXPORT t_atom_long isbpatcher(t_object *x);
/* For an object box: the long its "understands" answers for the selector; otherwise 0. */
VEK_EXPORT t_atom_long newex_knows(t_object *box, t_symbol *selector);
/* The next sub-patcher of x (start with *index 0 and call until null), or null. */
VEK_EXPORT t_object *object_subpatcher(t_object *x, t_atom_long *index, void *arg);
/* Calls fn(patcher, arg) for every open patcher and sub-patcher once; fn returns nonzero to
   stop the walk. */
typedef t_atom_long (*t_patcher_eachfn)(t_object *patcher, void *arg);
VEK_EXPORT void patcher_eachdo(t_patcher_eachfn fn, void *arg);

VEK_END_C

#endif
