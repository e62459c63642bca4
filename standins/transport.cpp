// transport stand-ins: the parameter system's class initialisers and queries, which do nothing.
#include "transport/parameter.h"

void param_object_initclass() {}

t_object *param_hub_get(t_object *, t_atom_long) {
    return nullptr;
}
