// defaults.h: object defaults, the saved "defaultname" attribute values of classes.
#pragma once

#include "runtime/core/apphooks.h" // t_defaults_change
#include "vek_types.h"

// Registers the class's "defaultname" attributes with the object defaults.
void defaults_registerclassattr(t_class *c);
// The program-wide object-defaults object, made on first use; not owned; or null.
t_object *defaults_getobject();
// Writes to out the stored default of the class's attribute in the defaults object; 0, or
// nonzero without one.
t_errcode defaults_getattrvalue(t_symbol *classname, t_symbol *attrname, t_atom *out,
                                t_object *defaults);
// The default of the object's attribute: its class's entry in the object defaults. 0 with
// *argc atoms in *argv (the caller frees them with sysmem_freeptr), or -1 without one.
t_errcode defaults_getattratoms(t_object *x, t_symbol *attrname, t_atom_long *argc, t_atom **argv);
// 1 when the object's value of the attribute equals its default atom by atom, else 0.
t_atom_long defaults_attr_isdefault(t_object *x, t_symbol *attrname);

// Sets the object's attribute to the new default when its value still equals the old default
// atom by atom; a value of its own is kept.
void defaults_replaceifunchanged(t_object *x, t_defaults_change *change);
