// object box stand-ins: the class factory of a patcher's namespace, and what tests use of object
// boxes: a box of an unregistered class named "newobj" that holds an object it does not own, and
// the object a box of another class named "newobj" holds.
#include "standins/patcher_box.h"

#include <mutex>

#include "patcher/jnewobj_internal.h"
#include "patcher/jpatcher_internal.h"
#include "patcher/textfield.h"
#include "runtime/host/nativecall.h"
#include "vek_atom.h"
#include "vek_class.h"
#include "vek_object.h"
#include "vek_symbol.h"

namespace {

// A box of a class named "newobj" that only holds an object.
struct t_heldbox {
    t_object ob;
    t_object *inner;
};

t_class *g_heldbox_class = nullptr;

void *heldbox_free(t_heldbox *x) {
    jnewobj_setheld(&x->ob, nullptr);
    return nullptr;
}

} // namespace

void jnewobj_standin_initclass() {
    static std::once_flag once;
    std::call_once(once, [] {
        newobj_initclass();
        textfield_initclass();
    });
}

void jnewobj_standin_sethold(t_object *box, t_object *held) {
    jnewobj_setheld(box, held);
}

t_object *jnewobj_standin_new(t_object *inner) {
    static std::once_flag once;
    std::call_once(once, [] {
        g_heldbox_class =
            class_new("newobj", nullptr, as_method(heldbox_free), sizeof(t_heldbox), nullptr, 0);
    });
    auto *x = static_cast<t_heldbox *>(object_alloc(g_heldbox_class));
    if (!x) return nullptr;
    x->inner = inner;
    jnewobj_setheld(&x->ob, inner);
    return &x->ob;
}
