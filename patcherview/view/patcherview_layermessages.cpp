// patcher view, box layer messages: a box's layers in this view, reached through its component;
// each answers -1 when the view shows no such box.
#include "patcherview/view/patcherview_internal.h"

#include "patcherview/boxcomponent.h"
#include "patcherview/canvas/boxlayer.h"
#include "patcherview/patchercomponent.h"
#include "runtime/host/nativecall.h"
#include "vek_class.h"

namespace {

// An error code travels in the pointer-sized return value of the message; widening it through
// t_ptr_int keeps the sign, so -1 arrives as -1 on a 64-bit platform too.
void *answer(t_errcode e) {
    return reinterpret_cast<void *>(static_cast<t_ptr_int>(e));
}

// Null when the view has no patcher component, when the box is null or when the lookup finds none;
// the callers below test for it before use.
BoxComponent *component_of(t_patcherview *x, t_object *box) {
    return x->patcherComponent && box ? x->patcherComponent->getBoxComponent(box) : nullptr;
}

// The failure answer is -1 cast to a pointer, which is not null, so a caller has to compare with
// -1 before using the result as a layer.
void *getboxlayer_method(t_patcherview *x, t_object *box, t_symbol *name) {
    BoxComponent *c = component_of(x, box);
    if (!c) return answer(-1);
    return c->getBoxLayer(name, true);
}

void *invalidateboxlayer_method(t_patcherview *x, t_object *box, t_symbol *name) {
    BoxComponent *c = component_of(x, box);
    return answer(c ? c->invalidateBoxLayer(name) : -1);
}

void *removeboxlayer_method(t_patcherview *x, t_object *box, t_symbol *name) {
    BoxComponent *c = component_of(x, box);
    return answer(c ? c->removeBoxLayer(name) : -1);
}

void *invalidateallboxlayers_method(t_patcherview *x, t_object *box) {
    BoxComponent *c = component_of(x, box);
    if (!c) return answer(-1);
    // This call's result is not passed on: the 0 below only says that the box has a component
    // here.
    c->invalidateAllBoxLayers();
    return answer(0);
}

} // namespace

void patcherview_addlayermessages(t_class *c) {
    boxlayer_initclass();
    class_addmethod(c, as_method(getboxlayer_method), "getboxlayer", ATOM_CCALL, 0);
    class_addmethod(c, as_method(invalidateboxlayer_method), "invalidateboxlayer", ATOM_CCALL, 0);
    class_addmethod(c, as_method(removeboxlayer_method), "removeboxlayer", ATOM_CCALL, 0);
    class_addmethod(c, as_method(invalidateallboxlayers_method), "invalidateallboxlayers",
                    ATOM_CCALL, 0);
}
