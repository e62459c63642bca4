// transport stand-ins: the parameter system's class initialisers and queries, which do nothing.
#include "transport/parameter.h"
#include "transport/transport_init.h"

void param_object_initclass() {}

void param_global_free() {}

t_object *param_hub_get(t_object *, t_atom_long) {
    return nullptr;
}

void class_parameter_register_default_color(t_class *, t_symbol *, t_symbol *) {}
