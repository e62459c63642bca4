// parameter.h: the parameter system's calls made when classes and objects are made.
#pragma once

#include "vek_parameter.h"
#include "vek_types.h"

// Prepares a box class to publish a parameter.
void class_parameter_init(t_class *c);
// Initialises the parameter of a new object of a parameter class.
void object_parameter_autoinit(t_object *x);
// Class initialiser of "param_object".
void param_object_initclass();
// The patcher's parameter hub (made when create is nonzero), or null.
t_object *param_hub_get(t_object *toppatcher, t_atom_long create);
