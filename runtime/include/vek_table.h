/* vek_table.h: access to the data of a named table ("tabledata" object bound to the name).
   Threads: main thread only. */
#ifndef VEK_TABLE_H
#define VEK_TABLE_H

#include "vek_types.h"

VEK_BEGIN_C

/* Stores the table's handle of values in *hp and its size in *sp and answers 0 when the object
   bound to name is a "tabledata"; otherwise answers -1 and leaves both untouched. The handle
   stays the table's. */
VEK_EXPORT t_atom_long table_get(t_symbol *name, t_atom_long ***hp, t_atom_long *sp);
/* Tells the table's clients that its values changed ("modified"); 0, or -1 as table_get. */
VEK_EXPORT t_atom_long table_dirty(t_symbol *name);

VEK_END_C

#endif
