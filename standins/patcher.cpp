// patcher stand-ins: a patcher view without a display records what it is told and counts the
// patchers shown, and the old format's "newex" goes to the object box.
#include "standins/patcher.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "patcher/jnewobj.h"
#include "patcher/jnewobj_internal.h"
#include "patcher/jpatcher_internal.h"
#include "runtime/host/nativecall.h"
#include "runtime/host/object.h"
#include "standins/patcher_box.h"
#include "vek_atom.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_linklist.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// Counts live in the patcher's extras, so they go with it.
t_atom_long stored(t_object *x, const char *key) {
    t_object *v = nullptr;
    object_obex_lookup(x, gensym(key), &v);
    return static_cast<t_atom_long>(reinterpret_cast<t_ptr_int>(v));
}

void store(t_object *x, const char *key, t_atom_long n) {
    object_obex_storeflags(x, gensym(key), reinterpret_cast<t_object *>(static_cast<t_ptr_int>(n)),
                           OBJ_FLAG_REF);
}

constexpr const char *kVis = "##standin_vis##";

std::mutex g_shownlock;
std::vector<t_object *> g_shown; // shown as documents; freed ones no longer carry kVis

void shown(t_jpatcher *x) {
    store(&x->p_ob, kVis, stored(&x->p_ob, kVis) + 1);
    std::lock_guard<std::mutex> guard(g_shownlock);
    if (std::find(g_shown.begin(), g_shown.end(), &x->p_ob) == g_shown.end())
        g_shown.push_back(&x->p_ob);
}

// The patcher view: a window of its own that shows nothing. It joins its patcher's views at the
// patcher's window rectangle, records every selector it is sent, counts the patcher as shown
// when told "vis", and goes when closed or when its patcher goes; closing the last window of a
// top-level patcher frees the patcher, as closing a document does.
struct StandinView {
    t_object ob;
    t_jpatcher *patcher;
    t_object *owner;
    std::vector<std::string> *log;
    t_atom_long visible;
    t_atom_long presentation;
    double rect[4];
};

t_class *g_viewclass = nullptr;

void view_leave(StandinView *v) {
    if (v->patcher && v->patcher->p_views) linklist_chuckobject(v->patcher->p_views, v);
    v->patcher = nullptr;
}

void *view_new(t_symbol *, t_ptr_int argc, t_atom *argv) {
    auto *p = argc > 0 && argv ? static_cast<t_object *>(atom_getobj(argv)) : nullptr;
    if (!jpatcher_is(p)) return nullptr;
    auto *v = static_cast<StandinView *>(object_alloc(g_viewclass));
    if (!v) return nullptr;
    v->patcher = reinterpret_cast<t_jpatcher *>(p);
    v->owner = argc > 1 ? static_cast<t_object *>(atom_getobj(argv + 1)) : nullptr;
    v->log = new std::vector<std::string>;
    v->visible = 1;
    std::memcpy(v->rect, &v->patcher->p_defrect.x, sizeof v->rect);
    if (v->patcher->p_views) linklist_append(v->patcher->p_views, v);
    return v;
}

void *view_free(StandinView *v) {
    view_leave(v);
    delete v->log;
    return nullptr;
}

void view_record(StandinView *v, t_symbol *s, t_ptr_int argc, t_atom *argv) {
    std::string line = s->s_name;
    if (argc > 0 && argv && argv->a_type == ATOM_SYM)
        line += std::string(" ") + atom_getsym(argv)->s_name;
    v->log->push_back(line);
}

void *view_patchernotify(StandinView *v, t_symbol *s, t_ptr_int argc, t_atom *argv) {
    view_record(v, s, argc, argv);
    t_symbol *what = argc > 0 && argv ? atom_getsym(argv) : nullptr;
    t_jpatcher *p = v->patcher;
    if (p && what == gensym("vis") && linklist_getindex(p->p_views, 0) == v) shown(p);
    if (what == gensym("free")) object_free(v);
    return nullptr;
}

void *view_record_method(StandinView *v, t_symbol *s, t_ptr_int argc, t_atom *argv) {
    view_record(v, s, argc, argv);
    return nullptr;
}

