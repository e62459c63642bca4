// method objects: one method-table entry held by an object of class "method_object", so that
// attributes about the method ("overridden", "derived", "undocumented") can be kept on it; the
// method objects an object keeps of its own.
#include "vek_method_object.h"

#include <atomic>
#include <cstdarg>

#include "runtime/core/class_internal.h"
#include "runtime/core/method_object_internal.h"
#include "runtime/core/nativecall_internal.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_hashtab.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_symbol.h"

namespace {

// The entry is held by value, so changing it here leaves the method table it was copied from as it
// was. The object header comes first, which lets as_mo convert between the two pointer types.
struct t_method_object {
    t_object ob;
    t_messlist entry;
};

struct Syms {
    t_symbol *methods = gensym("methods");
    t_symbol *sticky_method = gensym("sticky_method");
    t_symbol *attributes = gensym("attributes");
    t_symbol *nobox = gensym("nobox");
    t_symbol *symbol = gensym("symbol");
    t_symbol *long_ = gensym("long");
};

// Built on first use, so gensym is not called during static initialisation.
const Syms &syms() {
    static const Syms s;
    return s;
}

// Null until method_object_initclass has finished; until then method_object_new_messlist returns
// null.
std::atomic<t_class *> g_class{nullptr};

t_method_object *as_mo(t_object *mo) {
    return reinterpret_cast<t_method_object *>(mo);
}

// Making an instance by class name yields nothing; instances come from method_object_new_messlist,
// which allocates them directly.
void *mo_construct() {
    return nullptr;
}

void *mo_clone(t_object *x) {
    return object_clone_generic(x);
}

void *mo_getname(t_object *x) {
    return method_object_getname(x);
}

// Returns null rather than void because message calls read a pointer-sized result.
void *mo_setname(t_object *x, t_symbol *s) {
    method_object_setname(x, s);
    return nullptr;
}

void *mo_getmesslist(t_object *x) {
    return method_object_getmesslist(x);
}

void *mo_setmesslist(t_object *x, t_messlist *m) {
    method_object_setmesslist(x, m);
    return nullptr;
}

// The object's own table of method objects, or null.
t_hashtab *own_methods(t_object *x) {
    // The lookup also succeeds when x has extras but no "methods" entry, and then leaves table
    // null, so callers must test the result.
    t_object *table = nullptr;
    if (object_obex_lookup(x, syms().methods, &table) != VEK_ERR_NONE) return nullptr;
    return reinterpret_cast<t_hashtab *>(table);
}

} // namespace

void method_object_initclass() {
    t_class *c = class_new("method_object", as_method(mo_construct), nullptr,
                           sizeof(t_method_object), nullptr, ATOM_CCALL, 0);
    if (!c) return;
    class_addmethod(c, as_method(mo_clone), "object_clone", ATOM_CCALL, 0);
    class_addmethod(c, as_method(mo_getname), "getname", ATOM_CCALL, 0);
    class_addmethod(c, as_method(mo_setname), "setname", ATOM_CCALL, 0);
    class_addmethod(c, as_method(mo_getmesslist), "getmesslist", ATOM_CCALL, 0);
    class_addmethod(c, as_method(mo_setmesslist), "setmesslist", ATOM_CCALL, 0);
    class_register(syms().nobox, c);
    // Published last, so a thread that sees the class also sees its methods and registration.
    g_class.store(c);
}

void method_object_copyattrs(t_object *to, t_object *from) {
    t_object *table = nullptr;
    if (from && object_obex_lookup(from, syms().attributes, &table) == VEK_ERR_NONE && table)
        object_attrhash_apply(to, reinterpret_cast<t_hashtab *>(table));
}

// The first mark under a name creates the attribute, and its type follows that first value: a
// symbol gives "symbol", anything else "long". Later marks only set the value.
void method_object_mark(t_object *mo, t_symbol *name, t_atom *value) {
    if (!mo || !name || !value) return;
    if (!object_attr_get(mo, name)) {
        t_symbol *type = value->a_type == ATOM_SYM ? syms().symbol : syms().long_;
        t_object *attr = attribute_new(name->s_name, type, 0, nullptr, nullptr);
        if (!attr) return;
        if (object_addattr(mo, attr) != VEK_ERR_NONE) {
            // The attribute was not taken over by mo, so it is still ours to free.
            object_free(attr);
            return;
        }
    }
    object_attr_setvalueof(mo, name, 1, value);
}

