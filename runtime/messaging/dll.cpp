// connection records: the "dll" class whose objects make up the connection lists of outlets
// and the incoming lists of inlets.
#include "runtime/core/class_internal.h"
#include "runtime/messaging/inout_internal.h"
#include "vek_class.h"
#include "vek_object.h"
#include "vek_symbol.h"

namespace {

// Joins the record's neighbours; a send walking this list on this thread steps past it.
void dll_free(t_dll *x) {
    outlet_walkforget(x);
    if (x->d_next) x->d_next->d_prev = x->d_prev;
    if (x->d_prev) x->d_prev->d_next = x->d_next;
}

t_class *dll_class() {
    static std::atomic<t_class *> c;
    return class_lazy(c, [] {
        t_class *k = class_new("dll", as_method(dll_new), as_method(dll_free), sizeof(t_dll),
                               nullptr, ATOM_CCALL, 0);
        if (k) class_register(gensym("nobox"), k);
        return k;
    });
}

} // namespace

t_dll *dll_new(t_dll *next) {
    t_class *c = dll_class();
    auto *x = c ? static_cast<t_dll *>(object_alloc(c)) : nullptr;
    if (!x) return nullptr;
    x->d_next = next;
    if (next) next->d_prev = x;
    return x;
}
