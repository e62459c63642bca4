// storage stand-ins: class prototypes and attribute defaults in dictionaries, which find
// nothing.
#include "storage/formats/prototype.h"

t_object *dictionary_prototypefromclass(t_class *) {
    return nullptr;
}

t_errcode dictionary_appendattribute(t_object *, t_symbol *, t_symbol *, t_object *) {
    return VEK_ERR_GENERIC;
}

t_errcode dictionary_defaultsprototype(t_object *, t_class *) {
    return VEK_ERR_NONE;
}
