/* vek_prototype.h: object prototypes, the saved box settings of the "object-prototypes" folder
   (one subfolder per class, one file per prototype), indexed at start-up.
   Threads: main thread only. */
#ifndef VEK_PROTOTYPE_H
#define VEK_PROTOTYPE_H

#include "vek_types.h"

VEK_BEGIN_C

struct dictionary;
struct binbuf;

/* Reads the prototype of the class (null: the first class found that has one of the name) into
   a new dictionary in *out, which the caller frees; the read's result, or -1 with *out null when
   there is none or its file is not a ".vekproto" file. */
VEK_EXPORT t_errcode prototype_lookup(t_symbol *classname, t_symbol *name, struct dictionary **out);
/* 1 when the class has a prototype of the name, else 0. */
VEK_EXPORT t_atom_long prototype_exists(t_symbol *classname, t_symbol *name);
/* The prototypes the class has (0 for none or a null class). */
VEK_EXPORT t_atom_long prototype_count(t_symbol *classname);
/* Reads the prototype's file as the old binary form into a new message buffer in *out, which the
   caller frees; the read's result, or -1 with *out untouched when there is no such prototype. */
VEK_EXPORT t_errcode prototype_readbinbuf(t_symbol *classname, t_symbol *name, struct binbuf **out);

VEK_END_C

#endif
