// parameter queries: what the windows ask of a parameter record that its attributes do not
// give.
#include "transport/parameter.h"
#include "transport/parameter_internal.h"

namespace {

t_param_object *as_record(t_object *record) {
    return reinterpret_cast<t_param_object *>(record);
}

} // namespace

t_object *param_record_owner(t_object *record) {
    t_param_object *x = as_record(record);
    return x ? x->p_owner : nullptr;
}

t_atom_long param_record_in_file_patcher(t_object *record) {
    t_param_object *x = as_record(record);
    return x && x->p_in_file_patcher ? 1 : 0;
}
