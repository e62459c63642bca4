// object box stand-in: a "newobj" box that only holds its inner object, and the objects tests
// set for boxes of other "newobj" classes.
#include "standins/patcher_box.h"

#include <map>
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
std::mutex g_heldlock;
std::map<t_object *, t_object *> g_held; // boxes of other "newobj" classes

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
    if (!box) return nullptr;
    if (g_newobj_class && object_class(box) == g_newobj_class)
        return reinterpret_cast<t_jnewobj *>(box)->inner;
    std::lock_guard<std::mutex> guard(g_heldlock);
    auto it = g_held.find(box);
    return it == g_held.end() ? nullptr : it->second;
}

void jnewobj_standin_sethold(t_object *box, t_object *held) {
    std::lock_guard<std::mutex> guard(g_heldlock);
    if (held)
        g_held[box] = held;
    else
        g_held.erase(box);
}

t_object *jnewobj_standin_new(t_object *inner) {
    t_class *c = jnewobj_class();
    auto *x = c ? static_cast<t_jnewobj *>(object_alloc(c)) : nullptr;
    if (x) x->inner = inner;
    return x ? &x->ob : nullptr;
}
