// The class "magnifier": the one magnifier of the program, its two views and the mirroring of the
// views' shared attributes.
#include "patcherview/magnifier/magnifier.h"

#include <mutex>

#include "runtime/host/nativecall.h"
#include "vek_atom.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// Wraps a PatcherMagnifierComponent in a runtime object, so that the two views have an object to
// notify. magnifier_toggle makes that object on first use and keeps it in magnifier_one for later
// toggles. The component stores its views through the object's attributes, whose setter attaches
// the object to them; their notifications then arrive in magnifier_notify, which copies a shared
// attribute to the other view or has the component drop the floating one.
struct t_magnifier {
    // Has to stay the first member: magnifier_component casts a t_object pointer straight to
    // t_magnifier.
    t_object ob;
    PatcherMagnifierComponent *component;
    t_object *patcherview;
    t_object *floatingpatcherview;
};

t_class *magnifier_class = nullptr;
t_object *magnifier_one = nullptr;
bool magnifier_copying = false; // a mirrored change being copied does not come back

t_symbol *magnifier_sym(const char *text) {
    return gensym(text);
}

void *magnifier_result(t_atom_long value) {
    return reinterpret_cast<void *>(static_cast<t_ptr_int>(value));
}

} // namespace

void magnifier_copyattr(t_object *from, t_object *to, t_symbol *name) {
    // When "locked" is copied to the floating view, that view reports a change of its own, which
    // magnifier_notify would copy back to the source; the flag ends the nested call here.
    if (magnifier_copying || !from || !to) return;
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    if (object_attr_getvalueof(from, name, &ac, &av) != VEK_ERR_NONE) return;
    // No return may come between the two assignments of the flag, or mirroring would stay off.
    magnifier_copying = true;
    object_attr_setvalueof(to, name, ac, av);
    magnifier_copying = false;
    if (av) sysmem_freeptr(av);
}

namespace {

void *magnifier_notify(t_magnifier *x, t_symbol *, t_symbol *msg, void *sender, void *data) {
    PatcherMagnifierComponent *c = x->component;
    if (!c || !sender) return nullptr;
    auto *from = static_cast<t_object *>(sender);
    t_object *source = c->getSourceView(), *floating = c->getFloatingView();
    if (from != source && from != floating) return nullptr;
    if (msg == magnifier_sym("free")) {
        c->releaseFloatingView();
        return nullptr;
    }
    if (msg != magnifier_sym("attr_modified") || !data) return nullptr;
    auto *name = static_cast<t_symbol *>(object_method(data, magnifier_sym("getname")));
    // The new value is not read: hiding and showing the source both drop the floating view, and a
    // later update makes a fresh one. On the floating view "visible" falls through and is not
    // mirrored.
    if (name == magnifier_sym("visible") && from == source) {
        c->releaseFloatingView();
        return nullptr;
    }
    if (name && c->isMirrored(name))
        magnifier_copyattr(from, from == source ? floating : source, name);
    return nullptr;
}

// Setting a view attaches the magnifier to it and detaches it from the view it replaces.
template <t_object *t_magnifier::*Field>
void *magnifier_setview(t_magnifier *x, void *, t_atom_long ac, t_atom *av) {
    t_object *view = ac > 0 && av && atom_gettype(av) == ATOM_OBJ
                         ? static_cast<t_object *>(atom_getobj(av))
                         : nullptr;
    if (x->*Field == view) return magnifier_result(VEK_ERR_NONE);
    // The field is the record of what is attached, so the old view is detached before the field is
    // overwritten.
    if (x->*Field) object_detach_byptr(x, x->*Field);
    x->*Field = view;
    if (view) object_attach_byptr(x, view);
    return magnifier_result(VEK_ERR_NONE);
}

template <typename T> t_ptr_int magnifier_offset(T t_magnifier::*member) {
    const t_magnifier *base = nullptr;
    return reinterpret_cast<t_ptr_int>(&(base->*member));
}

void *magnifier_objnew(t_symbol *, t_atom_long, t_atom *) {
    auto *x = static_cast<t_magnifier *>(object_alloc(magnifier_class));
    if (!x) return nullptr;
    x->component = new PatcherMagnifierComponent(&x->ob);
    return x;
}

// The component's destructor sets both view attributes of this object to null, which detaches it
// from the views, so it has to run while x is still intact. Clearing magnifier_one lets the next
// toggle make a new magnifier.
void magnifier_free(t_magnifier *x) {
    delete x->component;
    x->component = nullptr;
    if (magnifier_one == &x->ob) magnifier_one = nullptr;
}

void magnifier_initclass() {
    static std::once_flag once;
    // The body is not repeated after a failed class_new: magnifier_class then stays null and
    // magnifier_component answers null.
    std::call_once(once, [] {
        t_class *c =
            class_new("magnifier", as_method(magnifier_objnew), as_method(magnifier_free),
                      static_cast<t_atom_long>(sizeof(t_magnifier)), nullptr, ATOM_LISTARGS, 0);
        if (!c) return;
        class_addmethod(c, as_method(magnifier_notify), "notify", ATOM_CCALL, 0);
        class_addattr(c, attr_offset_new("patcherview", magnifier_sym("object"), 0, nullptr,
                                         as_method(magnifier_setview<&t_magnifier::patcherview>),
                                         magnifier_offset(&t_magnifier::patcherview)));
        class_addattr(
            c, attr_offset_new("floatingpatcherview", magnifier_sym("object"), 0, nullptr,
                               as_method(magnifier_setview<&t_magnifier::floatingpatcherview>),
                               magnifier_offset(&t_magnifier::floatingpatcherview)));
        class_register(magnifier_sym("nobox"), c);
        magnifier_class = c;
    });
}

} // namespace

t_object *magnifier_new(t_object *) {
    magnifier_initclass();
    return static_cast<t_object *>(object_new(magnifier_sym("nobox"), magnifier_sym("magnifier")));
}

PatcherMagnifierComponent *magnifier_component(t_object *magnifier) {
    if (!magnifier || !magnifier_class || object_class(magnifier) != magnifier_class)
        return nullptr;
    return reinterpret_cast<t_magnifier *>(magnifier)->component;
}

void magnifier_toggle(t_object *app) {
    // If making the object fails, magnifier_one stays null and the next toggle tries again.
    if (!magnifier_one) magnifier_one = magnifier_new(app);
    if (PatcherMagnifierComponent *c = magnifier_component(magnifier_one)) c->toggleVisible();
}

t_object *magnifier_get() {
    return magnifier_one;
}
