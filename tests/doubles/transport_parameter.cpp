// parameter double: the stand-ins of standins/transport_parameter.cpp, counted for tests.
#include "tests/doubles/transport_parameter.h"

#include <atomic>

namespace {

std::atomic<t_atom_long> g_classinits{0};
std::atomic<t_atom_long> g_autoinits{0};

} // namespace

t_atom_long class_parameter_init(t_class *) {
    g_classinits++;
    return 0;
}

void object_parameter_autoinit(t_object *) {
    g_autoinits++;
}

TransportRecord transport_record() {
    return TransportRecord{g_classinits.load(), g_autoinits.load()};
}
