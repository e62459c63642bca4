// revealing objects: the patcher view of an object's patcher, found, made or brought forward,
// and the highlight of its box.
#include "tools/reveal.h"

#include <algorithm>
#include <vector>

#include "vek_atom.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_symbol.h"

namespace {

// Finds the view that displays an object's patcher and highlights or inspects objects in it.
// object_reveal gets the patcher from "#P", picks a view, and has bring_forward show it when
// asked. The functions taking an array reveal only the first object's patcher and send the whole
// array to that one view. A missing patcher or view ends the work without an error.
t_object *patcher_of(t_object *x) {
    t_object *patcher = nullptr;
    object_obex_lookup(x, gensym("#P"), &patcher);
    return patcher;
}

// Accepts null, so results of earlier lookups can be passed in without a test of their own.
bool understands(t_object *x, const char *selector) {
    return x && zgetfn(x, gensym(selector)) != nullptr;
}

t_object *send_object(t_object *x, const char *selector, t_object *arg = nullptr) {
    return static_cast<t_object *>(object_method(x, gensym(selector), arg));
}

// The patcher's first view, read through its attribute.
t_object *first_view(t_object *patcher) {
    return object_attr_getobj(patcher, gensym("firstview"));
}

t_object *itself(t_object *box) {
    return box;
}

t_object *assoc_of(t_object *patcher) {
    return understands(patcher, "getassoc") ? send_object(patcher, "getassoc") : nullptr;
}

// The patcher's "vis", then its first view.
t_object *show_patcher(t_object *patcher) {
    object_method(patcher, gensym("vis"));
    return first_view(patcher);
}

// A view of a patcher inside a bpatcher that is not the bpatcher's own: an open window view, the
// association's, a new one, or at last the bpatcher's.
t_object *window_view(t_object *patcher) {
    // The first view held by a bpatcher, kept as the last resort. With views [bpatcher's, window]
    // the loop returns the window; with the bpatcher's alone, the association or a new patcherview
    // is tried first.
    t_object *held = nullptr;
    auto count = static_cast<t_atom_long>(
        reinterpret_cast<t_ptr_int>(object_method(patcher, gensym("numviews"))));
    for (t_atom_long i = 0; i < count; ++i) {
        auto *view = static_cast<t_object *>(object_method(
            patcher, gensym("getnthview"), reinterpret_cast<void *>(static_cast<t_ptr_int>(i))));
        t_object *holder =
            understands(view, "getholder") ? send_object(view, "getholder") : nullptr;
        if (holder && object_classname(holder) == gensym("bpatcher_holder")) {
            if (!held) held = view;
        } else if (view) {
            return view;
        }
    }
    t_object *assoc = assoc_of(patcher);
    // This answer is returned even when null; bring_forward then asks once more and falls back to
    // the patcher's "vis".
    if (understands(assoc, "openassoc")) return send_object(assoc, "openassoc", patcher);
    auto *made = static_cast<t_object *>(
        object_new(gensym("nobox"), gensym("patcherview"), patcher, nullptr));
    return made ? made : held;
}

// An association that understands "openassoc" takes precedence over the view already picked, which
// is used only without one.
t_object *bring_forward(t_object *patcher, t_object *taken) {
    t_object *assoc = assoc_of(patcher);
    if (understands(assoc, "openassoc")) {
        if (t_object *view = send_object(assoc, "openassoc", patcher)) return view;
        return show_patcher(patcher);
    }
    if (!taken) return show_patcher(patcher);
    object_method(taken, gensym("vis"));
    return taken;
}

bool is_bpatcher(t_object *patcher) {
    // A patcher that sits in no box gives null here and counts as not being in a bpatcher.
    t_object *box = object_attr_getobj(patcher, gensym("box"));
    return box && object_classname(box) == gensym("bpatcher");
}

} // namespace

RevealHooks &reveal_hooks() {
    static RevealHooks hooks{itself};
    return hooks;
}

t_object *object_reveal(t_object *x, t_atom_long forward) {
    if (!x) return nullptr;
    t_object *patcher = patcher_of(x);
    // A box may have no "#P" of its own while the object inside it does, so the held object is
    // asked before giving up.
    if (!patcher && (object_classname(x) == gensym("newobj") || class_is_ui(object_class(x)))) {
        if (t_object *held = reveal_hooks().boxobject(x)) patcher = patcher_of(held);
    }
    if (!patcher) return nullptr;
    // For a bpatcher the first view may be the one embedded in its box, so bringing forward looks
    // for a separate window. Without forward nothing is opened, and the result is null when the
    // patcher has no view.
    t_object *taken = forward && is_bpatcher(patcher) ? window_view(patcher) : first_view(patcher);
    return forward ? bring_forward(patcher, taken) : taken;
}

void patcherview_tingeobjects(t_object *view, t_atom_long count, t_object **objects, t_atom *info) {
    if (!view || !objects) return;
    // A negative count becomes 0 and 300 becomes 256, so the vector's size and the count sent
    // always agree.
    count = std::clamp<t_atom_long>(count, 0, kTingeMax);
    std::vector<t_atom> atoms(static_cast<size_t>(count));
    for (t_atom_long i = 0; i < count; ++i)
        atom_setobj(&atoms[static_cast<size_t>(i)], objects[i]);
    object_method(view, gensym("tinge"), reinterpret_cast<void *>(static_cast<t_ptr_int>(count)),
                  atoms.data(), info, reinterpret_cast<void *>(1), reinterpret_cast<void *>(1),
                  nullptr);
}

void object_show(t_atom_long count, t_object **objects, t_atom *info) {
    if (!objects || count <= 0) return;
    if (t_object *view = object_reveal(objects[0], 1))
        patcherview_tingeobjects(view, count, objects, info);
}

// Takes the array before the count, the reverse of object_show.
void object_showinpatcher(t_object **objects, t_atom_long count) {
    if (!objects || count <= 0) return;
    if (t_object *view = object_reveal(objects[0], 0))
        patcherview_tingeobjects(view, count, objects, nullptr);
}

void object_inspect(t_atom_long count, t_object **objects) {
    if (!objects || count <= 0) return;
    t_object *view = object_reveal(objects[0], 1);
    if (!view) return;
    std::vector<t_atom> boxes;
    for (t_atom_long i = 0; i < count; ++i) {
        t_object *box = nullptr;
        // Objects without a "#B" box are left out, so three objects of which two have boxes send
        // two atoms. The message goes out even when no box was found, with a count of 0.
        if (object_obex_lookup(objects[i], gensym("#B"), &box) == 0 && box) {
            boxes.emplace_back();
            atom_setobj(&boxes.back(), box);
        }
    }
    object_method_typed(view, gensym("inspector"), static_cast<t_atom_long>(boxes.size()),
                        boxes.data(), nullptr);
}

void post_getpos(short *x, short *y) {
    if (x) *x = 0;
    if (y) *y = 0;
}
