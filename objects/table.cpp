// table access: plug-in objects reach the values of a named table through the "tabledata"
// object bound to its name.
#include "vek_table.h"

#include "runtime/host/object.h"
#include "vek_class.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_symbol.h"

namespace {

t_object *table_data(t_symbol *name) {
    t_object *thing = name ? name->s_thing : nullptr;
    if (!thing || !object_valid(thing)) return nullptr;
    return object_classname_compare(thing, gensym("tabledata")) ? thing : nullptr;
}

} // namespace

t_atom_long table_get(t_symbol *name, t_atom_long ***hp, t_atom_long *sp) {
    t_object *data = table_data(name);
    if (!data) return -1;
    object_method(data, gensym("gettabhandle"), hp);
    object_method(data, gensym("getsize"), sp);
    return 0;
}

t_atom_long table_dirty(t_symbol *name) {
    t_object *data = table_data(name);
    if (!data) return -1;
    object_notify(data, gensym("modified"), nullptr);
    return 0;
}
