// subclasses: deriving a class from another, constructing through the superclass, super and
// this calls with a per-thread class context, the generic copy of an object, and reference
// objects standing for another object.
#include "vek_method_object.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <mutex>

#include "runtime/core/class_internal.h"
#include "runtime/core/method_object_internal.h"
#include "runtime/core/nativecall_internal.h"
#include "runtime/core/obex_internal.h"
#include "runtime/core/object_internal.h"
#include "vek_atom.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_hashtab.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_post.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// Interned once and then compared by pointer; symbols are never freed, so these pointers stay good
// until the process ends.
struct Syms {
    t_symbol *class_stack = gensym("class_stack");
    t_symbol *object = gensym("object");
    t_symbol *object_clone = gensym("object_clone");
    t_symbol *derived = gensym("derived");
};

const Syms &syms() {
    static const Syms s;
    return s;
}

// "object_reference": stands for another object, which answers what the reference does not.
struct t_object_reference {
    // Must stay the first member, since the record is handed around as a plain t_object pointer.
    t_object ob;
    // Borrowed: the class has no free function, so freeing the reference leaves the target alone,
    // and the target has to outlive it.
    t_object *target;
};

// Null until object_reference_initclass has succeeded; reference_new allocates from it, so no
// reference can be made earlier.
t_class *g_reference = nullptr;

void *reference_new(t_object *target) {
    auto *x = static_cast<t_object_reference *>(object_alloc(g_reference));
    if (x) x->target = target;
    return x;
}

// The symbol asked for plays no part: whatever the reference itself does not answer goes to the
// same target.
void *reference_decorator(t_object_reference *x, t_symbol *) {
    return x->target;
}

// The reference answers this message itself; otherwise the request would pass to the target and
// copy that instead. The copy holds the same target pointer.
void *reference_clone(t_object *x) {
    return object_clone_generic(x);
}

// Guards the first making of an object's "class_stack", so two first super calls cannot both
// add it.
std::mutex g_stacklock;

size_t header_size(const t_class *c) {
    return c->c_tiny ? VEK_TINY_HEADER_SIZE : sizeof(t_object);
}

// The instance's bytes after the header go to copy; copy keeps its own extras word and links.
void copy_body(t_object *copy, const t_object *x, const t_class *c) {
    size_t header = header_size(c);
    // The smaller of the two sizes bounds the copy, so it neither reads past x nor writes past
    // copy.
    size_t size = std::min(obex_bodysize(const_cast<t_object *>(x)), obex_bodysize(copy));
    if (size <= header) return;
    auto offset = static_cast<size_t>(c->c_obexoffset);
    // The extras word is kept only if the class has one and it fits wholly in the copied range.
    // With 8-byte pointers and a size of 64, offset 56 qualifies (56 + 8 = 64) and offset 60 does
    // not.
    bool word = c->c_obexoffset > 0 && offset + sizeof(void *) <= size;
    void *extras = nullptr;
    // Saved before the copy overwrites it and put back afterwards; otherwise both objects would
    // point to the same extras.
    if (word) std::memcpy(&extras, reinterpret_cast<char *>(copy) + offset, sizeof extras);
    std::memcpy(reinterpret_cast<char *>(copy) + header, reinterpret_cast<const char *>(x) + header,
                size - header);
    if (word) std::memcpy(reinterpret_cast<char *>(copy) + offset, &extras, sizeof extras);
}

// An entry without a method object is complete once added. One with a method object also takes
// over the attributes of the superclass's, and is marked "derived" with the superclass's name.
void inherit_method(t_class *super, t_class *sub, const t_messlist &entry) {
    class_addentry(sub, entry);
    t_object *mo = class_methodobject_find(sub, entry.m_sym);
    if (!mo) return;
    method_object_copyattrs(mo, class_methodobject_find(super, entry.m_sym));
    t_atom name;
    atom_setsym(&name, super->c_sym);
    method_object_mark(mo, syms().derived, &name);
}

