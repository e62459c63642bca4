// patcher view, the messages about its window and its place in the program: closing rules,
// activation, temporary windows, what it forwards to its window, owner or patcher, file drags,
// and the messages it takes without doing anything.
#include "patcherview/view/patcherview_internal.h"

#include "patcherview/patchercomponent.h"
#include "runtime/host/nativecall.h"
#include "vek_atom.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_jbox.h"
#include "vek_jpatcher.h"
#include "vek_linklist.h"
#include "vek_object.h"
#include "vek_symbol.h"

namespace {

t_symbol *S(const char *s) {
    return gensym(s);
}

void *answer(t_atom_long v) {
    return reinterpret_cast<void *>(static_cast<t_ptr_int>(v));
}

t_atom_long numviews(t_patcherview *x) {
    return object_attr_getlong(x->patcher, S("numviews"));
}

// With two or more views the patcher stays open in another one, so closing is not refused and the
// patcher isn't asked. The patcher decides only for its last view.
void *forbidclose_method(t_patcherview *x) {
    if (numviews(x) >= 2 || !zgetfn(x->patcher, S("forbidclose"))) return answer(0);
    return object_method(x->patcher, S("forbidclose"));
}

// Answers 1 only when the patcher can be modified and its p_path is negative; a patcher with a
// path of 0 or more gets 0.
void *refcountoverride_method(t_patcherview *x) {
    const bool modifiable = object_attr_getlong(x->patcher, S("allowmod")) != 0;
    return answer(modifiable && reinterpret_cast<t_jpatcher *>(x->patcher)->p_path < 0 ? 1 : 0);
}

void take_commandtarget(t_patcherview *x) {
    t_object *before = object_attr_getobj(x->window, S("commandtarget"));
    // The old target is deactivated before the new one is set. When it is another patcher view,
    // this runs activate_method with state 0, which does not take the target itself, so the
    // exchange does not recurse. The comparison with this view keeps it from deactivating itself.
    if (before && before != &x->ob) object_method(before, S("activate"), t_atom_long{0});
    object_attr_setobj(x->window, S("commandtarget"), &x->ob);
}

void *activate_method(t_patcherview *x, t_atom_long state) {
    // Both sides are reduced to true or false, so state 5 on a view whose active is 1 is no change
    // and sends nothing.
    if ((state != 0) == (x->active != 0)) return nullptr;
    if (x->window && state) take_commandtarget(x);
    x->active = state ? 1 : 0;
    if (PatcherComponent *pc = x->patcherComponent) {
        // A cord being drawn cannot go on in a view that loses activation, so its drag ends before
        // the repaint.
        if (!state && pc->isMakingCord()) pc->endCordDrag();
        pc->repaint();
    }
    // The flag works once: it is cleared at the next real change of state. By then active is
    // updated and the component repainted; only the broadcast to the boxes is left out.
    // window_method sets it.
    if (x->skipNextActivation) {
        x->skipNextActivation = 0;
        return nullptr;
    }
    // A view being freed still records its state but no longer sends it to the patcher's boxes.
    if (!x->freeing) patcherview_broadcastactive(x, state);
    return nullptr;
}

// Shows or hides the temporary windows along with the program's activity: a nonzero flag sends
// "vis", 0 sends "invis", each with this view as argument. The list does not exist until
// addtempwindow_method first needs it.
void *processactive_method(t_patcherview *x, t_atom_long flag) {
    if (!x->tempwindows) return nullptr;
    t_symbol *selector = S(flag ? "vis" : "invis");
    for (t_atom_long i = 0, n = linklist_getsize(x->tempwindows); i < n; ++i)
        if (auto *o = static_cast<t_object *>(linklist_getindex(x->tempwindows, i)))
            object_method(o, selector, x);
    return nullptr;
}

void *addtempwindow_method(t_patcherview *x, t_object *o) {
    if (!x->tempwindows) x->tempwindows = linklist_new();
    if (x->tempwindows) linklist_append(x->tempwindows, o);
    return nullptr;
}

void *removetempwindow_method(t_patcherview *x, t_object *o) {
    if (x->tempwindows) linklist_chuckobject(x->tempwindows, o);
    return nullptr;
}

// The selector is a template argument, so one body serves several messages while each keeps a
// plain function pointer for the class. A string literal cannot be such an argument, which is why
// the names are arrays with static storage. Without a window the answer is null.
template <const char *Selector> void *forward2_method(t_patcherview *x, void *a, void *b) {
    if (x->window) return object_method(x->window, S(Selector), a, b);
    return nullptr;
}

constexpr char kSavewindow[] = "savewindow";
constexpr char kFullscreen[] = "fullscreen";
constexpr char kTopmost[] = "topmost";

// Re-creating the native window hides and shows the view: no "closebang" and no activation
// broadcast for that.
void *window_method(t_patcherview *x, t_symbol *, t_atom_long argc, t_atom *argv) {
    if (argc < 1 || !argv || !x->window) return nullptr;
    // The previous value is kept and put back after the call, so a flag that was already raised
    // stays raised.
    const char noCloseBang = x->noCloseBang;
    // Only "exec" on a visible view gets this treatment; other arguments pass straight to the
    // window. Both flags must be set before the call, since the hide and show happen inside it.
    // skipNextActivation is not reset here: activate_method consumes it.
    if (x->visible && argv->a_type == ATOM_SYM && atom_getsym(argv) == S("exec")) {
        x->skipNextActivation = 1;
        x->noCloseBang = 1;
    }
    object_method_typed(x->window, S("window"), argc, argv, nullptr);
    x->noCloseBang = noCloseBang;
    return nullptr;
}

void *getwind_method(t_patcherview *x, t_object **out) {
    // A view without a window answers itself, so the result is null only when the window's own
    // "getwind" answers null.
    auto *wind =
        x->window ? static_cast<t_object *>(object_method(x->window, S("getwind"))) : &x->ob;
    if (out) *out = wind;
    return wind;
}

void *getsyswind_method(t_patcherview *x) {
    return x->window ? object_method(x->window, S("getsyswind")) : nullptr;
}

void *nativewindow_method(t_patcherview *x, void **out) {
    void *handle = getsyswind_method(x);
    // When the window gives no handle, the native peer that holds the component is used instead.
    // The peer exists only while the component is on the desktop or inside something that is, so
    // the result can still be null.
    if (!handle && x->patcherComponent)
        if (juce::ComponentPeer *peer = x->patcherComponent->getPeer())
            handle = peer->getNativeHandle();
    if (out) *out = handle;
    return handle;
}

// The owner is asked under the shorter name "drawsresizer"; without an owner that implements it
// the answer is 0.
void *ownerdrawsresizer_method(t_patcherview *x) {
    if (!patcherview_ownerhas(x, "drawsresizer")) return answer(0);
    return object_method(x->owner, S("drawsresizer"), x);
}

void *updatelookandfeel_method(t_patcherview *x) {
    if (patcherview_ownerhas(x, "updatelookandfeel"))
        object_method(x->owner, S("updatelookandfeel"), x);
    return nullptr;
}

template <const char *Selector> void *recreate_method(t_patcherview *x) {
    for (t_object *box = jpatcher_get_firstobject(x->patcher); box; box = jbox_get_nextobject(box))
        if (zgetfn(box, S(Selector))) object_method(box, S(Selector), x);
    return nullptr;
}

constexpr char kRecreateVis[] = "recreate_vis";
constexpr char kRecreateInvis[] = "recreate_invis";

void *extension_method(t_patcherview *x, void *a, void *b) {
    return object_method(x->patcher, S("extension"), a, b);
}

// The view has just one patcher, at index 0; null for any other index lets a caller that counts
// upward stop.
void *subpatcher_method(t_patcherview *x, t_atom_long index) {
    return index == 0 ? x->patcher : nullptr;
}

// File drags go to the owner when it implements the selector.
template <const char *Selector> void *filedrag_method(t_patcherview *x, void *at, void *drag) {
    if (!patcherview_ownerhas(x, Selector)) return answer(0);
    return object_method(x->owner, S(Selector), x, at, drag);
}

constexpr char kDragenter[] = "dragenter";
constexpr char kDragmove[] = "dragmove";
constexpr char kDragexit[] = "dragexit";
constexpr char kDropfiles[] = "dropfiles";

void *isinterestedinfiledrag_method(t_patcherview *x, void *at, void *drag) {
    // An explicit answer from the owner wins. Otherwise being able to take "dropfiles" counts as
    // interest, so an owner need not implement both.
    if (patcherview_ownerhas(x, "isinterestedinfiledrag"))
        return object_method(x->owner, S("isinterestedinfiledrag"), x, at, drag);
    return answer(patcherview_ownerhas(x, "dropfiles") ? 1 : 0);
}

void *ignored_method(t_patcherview *) {
    return nullptr;
}

} // namespace

