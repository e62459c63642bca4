// transport stand-ins: the parameter system's class initialisers and queries, and what
// automation adds to the parameter hub, which do nothing.
#include "transport/parameter.h"
#include "transport/transport_init.h"

void param_global_free() {}

void class_parameter_register_default_color(t_class *, t_symbol *, t_symbol *) {}

// What automation adds to the parameter hub (declared in the transport's parameter_internal.h).
struct param_hub;
struct param_object;
void param_hub_addautomationmethods(t_class *);
void create_param_automation(param_hub *, param_object *);
void param_hub_output_automation(param_hub *, param_object *);

void param_hub_addautomationmethods(t_class *) {}

void create_param_automation(param_hub *, param_object *) {}

void param_hub_output_automation(param_hub *, param_object *) {}