// Without a function or a name the result is an object with an empty entry, not null. The
// arguments after name are the argument types that class_makeentry reads.
t_object *method_object_new(method m, const char *name, ...) {
    if (!m || !name) return method_object_new_messlist(nullptr);
    va_list ap;
    va_start(ap, name);
    t_messlist entry = class_makeentry(m, name, ap);
    va_end(ap);
    return method_object_new_messlist(&entry);
}

t_object *method_object_new_messlist(t_messlist *m) {
    t_class *c = g_class.load();
    auto *x = c ? static_cast<t_method_object *>(object_alloc(c)) : nullptr;
    if (!x) return nullptr;
    // Copied, so the caller's entry may be a local, as it is in method_object_new and
    // object_addmethod.
    x->entry = m ? *m : t_messlist{};
    return &x->ob;
}

t_symbol *method_object_getname(t_object *mo) {
    return mo ? as_mo(mo)->entry.m_sym : nullptr;
}

void method_object_setname(t_object *mo, t_symbol *s) {
    if (mo) as_mo(mo)->entry.m_sym = s;
}

method method_object_getmethod(t_object *mo) {
    return mo ? as_mo(mo)->entry.m_fun : nullptr;
}

void method_object_setmethod(t_object *mo, method m) {
    if (mo) as_mo(mo)->entry.m_fun = m;
}

// The pointer leads into the object itself: writes through it change the entry, and it is valid
// only while mo lives.
t_messlist *method_object_getmesslist(t_object *mo) {
    return mo ? &as_mo(mo)->entry : nullptr;
}

void method_object_setmesslist(t_object *mo, t_messlist *m) {
    if (mo && m) as_mo(mo)->entry = *m;
}

// Builds the entry, wraps it in a method object, gives that the sticky attributes of x and files
// it under the method's name in the "methods" table of x. The class is not touched, so other
// instances do not gain the method.
t_errcode object_addmethod(t_object *x, method m, const char *name, ...) {
    if (!x) return VEK_ERR_INVALID_PTR;
    if (!name) return VEK_ERR_GENERIC;
    va_list ap;
    va_start(ap, name);
    t_messlist entry = class_makeentry(m, name, ap);
    va_end(ap);
    t_object *mo = method_object_new_messlist(&entry);
    if (!mo) return VEK_ERR_GENERIC;
    t_object *sticky = nullptr;
    // Attributes kept under "sticky_method" go onto every method added while they are there. They
    // are applied before the object is stored, so it is complete once it can be found.
    if (object_obex_lookup(x, syms().sticky_method, &sticky) == VEK_ERR_NONE && sticky)
        object_attrhash_apply(mo, reinterpret_cast<t_hashtab *>(sticky));
    // Fails, for example, when the class of x allows no extras; mo then has no owner and is freed
    // here.
    if (object_sticky(x, syms().methods, entry.m_sym, mo) != VEK_ERR_NONE) {
        object_free(mo);
        return VEK_ERR_GENERIC;
    }
    return VEK_ERR_NONE;
}

// The object's own method hides a class method of the same name; the class is asked only when x
// has none.
t_object *object_getmethod_object(t_object *x, t_symbol *s) {
    if (!x || !s) return nullptr;
    t_object *mo = nullptr;
    if (t_hashtab *own = own_methods(x); own && hashtab_lookup(own, s, &mo) == VEK_ERR_NONE && mo)
        return mo;
    return class_methodobject_find(object_class(x), s);
}

// Reaches only the object's own methods. If the class has one of the same name,
// object_getmethod_object finds that one afterwards. An object with no methods of its own gives
// VEK_ERR_GENERIC.
t_errcode object_deletemethod(t_object *x, t_symbol *s) {
    if (!x || !s) return VEK_ERR_INVALID_PTR;
    t_hashtab *own = own_methods(x);
    return own ? hashtab_delete(own, s) : VEK_ERR_GENERIC;
}

// Takes the entry out without freeing the method object, so a caller who still needs it must get
// it from object_getmethod_object first.
t_errcode object_chuckmethod(t_object *x, t_symbol *s) {
    if (!x || !s) return VEK_ERR_INVALID_PTR;
    t_hashtab *own = own_methods(x);
    return own ? hashtab_chuckkey(own, s) : VEK_ERR_GENERIC;
}
