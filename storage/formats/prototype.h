// prototype.h: class prototypes and attribute defaults kept in dictionaries.
#pragma once

#include "vek_types.h"

// The class's prototype dictionary, or null.
t_object *dictionary_prototypefromclass(t_class *c);
// Appends the object's attribute to the dictionary under the key; 0 or -1.
t_errcode dictionary_appendattribute(t_object *d, t_symbol *key, t_symbol *attrname, t_object *obj);
// Fills the dictionary with the class's defaults and prototype where it has no entry; 0 or -1.
t_errcode dictionary_defaultsprototype(t_object *d, t_class *c);
