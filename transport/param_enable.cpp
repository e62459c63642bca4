// parameter classes: what class registration and object allocation call. Alone in its file:
// the tests' counting double takes its place.
#include "transport/parameter.h"
#include "transport/parameter_internal.h"

t_atom_long class_parameter_init(t_class *c) {
    param_class_prepare(c);
    return 0;
}

void object_parameter_autoinit(t_object *x) {
    param_object_autoprepare(x);
}
