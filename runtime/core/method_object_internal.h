// method objects, internal: making their class and copying attributes between them.
#pragma once

#include "vek_types.h"

// Makes and registers the class "method_object" (obex_init); classes given methods before it
// exists have no method objects for them.
void method_object_initclass();
// Gives to clones of the instance attributes of from (nothing for null).
void method_object_copyattrs(t_object *to, t_object *from);
// Sets the method object's attribute name to the one value (a long or a symbol), making the
// attribute when missing.
void method_object_mark(t_object *mo, t_symbol *name, t_atom *value);
// Makes and registers the class "object_reference" (obex_init).
void object_reference_initclass();
