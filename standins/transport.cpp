// transport stand-ins: the parameter system's class initialisers and queries, which do
// nothing.
#include "transport/parameter.h"
#include "transport/transport_init.h"

void param_global_free() {}

void class_parameter_register_default_color(t_class *, t_symbol *, t_symbol *) {}
