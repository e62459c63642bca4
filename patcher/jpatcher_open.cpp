// jpatcher open: new untitled patchers, and showing the patchers related to one: the file it
// came from, its parent, its top patcher and its project.
#include <atomic>
#include <cstdio>
#include <string>

#include "runtime/host/narrow.h"
#include "patcher/jpatcher.h"
#include "runtime/host/object.h"
#include "patcher/jpatcher_internal.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_loading.h"
#include "vek_object.h"
#include "vek_path.h"
#include "vek_symbol.h"

namespace {

// The cast drops f's parameter list, so the compiler no longer checks it against the argument
// types given to class_addmethod; both must be changed together.
template <typename F> method fn(F f) {
    return reinterpret_cast<method>(f);
}

// Null and objects that are no longer valid are skipped, so callers pass lookup results on
// unchecked.
void show(void *x) {
    if (x && object_valid(static_cast<t_object *>(x))) object_method(x, JSYM("vis"));
}

void *openoriginal(t_jpatcher *x) {
    t_symbol *name = x->p_filename != JSYM("") ? x->p_filename : x->p_originname;
    // -1 reports that there is no name to open; null comes back otherwise, even when the load gave
    // nothing to show.
    if (!name || name == JSYM("")) return reinterpret_cast<void *>(static_cast<t_ptr_int>(-1));
    std::string copy = name->s_name; // the loader may rewrite the name it is given
    // Gives the loader a buffer of MAX_PATH_CHARS to write in; a longer name is cut to that
    // length.
    copy.resize(MAX_PATH_CHARS);
    short err = 0;
    show(fileload_extended(copy.data(), narrow_wrapped<short>(x->p_path), 0, 0, nullptr, &err));
    return nullptr;
}

void *openparent(t_jpatcher *x) {
    show(jpatcher_parentpatcher(x));
    return nullptr;
}

void *opentoppatcher(t_jpatcher *x) {
    show(jpatcher_toppatcher(x));
    return nullptr;
}

void *showproject(t_jpatcher *x) {
    show(x->p_project);
    return nullptr;
}

} // namespace

t_symbol *jpatcher_nextuntitled() {
    // Incremented before use, so the first name is "Untitled1"; being atomic, it gives two threads
    // different numbers.
    static std::atomic<t_atom_long> untitled{0}; // one count for every untitled document
    const std::string name = "Untitled" + std::to_string(++untitled);
    return gensym(name.c_str());
}

t_jpatcher *jpatcher_newuntitled() {
    auto *x =
        static_cast<t_jpatcher *>(object_new_typed(JSYM("nobox"), JSYM("jpatcher"), 0, nullptr));
    if (!x) return nullptr;
    // Name and unlocked state are set before "vis", so the patcher already has both when it is
    // shown.
    object_method(x, JSYM("setname"), jpatcher_nextuntitled());
    object_attr_setlong(&x->p_ob, JSYM("locked"), 0);
    object_method(x, JSYM("vis"));
    t_object *app = JSYM("vek")->s_thing;
    t_object *view = object_attr_getobj(&x->p_ob, JSYM("firstview"));
    // Both objects may be missing, and then the drawer is left alone.
    if (view && app && object_attr_getlong(app, JSYM("newpatchershowsdrawer")))
        object_method(view, JSYM("patcherdrawer"));
    return x;
}

void jpatcher_addopenmethods(t_class *c) {
    class_addmethod(c, fn(openoriginal), "openoriginal", ATOM_CCALL, 0);
    class_addmethod(c, fn(openparent), "openparent", ATOM_CCALL, 0);
    class_addmethod(c, fn(opentoppatcher), "opentoppatcher", ATOM_CCALL, 0);
    class_addmethod(c, fn(showproject), "showproject", ATOM_CCALL, 0);
}
