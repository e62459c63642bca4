// prototype.h: class prototypes and attribute values kept in dictionaries.
#pragma once

#include "vek_types.h"

struct dictionary;

// The class's prototype dictionary (read-only, owned by the class, made on first use), or null.
struct dictionary *dictionary_prototypefromclass(t_class *c);
// Stores the object's value of its attribute attrname under key: one value as an atom, more as
// an atom array; the getter's error, or -1 without the attribute.
t_errcode dictionary_appendattribute(struct dictionary *d, t_symbol *key, t_symbol *attrname,
                                     t_object *obj);
// Sets the object's attribute attrname from the value under key, else the class prototype's;
// the setter's result, or -1 without a value.
t_errcode dictionary_getattribute(struct dictionary *d, t_symbol *key, t_symbol *attrname,
                                  t_object *obj);
// Adds to d every default attribute value of the class that d lacks; 0.
t_errcode dictionary_defaultsprototype(struct dictionary *d, t_class *c);
// Sets the object's attribute from the first value of d that fits it; the setter's result, or -1
// when none fits.
t_errcode attr_pastefromdictionary(struct dictionary *d, t_object *x, t_symbol *name);