void inherit_attributes(t_class *super, t_class *sub) {
    t_atom_long count = 0;
    t_symbol **keys = nullptr;
    if (!super->c_attributes || hashtab_getkeys(super->c_attributes, &count, &keys) != 0) return;
    for (t_atom_long i = 0; i < count; ++i) {
        t_object *attr = nullptr;
        if (hashtab_lookup(super->c_attributes, keys[i], &attr) != VEK_ERR_NONE || !attr) continue;
        auto *clone = static_cast<t_object *>(object_method(attr, syms().object_clone));
        // A clone belongs to the subclass once it has been added; if adding fails, it is still
        // ours and must be freed here.
        if (clone && class_addattr(sub, clone) != VEK_ERR_NONE) object_free(clone);
    }
    sysmem_freeptr(keys);
}

// The class whose methods run for x on this thread: its "class_stack", else its class.
t_class *current_class(t_object *x) {
    auto *c = reinterpret_cast<t_class *>(object_attr_getobj(x, syms().class_stack));
    return c ? c : object_class(x);
}

// The test and the adding happen under one lock. The attribute is shared by all threads but its
// value is per thread, so it is added once and each thread then sets its own context.
bool stack_enforce(t_object *x) {
    std::lock_guard<std::mutex> guard(g_stacklock);
    if (object_attr_get(x, syms().class_stack)) return true;
    t_object *attr =
        attribute_threadspecific_new("class_stack", syms().object, 0, nullptr, nullptr);
    if (!attr) return false;
    if (object_addattr(x, attr) == VEK_ERR_NONE) return true;
    object_free(attr);
    return false;
}

// A null class clears this thread's context, after which current_class falls back to the object's
// real class.
void stack_set(t_object *x, t_class *c) {
    t_atom a;
    atom_setobj(&a, c);
    object_attr_setvalueof(x, syms().class_stack, 1, &a);
}

// The function of the class's entry for s: its method object's, else its table's.
method class_function(t_class *c, t_symbol *s) {
    // Lets callers pass the superclass of a root class, which is null, without testing it first.
    if (!c) return nullptr;
    if (t_object *mo = class_methodobject_find(c, s)) return method_object_getmethod(mo);
    t_messlist *e = class_lookup(c, s);
    return e ? e->m_fun : nullptr;
}

// The object becomes the first word, hence the extra place in the array. The full kNativeWords are
// read however many the caller passed, and arguments beyond that number do not reach the function.
void *call_words(method fn, t_object *x, va_list ap) {
    t_ptr_int w[kNativeWords + 1];
    w[0] = reinterpret_cast<t_ptr_int>(x);
    nativecall_readwords(ap, w + 1, kNativeWords);
    return nativecall_words(fn, w, kNativeWords + 1);
}

} // namespace

void object_reference_initclass() {
    t_class *c = class_new("object_reference", as_method(reference_new), nullptr,
                           sizeof(t_object_reference), nullptr, ATOM_OBJ, 0);
    if (!c) return;
    class_addmethod(c, as_method(reference_decorator), "decorator", ATOM_CCALL, 0);
    class_addmethod(c, as_method(reference_clone), "object_clone", ATOM_CCALL, 0);
    class_register(gensym("nobox"), c);
    // Set last, so references can be made only once both methods are in place and the class is
    // registered.
    g_reference = c;
}

void *object_clone(t_object *x) {
    return x ? object_method(x, syms().object_clone) : nullptr;
}

// The bytes are copied as they are, so pointers in the body end up shared by both objects. A class
// that owns memory through such a pointer needs an "object_clone" method of its own.
t_object *object_clone_generic(t_object *x) {
    t_class *c = object_class(x);
    if (!c) return nullptr;
    auto *copy = static_cast<t_object *>(object_alloc(c));
    if (!copy) return nullptr;
    copy_body(copy, x, c);
    method_object_copyattrs(copy, x);
    return copy;
}

t_atom_long class_clonable(t_class *c) {
    return c && class_lookup(c, syms().object_clone) ? 1 : 0;
}

