// transport stand-ins: what automation adds to the parameter hub, which does nothing.
#include "transport/parameter.h"

// What automation adds to the parameter hub (declared in the transport's parameter_internal.h).
struct param_hub;
struct param_object;
void param_hub_addautomationmethods(t_class *);
void create_param_automation(param_hub *, param_object *);
void param_hub_output_automation(param_hub *, param_object *);

void param_hub_addautomationmethods(t_class *) {}

void create_param_automation(param_hub *, param_object *) {}

void param_hub_output_automation(param_hub *, param_object *) {}
