// parameter.h: the parameter system's calls made when classes and objects are made.
#pragma once

#include "vek_types.h"

// Prepares a box class to publish a parameter.
void class_parameter_init(t_class *c);
// Initialises the parameter of a new object of a parameter class.
void object_parameter_autoinit(t_object *x);
// Class initialiser of "param_object".
void param_object_initclass();
// The patcher's parameter hub (made when create is nonzero), or null.
t_object *param_hub_get(t_object *toppatcher, t_atom_long create);
// Registers a colour attribute of the class as the default of a parameter colour.
void class_parameter_register_default_color(t_class *c, t_symbol *attrname, t_symbol *colorname);
// The object whose parameter the record is, or null once it is gone.
t_object *param_record_owner(t_object *record);
// Nonzero when the record's object lies in a sub-patcher saved in a file of its own.
t_atom_long param_record_in_file_patcher(t_object *record);
