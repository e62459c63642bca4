// storage.h: stand-ins for storage: the dictionaries classes use.
#pragma once

#include "vek_types.h"

// Class prototypes and attribute defaults in dictionaries do not exist yet: null, -1 or nothing
// done.
t_object *dictionary_prototypefromclass(t_class *c);
t_errcode dictionary_appendattribute(t_object *d, t_symbol *key, t_symbol *attrname, t_object *obj);
t_errcode dictionary_defaultsprototype(t_object *d, t_class *c);
