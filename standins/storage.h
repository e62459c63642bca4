// storage.h: stand-ins for storage: patcher loading and the dictionaries classes use.
#pragma once

#include "vek_types.h"

// Class prototypes and attribute defaults in dictionaries do not exist yet: null, -1 or nothing
// done.
t_object *dictionary_prototypefromclass(t_class *c);
t_errcode dictionary_appendattribute(t_object *d, t_symbol *key, t_symbol *attrname, t_object *obj);
t_errcode dictionary_defaultsprototype(t_object *d, t_class *c);

// Patcher files do not load yet: null (*err 0); the loads asked for are counted.
t_object *fileload_extended(char *name, short path, t_atom_long type, short argc, t_atom *argv,
                            short *err);
t_atom_long storage_fileloadcount();
// Fills exactly ten atoms with the symbols #0 to #9.
void crosshatch(t_atom *out);
