// object box stand-in: a "newobj" box that only holds its inner object.
#include "standins/patcher_box.h"

#include <mutex>

#include "runtime/core/nativecall_internal.h"
#include "vek_class.h"
#include "vek_object.h"
#include "vek_symbol.h"

namespace {

struct t_jnewobj {
    t_object ob;
    t_object *inner;
};

t_class *g_newobj_class = nullptr;

void *jnewobj_construct() {
    return nullptr;
}

t_class *jnewobj_class() {
    static std::once_flag once;
    std::call_once(once, [] {
        g_newobj_class = class_new("newobj", as_method(jnewobj_construct), nullptr,
                                   sizeof(t_jnewobj), nullptr, ATOM_CCALL, 0);
    });
    return g_newobj_class;
}

} // namespace

t_object *jnewobj_getobject(t_object *box) {
    if (!box || !g_newobj_class || object_class(box) != g_newobj_class) return nullptr;
    return reinterpret_cast<t_jnewobj *>(box)->inner;
}

t_object *jnewobj_standin_new(t_object *inner) {
    t_class *c = jnewobj_class();
    auto *x = c ? static_cast<t_jnewobj *>(object_alloc(c)) : nullptr;
    if (x) x->inner = inner;
    return x ? &x->ob : nullptr;
}
