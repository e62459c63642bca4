// patcher domains: the proxy inlets and outlet arrays of domain objects, and the registration of
// a domain's class namespace.
#include "vek_patcherdomain.h"

#include <algorithm>

#include "runtime/core/class_internal.h"
#include "vek_class.h"
#include "vek_inout.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

template <typename T> T **new_array(t_atom_long entries) {
    auto bytes = static_cast<t_ptr_size>(entries + 1) * sizeof(T *);
    return static_cast<T **>(sysmem_newptrclear(bytes)); // the extra entry is the end mark
}

t_symbol *type_symbol(const char *type) {
    return type ? gensym(type) : nullptr;
}

} // namespace

t_errcode patcherdomain_makeinlets(t_object *x, t_atom_long count, t_proxy ***array,
                                   t_atom_long *location) {
    if (!array) return VEK_ERR_INVALID_PTR;
    *array = nullptr;
    if (count < 2) return VEK_ERR_NONE;
    t_proxy **a = new_array<t_proxy>(count - 1);
    if (!a) return VEK_ERR_OUT_OF_MEM;
    for (t_atom_long k = count - 1; k >= 1; --k)
        a[k - 1] = proxy_new(x, k, location);
    *array = a;
    return VEK_ERR_NONE;
}

t_errcode patcherdomain_makeoutlets(t_object *x, t_atom_long count, t_outlet ***array,
                                    const char *type) {
    if (!array) return VEK_ERR_INVALID_PTR;
    *array = nullptr;
    if (count < 1) return VEK_ERR_NONE;
    t_outlet **a = new_array<t_outlet>(count);
    if (!a) return VEK_ERR_OUT_OF_MEM;
    for (t_atom_long i = count - 1; i >= 0; --i)
        a[i] = outlet_construct(x, type_symbol(type));
    *array = a;
    return VEK_ERR_NONE;
}

t_errcode patcherdomain_inlets_resize(t_object *x, t_atom_long newcount, t_proxy ***array,
                                      t_atom_long oldcount) {
    if (!array) return VEK_ERR_INVALID_PTR;
    newcount = std::max<t_atom_long>(newcount, 1);
    oldcount = std::max<t_atom_long>(oldcount, 1);
    t_proxy **old = *array;
    t_proxy **a = newcount > 1 ? new_array<t_proxy>(newcount - 1) : nullptr;
    if (newcount > 1 && !a) return VEK_ERR_OUT_OF_MEM;
    for (t_atom_long k = 1; k < std::min(newcount, oldcount); ++k)
        a[k - 1] = old ? old[k - 1] : nullptr;
    for (t_atom_long k = oldcount; k < newcount; ++k)
        a[k - 1] = proxy_append(x, k, nullptr);
    for (t_atom_long k = oldcount - 1; k >= newcount; --k)
        if (old) proxy_delete(old[k - 1]);
    sysmem_freeptr(old);
    *array = a;
    return VEK_ERR_NONE;
}

t_errcode patcherdomain_outlets_resize(t_object *x, t_atom_long newcount, t_outlet ***array,
                                       t_atom_long oldcount, const char *type) {
    if (!array) return VEK_ERR_INVALID_PTR;
    t_outlet **old = *array;
    oldcount = old ? std::max<t_atom_long>(oldcount, 0) : 0;
    newcount = std::max<t_atom_long>(newcount, 0);
    t_outlet **a = newcount > 0 ? new_array<t_outlet>(newcount) : nullptr;
    if (newcount > 0 && !a) return VEK_ERR_OUT_OF_MEM;
    for (t_atom_long i = 0; i < std::min(newcount, oldcount); ++i)
        a[i] = old[i];
    for (t_atom_long i = oldcount; i < newcount; ++i)
        a[i] = outlet_append(x, nullptr, type_symbol(type));
    for (t_atom_long i = oldcount - 1; i >= newcount; --i)
        outlet_delete(old[i]); // the array's own surplus, from the last
    sysmem_freeptr(old);
    *array = a;
    return VEK_ERR_NONE;
}

t_errcode patcherdomain_freeinlets(t_object *, t_proxy **array) {
    for (t_proxy **p = array; p && *p; ++p)
        object_free(*p);
    sysmem_freeptr(array);
    return VEK_ERR_NONE;
}

t_errcode patcherdomain_freeoutlets(t_object *, t_outlet **array) {
    sysmem_freeptr(array);
    return VEK_ERR_NONE;
}

t_errcode patcherdomain_namespace_init(t_symbol *ns, method factory) {
    if (!ns) return VEK_ERR_INVALID_PTR;
    t_symbol *factories = gensym("jpatcher_classfactory");
    if (factory && !object_findregistered(factories, ns))
        if (void *f = object_new(gensym("nobox"), factories, ns, factory))
            object_register(factories, ns, f);
    if (class_findregistered(ns, gensym("newobj"), false)) return VEK_ERR_NONE;
    t_symbol *box = gensym("box");
    t_errcode err = class_copy(box, gensym("newobj"), ns, nullptr);
    t_errcode comment = class_copy(box, gensym("comment"), ns, nullptr);
    return err ? err : comment;
}

t_errcode patcherdomain_class_register(t_symbol *ns, t_class *c) {
    if (!c) return VEK_ERR_INVALID_PTR;
    c->c_flags &= ~CLASS_FLAG_BOX;
    class_register(ns, c);
    c->c_flags |= CLASS_FLAG_BOX;
    return VEK_ERR_NONE;
}
