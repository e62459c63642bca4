// transport stand-ins: the parameter calls are counted so that their callers can be tested.
#include "standins/transport.h"

#include <atomic>

#include "transport/transport_init.h"

namespace {

std::atomic<t_atom_long> class_inits{0};
std::atomic<t_atom_long> auto_inits{0};

} // namespace

void class_parameter_init(t_class *c) {
    (void)c;
    class_inits++;
}

void object_parameter_autoinit(t_object *x) {
    (void)x;
    auto_inits++;
}

void param_object_initclass() {}

TransportRecord transport_record() {
    return TransportRecord{class_inits.load(), auto_inits.load()};
}

void itm_initclass() {}

void param_global_free() {}

t_object *param_hub_get(t_object *, t_atom_long) {
    return nullptr;
}

void class_parameter_register_default_color(t_class *, t_symbol *, t_symbol *) {}