void patcherview_broadcastactive(t_patcherview *x, t_atom_long state) {
    for (t_object *box = jpatcher_get_firstobject(x->patcher); box;
         box = jbox_get_nextobject(box)) {
        // The class is tested on the object inside the box, not on the box. Boxes without an
        // object are skipped, and only objects of class "active" receive the state, as an "int"
        // message.
        t_object *o = jbox_get_object(box);
        if (o && object_classname(o) == S("active")) object_method(o, S("int"), state);
    }
}

// Also covers a view without an owner, so callers may send to x->owner right after a true answer
// without another null test.
bool patcherview_ownerhas(t_patcherview *x, const char *selector) {
    return x->owner && zgetfn(x->owner, gensym(selector));
}

void patcherview_addwindowmessages(t_class *c) {
    // The last field is true only for "window", whose handler takes a symbol, a count and an atom
    // array; the other handlers take their arguments directly.
    const PatcherViewMessage messages[] = {
        {"forbidclose", as_method(forbidclose_method), false},
        {"refcountoverride", as_method(refcountoverride_method), false},
        {"activate", as_method(activate_method), false},
        {"processactive", as_method(processactive_method), false},
        {"addtempwindow", as_method(addtempwindow_method), false},
        {"removetempwindow", as_method(removetempwindow_method), false},
        {"savewindow", as_method(forward2_method<kSavewindow>), false},
        {"fullscreen", as_method(forward2_method<kFullscreen>), false},
        {"topmost", as_method(forward2_method<kTopmost>), false},
        {"window", as_method(window_method), true},
        {"getwind", as_method(getwind_method), false},
        {"getsyswind", as_method(getsyswind_method), false},
        {"nativewindow", as_method(nativewindow_method), false},
        {"ownerdrawsresizer", as_method(ownerdrawsresizer_method), false},
        {"updatelookandfeel", as_method(updatelookandfeel_method), false},
        {"recreate_vis", as_method(recreate_method<kRecreateVis>), false},
        {"recreate_invis", as_method(recreate_method<kRecreateInvis>), false},
        {"extension", as_method(extension_method), false},
        {"subpatcher", as_method(subpatcher_method), false},
        {"isinterestedinfiledrag", as_method(isinterestedinfiledrag_method), false},
        {"dragenter", as_method(filedrag_method<kDragenter>), false},
        {"dragmove", as_method(filedrag_method<kDragmove>), false},
        {"dragexit", as_method(filedrag_method<kDragexit>), false},
        {"dropfiles", as_method(filedrag_method<kDropfiles>), false},
    };
    patcherview_addmessages(c, messages);
    // These names are registered so that a sender looking them up finds a method and gets null
    // back.
    for (const char *name :
         {"saveboxprototype", "listprototypes", "listboxprototype", "applyboxprototype",
          "listboxcontextitems", "boxcontextitems", "atbclick", "findresults1clicked"})
        class_addmethod(c, as_method(ignored_method), name, ATOM_CCALL, 0);
}
