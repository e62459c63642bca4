// transport stand-ins for the parameters of new classes and objects: nothing to prepare. The
// tests link a counting double of every function here (tests/doubles/transport_parameter.cpp),
// so a function added here is added there too.
#include "transport/parameter.h"

void class_parameter_init(t_class *) {}

void object_parameter_autoinit(t_object *) {}
