// method objects, for the host: marking a method object with an attribute.
#pragma once

#include "vek_types.h"

// Sets the method object's attribute name to the one value (a long or a symbol), making the
// attribute when missing.
void method_object_mark(t_object *mo, t_symbol *name, t_atom *value);