t_atom_long object_clonable(t_object *x) {
    return class_clonable(object_class(x));
}

// Copies the superclass's entries and attributes as they are now: anything added to it later does
// not reach the subclass. The layout fields are copied because inherited functions run on the
// subclass's instances. The flags are overwritten, so flags of the subclass's own must be set
// afterwards.
t_errcode class_subclass(t_class *super, t_class *sub) {
    if (!super || !sub || !super->c_messlist) return VEK_ERR_INVALID_PTR;
    sub->c_superclass = super;
    sub->c_tiny = super->c_tiny;
    sub->c_noinlet = super->c_noinlet;
    sub->c_flags = super->c_flags;
    sub->c_obexoffset = super->c_obexoffset;
    // The free function is not taken: freeing already runs every superclass's own.
    if (sub->c_newmess && !sub->c_newmess->m_fun && super->c_newmess) {
        sub->c_newmess->m_fun = super->c_newmess->m_fun;
        // The argument types go with the borrowed constructor, which expects its arguments in that
        // form.
        std::memcpy(sub->c_newmess->m_type, super->c_newmess->m_type,
                    sizeof sub->c_newmess->m_type);
    }
    for (const t_messlist *e = super->c_messlist + 2; e->m_sym; ++e)
        inherit_method(super, sub, *e);
    inherit_attributes(super, sub);
    return VEK_ERR_NONE;
}

// Runs the superclass's constructor with c as the pending class. Take C derived from B derived
// from A: the call for C sets C pending; B's constructor then calls this for B, finds C pending
// with B as its superclass, and puts C back, so A's constructor still runs with C pending.
void *class_super_construct(t_class *c, ...) {
    if (!c || !c->c_superclass) return nullptr;
    t_class *super = c->c_superclass;
    if (!super->c_newmess || !super->c_newmess->m_fun) return nullptr;
    t_class *previous = object_setpendingclass(c);
    bool marked = !(previous && previous->c_superclass == c);
    if (!marked) object_setpendingclass(previous);
    t_ptr_int w[kNativeWords];
    va_list ap;
    va_start(ap, c);
    nativecall_readwords(ap, w, kNativeWords);
    va_end(ap);
    void *x = nativecall_words(super->c_newmess->m_fun, w, kNativeWords);
    // Only the call that set the pending class restores it; a nested call that left it alone must
    // not touch it.
    if (marked) object_setpendingclass(previous);
    return x;
}

// The context moves up one class while the function runs. For an x of class C derived from B
// derived from A, a super call in C's method runs B's with the context at B, so a super call in
// there reaches A's. Without the move it would find B's again and never end.
void *object_super_method(t_object *x, t_symbol *s, ...) {
    if (!x || !s) return nullptr;
    t_class *super = current_class(x)->c_superclass;
    method fn = class_function(super, s);
    // The function is looked for first, so a call that must fail does not add a "class_stack"
    // attribute to the object.
    if (!fn || !stack_enforce(x)) {
        error("object_super_method: no super class or method for %s", s->s_name);
        return nullptr;
    }
    // Null at the outermost super call; putting that null back afterwards returns the thread to
    // the object's real class.
    auto *before = reinterpret_cast<t_class *>(object_attr_getobj(x, syms().class_stack));
    stack_set(x, super);
    va_list ap;
    va_start(ap, s);
    void *result = call_words(fn, x, ap);
    va_end(ap);
    stack_set(x, before);
    return result;
}

// Looks in the current context and leaves it unchanged. Inside B's method reached by a super call
// on an object of the derived class C, this finds B's function for s, not C's; outside any super
// call it starts at the object's own class.
void *object_this_method(t_object *x, t_symbol *s, ...) {
    if (!x || !s) return nullptr;
    method fn = class_function(current_class(x), s);
    if (!fn) {
        error("object_this_method: no method for %s", s->s_name);
        return nullptr;
    }
    va_list ap;
    va_start(ap, s);
    void *result = call_words(fn, x, ap);
    va_end(ap);
    return result;
}
