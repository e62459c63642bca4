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

// What the parameter hub needs of boxes, filled by the patcher's start-up. Until filled a box has
// the empty path, no path finds a box and a box holds no object.
struct ParamHubHooks {
    // The box's path from its top patcher (ids joined by "::").
    t_symbol *(*box_path)(t_object *box);
    // The box at that path below the patcher, or null.
    t_object *(*resolve_boxpath)(t_object *patcher, t_symbol *path);
    // The object the box holds, or null.
    t_object *(*box_object)(t_object *box);
};
ParamHubHooks &param_hub_hooks();