// "window" from the patcher (called directly): recorded as "window <first word>".
void *view_window(StandinView *v, t_jpatcher *, t_ptr_int argc, t_atom *argv) {
    view_record(v, gensym("window"), argc, argv);
    return nullptr;
}

void *view_moveifoffdisplay(StandinView *v) {
    v->log->push_back("moveifoffdisplay");
    return nullptr;
}

void *view_ownswindow(StandinView *) {
    return reinterpret_cast<void *>(1);
}

void *view_root(StandinView *v, t_object **out) {
    if (out) *out = &v->ob;
    return nullptr;
}

void *view_wclose(StandinView *v) {
    t_jpatcher *p = v->patcher;
    object_free(v);
    if (p && !p->p_box && !p->p_freed && p->p_views && linklist_getsize(p->p_views) == 0)
        object_free(p);
    return nullptr;
}

void view_initclass() {
    if (class_findbyname(gensym("nobox"), gensym("patcherview"))) return;
    t_class *c = class_new("patcherview", as_method(view_new), as_method(view_free),
                           sizeof(StandinView), nullptr, ATOM_LISTARGS, 0);
    for (const char *sel : {"boxnotify", "linenotify"})
        class_addmethod(c, as_method(view_record_method), sel, ATOM_LISTARGS, 0);
    class_addmethod(c, as_method(view_moveifoffdisplay), "moveifoffdisplay", 0);
    class_addmethod(c, as_method(view_window), "window", ATOM_CCALL, 0);
    class_addmethod(c, as_method(view_patchernotify), "patchernotify", ATOM_LISTARGS, 0);
    class_addmethod(c, as_method(view_ownswindow), "viewownswindow", 0);
    class_addmethod(c, as_method(view_root), "rootpatcherview", ATOM_CCALL, 0);
    class_addmethod(c, as_method(view_wclose), "wclose", 0);
    class_addattr(c, attr_offset_new("owner", gensym("object"), 0, nullptr, nullptr,
                                     offsetof(StandinView, owner)));
    class_addattr(c, attr_offset_new("visible", gensym("long"), 0, nullptr, nullptr,
                                     offsetof(StandinView, visible)));
    class_addattr(c, attr_offset_new("presentation", gensym("long"), 0, nullptr, nullptr,
                                     offsetof(StandinView, presentation)));
    class_addattr(c, attr_offset_array_new("rect", gensym("float64"), 4, 0, nullptr, nullptr, 0,
                                           offsetof(StandinView, rect)));
    class_register(gensym("nobox"), c);
    g_viewclass = c;
}

// "newex" left top width font text...: the object box of the old-format record; "newobj" the same
// for an object a "#N" line already made.
void *newex(t_jpatcher *x, t_symbol *s, t_ptr_int argc, t_atom *argv) {
    return jnewobj_newoldbox(x, s, static_cast<t_atom_long>(argc), argv);
}

} // namespace

void jpatcher_addlatermethods(t_class *c) {
    class_addmethod(c, as_method(newex), "newex", ATOM_LISTARGS, 0);
    class_addmethod(c, as_method(newex), "newobj", ATOM_LISTARGS, 0);
    view_initclass();
    jnewobj_standin_initclass();
}

PatcherStandinCounts patcher_standincounts(t_object *patcher) {
    return {stored(patcher, kVis)};
}

void patcher_freeshown() {
    std::vector<t_object *> shown;
    {
        std::lock_guard<std::mutex> guard(g_shownlock);
        shown.swap(g_shown);
    }
    for (t_object *x : shown)
        if (object_valid(x) && object_classname(x) == gensym("jpatcher") && stored(x, kVis) > 0)
            object_free(x);
}

std::vector<std::string> patcher_standinviewlog(t_object *view) {
    if (!view || object_class(view) != g_viewclass) return {};
    return *reinterpret_cast<StandinView *>(view)->log;
}

t_object *patcher_lastshown() {
    std::lock_guard<std::mutex> guard(g_shownlock);
    for (auto it = g_shown.rbegin(); it != g_shown.rend(); ++it)
        if (object_valid(*it) && object_classname(*it) == gensym("jpatcher") &&
            stored(*it, kVis) > 0)
            return *it;
    return nullptr;
}
