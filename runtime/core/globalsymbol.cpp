// global symbols: one object of a class bound under a name, the objects that refer to the name
// counted and attached, and told of bindings and other notifications.
#include "vek_connection.h"

#include <mutex>
#include <string>

#include "runtime/core/nativecall_internal.h"
#include "vek_class.h"
#include "vek_hashtab.h"
#include "vek_linklist.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_post.h"
#include "vek_symbol.h"

namespace {

// A record stays in use while it has references, a bound object or both. With one reference and a
// binding, unbinding leaves the record in place for the referrer, and the dereference that follows
// frees it.
struct t_globalsymbol {
    t_object ob;
    t_symbol *name;
    t_symbol *classname;
    t_atom_long refcount;
    t_atom_long reserved;
    t_object *bound;
};

struct State {
    t_class *cls = nullptr;
    t_hashtab *table = nullptr;
    t_symbol *binding = nullptr, *unbinding = nullptr;
};

// The state is allocated once and never destroyed, so records freed while the process exits still
// find their table.
State &state() {
    static State &s = *new State;
    return s;
}

t_symbol *globalsymbol_getname(t_globalsymbol *x) {
    return x->name;
}

// The joined key is not unique: name "a_b" with class "c" and name "a" with class "b_c" both give
// "a_b_c". That is why of_class, globalsymbol_bind and globalsymbol_dereference compare classname
// after a lookup.
t_symbol *table_key(const char *name, const char *classname) {
    return gensym((std::string(name) + "_" + classname).c_str());
}

t_globalsymbol *globalsymbol_find(const char *name, const char *classname) {
    // The table is null until this has run. globalsymbol_make has no such call of its own and
    // relies on a globalsymbol_find before it.
    globalsymbol_initclass();
    t_object *found = nullptr;
    hashtab_lookup(state().table, table_key(name, classname), &found);
    return reinterpret_cast<t_globalsymbol *>(found);
}

t_globalsymbol *globalsymbol_make(const char *name, const char *classname) {
    auto *x = static_cast<t_globalsymbol *>(object_alloc(state().cls));
    if (!x) return nullptr;
    x->name = gensym(name);
    x->classname = gensym(classname);
    // The unique name only avoids clashes in "nobox"; lookups go through the table key instead.
    object_register(gensym("nobox"), symbol_unique(), x);
    hashtab_store(state().table, table_key(name, classname), &x->ob);
    return x;
}

void globalsymbol_free(t_globalsymbol *x) {
    // The key is built again from the record's own fields, so name and classname must not change
    // while the record is stored.
    hashtab_chuckkey(state().table, table_key(x->name->s_name, x->classname->s_name));
}

bool is_empty(const char *name) {
    return !name || !name[0];
}

// The global symbol of the name for x's class, which must be the one stored under its key.
t_globalsymbol *of_class(t_object *x, const char *name) {
    if (!x || is_empty(name)) return nullptr;
    t_symbol *classname = object_classname(x);
    t_globalsymbol *g = globalsymbol_find(name, classname->s_name);
    return g && g->classname == classname ? g : nullptr;
}

void release_if_unused(t_globalsymbol *g) {
    // Either a reference or a binding is enough to keep g. It may be gone on return, so callers
    // make this their last use of it.
    if (g->refcount <= 0 && !g->bound) object_free(g);
}

} // namespace

void globalsymbol_initclass() {
    static std::once_flag once;
    // Threads that arrive during the first call wait here until both the class and the table are
    // ready.
    std::call_once(once, [] {
        State &s = state();
        s.cls = class_new("globalsymbol", nullptr, as_method(globalsymbol_free),
                          static_cast<t_atom_long>(sizeof(t_globalsymbol)), nullptr, 0);
        class_addmethod(s.cls, as_method(globalsymbol_getname), "getname", ATOM_CCALL, 0);
        class_register(gensym("nobox"), s.cls);
        s.table = hashtab_new(0);
        hashtab_flags(s.table, OBJ_FLAG_REF);
        s.binding = gensym("globalsymbol_binding");
        s.unbinding = gensym("globalsymbol_unbinding");
    });
}

// A null result can also mean that the name has no bound object yet; the reference is still
// counted then, and x is attached to hear of a later binding.
void *globalsymbol_reference(t_object *x, const char *name, const char *classname) {
    if (is_empty(name) || !classname) return nullptr;
    t_globalsymbol *g = globalsymbol_find(name, classname);
    if (!g) g = globalsymbol_make(name, classname);
    if (!g) return nullptr;
    // Counted even when x is null, so each successful reference needs one dereference with the
    // same name and class.
    g->refcount++;
    if (x) object_attach_byptr(x, g);
    return g->bound;
}

void globalsymbol_dereference(t_object *x, const char *name, const char *classname) {
    if (is_empty(name) || !classname) return;
    t_globalsymbol *g = globalsymbol_find(name, classname);
    if (!g || g->classname != gensym(classname)) return;
    // Detaching comes before the count drops, since release_if_unused may free g.
    if (x) object_detach_byptr(x, g);
    g->refcount--;
    release_if_unused(g);
}

t_atom_long globalsymbol_bind(t_object *x, const char *name) {
    if (!x || is_empty(name)) return -1;
    t_symbol *classname = object_classname(x);
    t_globalsymbol *g = globalsymbol_find(name, classname->s_name);
    if (!g) {
        g = globalsymbol_make(name, classname->s_name);
        if (!g) return -1;
        // A record made just now has no attached objects, so no binding notice is sent.
        g->bound = x;
        return 0;
    }
    if (g->classname != classname) {
        object_error(x, "%s: already bound to a %s", name, g->classname->s_name);
        return -1;
    }
    // A second object of the class takes over the binding, and a later unbind by the earlier one
    // does nothing. The field is set before the notice so that receivers who look up the name get
    // x.
    g->bound = x;
    object_notify(g, state().binding, x);
    return 0;
}

void globalsymbol_unbind(t_object *x, const char *name) {
    t_globalsymbol *g = of_class(x, name);
    if (!g || g->bound != x) return; // only the bound object lets its binding go
    // Sent while bound is still x: a receiver that drops the last reference in its handler then
    // cannot free g in the middle of the notification.
    object_notify(g, state().unbinding, x);
    g->bound = nullptr;
    release_if_unused(g);
}

// The class of x selects the record, but x need not be the bound object. Without a matching record
// the message is dropped.
void globalsymbol_notify(t_object *x, const char *name, t_symbol *message, void *data) {
    if (t_globalsymbol *g = of_class(x, name)) object_notify(g, message, data);
}
