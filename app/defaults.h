// defaults.h: object defaults, the saved "defaultname" attribute values of classes.
#pragma once

#include "vek_types.h"

// Registers the class's "defaultname" attributes with the object defaults.
void defaults_registerclassattr(t_class *c);
// The program-wide object-defaults object, made on first use; not owned; or null.
t_object *defaults_getobject();
// Writes to out the stored default of the class's attribute in the defaults object; 0, or
// nonzero without one.
t_errcode defaults_getattrvalue(t_symbol *classname, t_symbol *attrname, t_atom *out,
                                t_object *defaults);
