// jpatcher old boxes: the boxes of old text patchers ("button", "toggle", "user" ...), made from
// their old arguments, or a placeholder box in their place when the class cannot be made.
#include <vector>

#include "patcher/jboxes_internal.h"
#include "patcher/jpatcher.h"
#include "patcher/jpatcher_internal.h"
#include "runtime/host/class.h"
#include "runtime/host/object.h"
#include "vek_atom.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_dictionary.h"
#include "vek_object.h"
#include "vek_symbol.h"

namespace {

// The cast drops the signature, so the compiler cannot check that a function matches the argument
// types it is registered with.
template <typename F> method fn(F f) {
    return reinterpret_cast<method>(f);
}

// Stands in when no callback is set, so g_collecting can be called without a null test.
bool no_collecting() {
    return false;
}

t_jpatcher_presetcollecting g_collecting = no_collecting;

// What an old box message asks for: the class, an argument put before the old ones, and the old
// arguments left.
struct OldBox {
    // Null means the message could not be read; jpatcher_newoldbox then makes no box, not even a
    // placeholder.
    t_symbol *classname = nullptr;
    t_symbol *extra = nullptr;
    t_atom_long argc = 0;
    // Points into the caller's atoms, so it is good only while the message is handled.
    t_atom *argv = nullptr;
};

// "user com 10 20" becomes class "comment", extra "twobytecomment" and the arguments 10 20. Other
// "user" messages take their class from the first atom, and a null argv counts as no arguments.
OldBox read_oldbox(t_symbol *selector, t_atom_long argc, t_atom *argv) {
    OldBox box{selector, nullptr, argv ? argc : 0, argv};
    if (selector == JSYM("user")) {
        if (box.argc < 1 || argv->a_type != ATOM_SYM) return {};
        box.classname = atom_getsym(argv);
        ++box.argv;
        --box.argc;
        if (box.classname == JSYM("com")) {
            box.classname = JSYM("comment");
            box.extra = JSYM("twobytecomment");
        }
    } else if (selector == JSYM("vpicture")) {
        box.classname = JSYM("fpic");
    }
    return box;
}

// The placeholder keeps the box's place: the first two old arguments at the default size.
t_object *placeholder(t_jpatcher *x, const OldBox &old) {
    // Old arguments 30 40 give the rectangle 30 40 100 20; a missing position counts as 0.
    constexpr double kWidth = 100.0, kHeight = 20.0;
    t_dictionary *d = dictionary_new();
    if (!d) return nullptr;
    t_atom rect[4];
    atom_setfloat(rect, old.argc > 0 ? atom_getfloat(old.argv) : 0);
    atom_setfloat(rect + 1, old.argc > 1 ? atom_getfloat(old.argv + 1) : 0);
    atom_setfloat(rect + 2, kWidth);
    atom_setfloat(rect + 3, kHeight);
    dictionary_appendatoms(d, JSYM("patching_rect"), 4, rect);
    t_jbox *box = jpatcher_newplaceholderbox(x, old.classname, d);
    object_free(d);
    return box ? &box->b_ob : nullptr;
}

// The class is looked up regardless of case, and the object is then made under the class's own
// symbol. Null tells the caller to fall back on a placeholder.
t_object *make(t_jpatcher *x, const OldBox &old) {
    t_class *c = class_findbyname_casefree(x->p_classnamespace, old.classname);
    if (!c) return nullptr;
    // The first slot is reserved for the patcher or the dictionary that carries it.
    std::vector<t_atom> args(1);
    t_dictionary *d = nullptr;
    // Classes with this flag expect a dictionary first, with the patcher under "#P"; the others
    // get the patcher directly.
    if (c->c_flags & CLASS_FLAG_NEWDICTIONARY) {
        d = dictionary_new();
        if (!d) return nullptr;
        constexpr t_atom_long kNotOwned = 1;
        // Without this flag, freeing the dictionary below would free the patcher as well.
        dictionary_appendobject_flags(d, JSYM("#P"), &x->p_ob, kNotOwned);
        atom_setobj(args.data(), reinterpret_cast<t_object *>(d));
    } else {
        atom_setobj(args.data(), &x->p_ob);
    }
    if (old.extra) atom_setsym(&args.emplace_back(), old.extra);
    // For "user com 10 20" the list is now four atoms: the first slot, twobytecomment, 10 and 20.
    args.insert(args.end(), old.argv, old.argv + old.argc);
    auto *made = static_cast<t_object *>(object_new_typed(
        x->p_classnamespace, c->c_sym, static_cast<t_atom_long>(args.size()), args.data()));
    if (d) object_free(d);
    return made;
}

void *oldbox_method(t_jpatcher *x, t_symbol *s, t_ptr_int argc, t_atom *argv) {
    return jpatcher_newoldbox(x, s, static_cast<t_atom_long>(argc), argv);
}

} // namespace

// Passing null restores the default, which answers false.
void jpatcher_setpresetcollecting(t_jpatcher_presetcollecting collecting) {
    g_collecting = collecting ? collecting : no_collecting;
}

t_object *jpatcher_newoldbox(t_jpatcher *x, t_symbol *selector, t_atom_long argc, t_atom *argv) {
    if (!x || !selector) return nullptr;
    // While presets are being collected, a "preset" message makes no box and leaves p_lastbox
    // unchanged.
    if (selector == JSYM("preset") && g_collecting()) return nullptr;
    OldBox old = read_oldbox(selector, argc, argv);
    if (!old.classname) return nullptr;
    t_object *box = make(x, old);
    if (box && !object_attr_get(box, JSYM("patching_rect"))) {
        object_free(box); // an object of the namespace that makes no box
        box = nullptr;
    }
    if (box)
        jpatcher_applyoffset(x, box);
    else
        box = placeholder(x, old);
    if (!box) return nullptr;
    // Later old messages such as "noclick" act on this box, be it real or a placeholder.
    x->p_lastbox = reinterpret_cast<t_jbox *>(box);
    jpatcher_addnewobject(x->p_lastbox, x);
    if (x->p_hidenewobjects) object_attr_setchar(box, JSYM("hidden"), 1);
    return box;
}

// One method serves all these messages; ATOM_LISTARGS passes the selector along, which is how
// read_oldbox tells them apart.
void jpatcher_addoldboxmethods(t_class *c) {
    for (const char *sel : {"button", "toggle", "slider", "message", "comment", "number", "flonum",
                            "inlet", "outlet", "user", "bpatcher", "vpicture", "preset"})
        class_addmethod(c, fn(oldbox_method), sel, ATOM_LISTARGS, 0);
}
