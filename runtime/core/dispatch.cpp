// message dispatch: finding an object's method for a selector, converting atoms into the native
// arguments its type list asks for, calling methods with native words, and the bridge to the
// video/matrix family's own dispatch.
#include "vek_object.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <optional>

#include "runtime/host/servicehooks.h"
#include "runtime/core/attr_internal.h"
#include "runtime/core/class_internal.h"
#include "runtime/core/narrow_internal.h"
#include "runtime/core/nativecall_internal.h"
#include "runtime/core/object_internal.h"
#include "vek_atom.h"
#include "vek_class.h"
#include "vek_obex.h"
#include "vek_post.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// Argument frames of this many bytes or more (4 per integer, symbol or object, 8 per float)
// are refused.
constexpr int kFrameLimit = 56;
// Type codes an entry holds before its terminating 0.
constexpr int kTypeCodes = 7;
// Sizes for the frame limit only; words and reals are stored at their full width. As a type list
// has at most seven codes, only seven floats reach 56 bytes; six floats and an integer make 52 and
// pass.
constexpr int kIntegerBytes = 4;
constexpr int kFloatBytes = 8;
static_assert(kNativeTypedWords == kTypeCodes + 1 && kNativeTypedReals == kTypeCodes,
              "a typed call passes the object and seven arguments of either family");

using listresult_fn = void *(*)(void *, t_symbol *, t_ptr_int, t_atom *, t_atom *);
using getmethod_fn = method (*)(void *, t_symbol *);
using decorator_fn = t_object *(*)(void *, t_symbol *);

struct Syms {
    t_symbol *anything = gensym("anything");
    t_symbol *list = gensym("list");
    t_symbol *decorator = gensym("decorator");
    t_symbol *getvalueof = gensym("getvalueof");
    t_symbol *attr_modified = gensym("attr_modified");
    t_symbol *vantel = gensym("vantel");
    t_symbol *newobj = gensym("newobj");
    t_symbol *empty = gensym("");
};

// Inline, so that the fallback to "anything" pays a test of the guard and not a call.
[[gnu::always_inline]] inline const Syms &syms() {
    static const Syms s;
    return s;
}

// Two entries that stand in no class table. Their type codes are all zero, so a typed call through
// them passes only the object.
struct Pseudo {
    t_messlist nonmethod{gensym("nonmethod"), as_method(method_false), {}};
    t_messlist free{gensym("free"), as_method(object_free), {}};
};

Pseudo &pseudo() {
    static Pseudo p;
    return p;
}

// Order matters: name i fills g_bridge[i], which is read by the MATRIXBRIDGE_ constants, so a new
// name goes where its constant stands.
constexpr const char *kBridgeNames[MATRIXBRIDGE_COUNT] = {
    "exp_qom_object_method",
    "exp_qom_object_getmethod",
    "exp_qom_object_findregistered",
    "exp_vek_qom_obex_qomob_get",
    "exp_vek_qom_method_is_attr",
    "exp_vek_qom_method_is_undocumented",
    "exp_vek_qom_method_is_groupreference",
    "exp_vek_qom_obex_attrlist_get",
    "exp_qom_mop_ioproc_tosym",
    "exp_vek_qom_classex_get",
    "exp_vek_defer_method",
    "exp_vek_qom_usurp_method",
};

t_object *g_newest = nullptr;

std::mutex g_bridgelock;
// Set only after g_bridge is filled, so a reader that sees true can use the array without taking
// the lock.
std::atomic<bool> g_bridgeready{false};
method g_bridge[MATRIXBRIDGE_COUNT];

const char *name_of(const t_symbol *s) {
    return s ? s->s_name : "";
}

const char *classname_of(t_object *x) {
    return object_classname(x)->s_name;
}

// The converted arguments of a typed call and their size as the frame limit counts it.
struct Frame {
    t_ptr_int words[kNativeTypedWords] = {}; // the object and seven arguments
    double reals[kNativeTypedReals] = {};
    int nwords = 0;
    int nreals = 0;
    int bytes = 0;

    void word(t_ptr_int w, int size) {
        words[nwords++] = w;
        bytes += size;
    }
    void real(double d) {
        reals[nreals++] = d;
        bytes += kFloatBytes;
    }
    void *call(method m) const { return nativecall_typed(m, words, reals); }
};

// What a conversion step decides: go on to the next type code, call with the frame as it is, hand
// the remaining atoms over as a list, or give up after the reason was posted.
enum class Step { Next, Call, List, Refuse };

bool is_listcode(int code) {
    return code == ATOM_LISTARGS || (code >= 65 && code <= 68);
}

// A symbol such as #1 passes as zero where a number is wanted; other symbols there refuse the
// message.
bool is_hashsym(const t_atom &a) {
    return a.a_type == ATOM_SYM && a.a_value.w_sym && a.a_value.w_sym->s_name[0] == '#';
}

// Past the seventh code the list reads as ended, so the conversion loops need no bound of their
// own. The cast keeps codes above 127 positive.
int type_code(const t_messlist *e, int k) {
    return k < kTypeCodes ? static_cast<unsigned char>(e->m_type[k]) : 0;
}

struct Call {
    t_object *x;
    t_symbol *s;
    Frame frame;
};

Step convert_long(Call &c, const t_atom &a) {
    if (a.a_type == ATOM_LONG)
        c.frame.word(a.a_value.w_long, kIntegerBytes);
    else if (a.a_type == ATOM_FLOAT)
        c.frame.word(atom_getlong(&a), kIntegerBytes); // checked: out of range is INT_MIN
    else if (is_hashsym(a))
        c.frame.word(0, kIntegerBytes);
    else {
        object_error(c.x, "bad arguments for message \"%s\"", name_of(c.s));
        return Step::Refuse;
    }
    return Step::Next;
}

Step convert_float(Call &c, const t_atom &a) {
    if (a.a_type == ATOM_FLOAT)
        c.frame.real(a.a_value.w_float);
    else if (a.a_type == ATOM_LONG)
        c.frame.real(a.a_value.w_long);
    else if (is_hashsym(a))
        c.frame.real(0.0);
    else {
        post("%s: bad arguments for message \"%s\"", classname_of(c.x), name_of(c.s));
        return Step::Refuse;
    }
    return Step::Next;
}

Step convert_sym(Call &c, const t_atom &a) {
    if (a.a_type != ATOM_SYM) {
        post("%s: bad arguments for message \"%s\"", classname_of(c.x), name_of(c.s));
        return Step::Refuse;
    }
    c.frame.word(reinterpret_cast<t_ptr_int>(a.a_value.w_sym), kIntegerBytes);
    return Step::Next;
}

// A symbol stands for the object bound to it, and that binding is checked because it may outlive
// the object. An object atom is passed on as it is.
Step convert_obj(Call &c, const t_atom &a) {
    if (a.a_type == ATOM_OBJ) {
        c.frame.word(reinterpret_cast<t_ptr_int>(a.a_value.w_obj), kIntegerBytes);
        return Step::Next;
    }
    if (a.a_type != ATOM_SYM || !a.a_value.w_sym) {
        object_error(c.x, "bad arguments for message \"%s\"", name_of(c.s));
        return Step::Refuse;
    }
    t_object *bound = a.a_value.w_sym->s_thing;
    if (!bound) {
        error("%s: no such object", a.a_value.w_sym->s_name);
        return Step::Refuse;
    }
    if (!object_valid(bound)) {
        postbug("%s: garbage object", a.a_value.w_sym->s_name);
        return Step::Refuse;
    }
    c.frame.word(reinterpret_cast<t_ptr_int>(bound), kIntegerBytes);
    return Step::Next;
}

Step convert(Call &c, int code, const t_atom &a) {
    switch (code) {
    case ATOM_NONE:
        // Atoms beyond the type list are dropped with a warning, and the call still goes ahead.
        postwarning("%s: extra arguments for message \"%s\"", classname_of(c.x), name_of(c.s));
        return Step::Call;
    case ATOM_LONG:
    case ATOM_LONG_OPT: return convert_long(c, a);
    case ATOM_FLOAT:
    case ATOM_FLOAT_OPT: return convert_float(c, a);
    case ATOM_SYM:
    case ATOM_SYM_OPT: return convert_sym(c, a);
    case ATOM_OBJ: return convert_obj(c, a);
    default:
        if (is_listcode(code)) return Step::List;
        postbug("unknown message argument type");
        return Step::Refuse;
    }
}

// Runs for the codes left once the atoms are used up. Optional codes get 0, 0.0 or the empty
// symbol; a required one refuses the message; a list code leads to a call with a count of zero.
Step fill_default(Call &c, int code) {
    switch (code) {
    case ATOM_NONE: return Step::Call;
    case ATOM_LONG_OPT: c.frame.word(0, kIntegerBytes); return Step::Next;
    case ATOM_FLOAT_OPT: c.frame.real(0.0); return Step::Next;
    case ATOM_SYM_OPT:
        c.frame.word(reinterpret_cast<t_ptr_int>(syms().empty), kIntegerBytes);
        return Step::Next;
    default:
        if (is_listcode(code)) return Step::List;
        object_error(c.x, "missing arguments for message \"%s\"", name_of(c.s));
        return Step::Refuse;
    }
}

// Reuses the call's frame (clearing it again costs as much as the rest of the call).
void *call_list(Call &c, method m, t_atom_long ac, t_atom *av, bool withobject) {
    Frame &f = c.frame;
    f.nwords = 0;
    f.nreals = 0;
    f.bytes = 0;
    if (withobject) f.word(reinterpret_cast<t_ptr_int>(c.x), 0);
    f.word(reinterpret_cast<t_ptr_int>(c.s), 0);
    f.word(ac, 0);
    f.word(reinterpret_cast<t_ptr_int>(av), 0);
    return f.call(m);
}

// Calls m with the leading words (one or two objects) followed by the forwarded words.
template <int N> void *call_after(method m, const t_ptr_int (&lead)[N], const t_ptr_int *w) {
    t_ptr_int all[N + kNativeWords];
    std::copy_n(lead, N, all);
    std::copy_n(w, kNativeWords, all + N);
    return nativecall_words(m, all, N + kNativeWords);
}

void *call_words(method m, t_object *x, const t_ptr_int *w) {
    return call_after(m, {reinterpret_cast<t_ptr_int>(x)}, w);
}

void *call_pairwords(method m, void *a, void *b, const t_ptr_int *w) {
    return call_after(m, {reinterpret_cast<t_ptr_int>(a), reinterpret_cast<t_ptr_int>(b)}, w);
}

// An entry coded ATOM_CCALL takes native arguments, which atoms cannot fill; a typed wrapper
// registered for the selector takes its place when there is one.
[[gnu::cold, gnu::noinline]] t_messlist *typedwrapper_or(t_messlist *e, t_object *x, t_symbol *s) {
    t_messlist *wrapper = class_typedwrapper_get(class_of(x), s);
    return wrapper ? wrapper : e;
}

// The entry of an attribute of the selector, else "anything"; null after "doesn't understand".
[[gnu::noinline]] t_messlist *fallback_entry(t_object *x, t_symbol *s) {
    t_class *c = class_of(x);
    // Attributes come before "anything", or a class with a catch-all method would swallow the
    // messages meant for its attributes.
    t_messlist *e = (c->c_flags & CLASS_FLAG_NOATTRIBUTES) ? nullptr : attr_message_entry(x, s);
    if (!e) e = class_lookup(c, syms().anything);
    if (!e) object_error(x, "doesn't understand \"%s\"", name_of(s));
    return e;
}

// The entry typedmess calls for the selector of a valid object with a class, or null after the
// reason was posted.
[[gnu::always_inline]] inline t_messlist *valid_entry(t_object *x, t_symbol *s) {
    t_messlist *e = class_lookupfor(x, s);
    if (!e) [[unlikely]]
        return fallback_entry(x, s);
    return e->m_type[0] == ATOM_CCALL ? typedwrapper_or(e, x, s) : e;
}

// The entry typedmess calls for the selector, or null after the reason was posted.
t_messlist *dispatch_lookup(t_object *x, t_symbol *s) {
    if (!object_valid(x) || !class_of(x)) {
        postbug("typedmess: %s: corrupt object", name_of(s));
        return nullptr;
    }
    return valid_entry(x, s);
}

// What a valid object without the method gives: Error posts and returns method_false, Quiet
// returns it silently, Null returns null. An invalid object is reported in all three cases and
// yields method_false, so even zgetfn is not null for one.
enum class Missing { Error, Quiet, Null };

method lookup_function(t_object *x, t_symbol *s, const char *caller, Missing missing) {
    if (!object_valid(x)) {
        postbug("%s (%s): corrupt object", caller, name_of(s));
        return as_method(method_false);
    }
    if (t_messlist *e = class_lookup(class_of(x), s)) return e->m_fun;
    if (missing == Missing::Null) return nullptr;
    if (missing == Missing::Error) object_error(x, "doesn't understand \"%s\"", name_of(s));
    return as_method(method_false);
}

// Fills the caller's count and atoms with one symbol, such as "object (foo)". Atoms the caller
// already has are reused; with none, or a count of zero, one is allocated and *av replaced. If
// that fails, *ac keeps its value.
void getvalueof_describe(t_class *c, t_atom_long *ac, t_atom **av) {
    if (!*ac || !*av) *av = static_cast<t_atom *>(sysmem_newptrclear(sizeof(t_atom)));
    if (!*av) return;
    char text[512];
    snprintf(text, sizeof text, "object (%s)", class_nameget(c)->s_name);
    atom_setsym(*av, gensym(text));
    *ac = 1;
}

// Declared ahead because the two senders below call back into it to pass a message to another
// object.
void *method_send(t_object *x, t_symbol *s, const t_ptr_int *w);

// Tries the class's methods first, then an attribute accessor, then the decorator, and last a
// built-in answer to getvalueof. With a decorator the message ends there, even when it gives no
// object.
void *method_obex(t_object *x, t_class *c, t_symbol *s, const t_ptr_int *w) {
    if (t_messlist *e = class_mess(c, s)) return call_words(e->m_fun, x, w);
    void *attr = nullptr;
    t_atom_long get = 0;
    if (method accessor = object_attr_method(x, s, &attr, &get)) {
        void *result = call_pairwords(accessor, x, attr, w);
        // Listeners hear of a changed attribute only after the setter has run; reading one sends
        // nothing from here.
        if (!get) object_notify(x, syms().attr_modified, attr);
        return result;
    }
    method decorator = class_method(c, syms().decorator);
    if (decorator != as_method(method_false)) {
        t_object *behind = method_as<decorator_fn>(decorator)(x, s);
        // A decorator that names x itself would send the message round forever.
        return behind && behind != x ? method_send(behind, s, w) : nullptr;
    }
    if (s == syms().getvalueof && w[0] && w[1])
        getvalueof_describe(c, reinterpret_cast<t_atom_long *>(w[0]),
                            reinterpret_cast<t_atom **>(w[1]));
    return nullptr;
}

// The selector "free" goes straight to freeobject without a method lookup. An object of class
// newobj passes what it has no method for to the object it holds, unless that is the object
// itself.
void *method_oldstyle(t_object *x, t_symbol *s, const t_ptr_int *w) {
    if (s == pseudo().free.m_sym) {
        freeobject(x);
        return nullptr;
    }
    if (method m = zgetfn(x, s)) return call_words(m, x, w);
    if (object_classname(x) != syms().newobj) return nullptr;
    t_object *held = patcherquery_hooks().jnewobj_getobject(x);
    return held && held != x ? method_send(held, s, w) : nullptr;
}

// The selector must be non-null, which object_method checks before it comes here. A null object,
// or one without a message list, gets a warning and a null result.
void *method_send(t_object *x, t_symbol *s, const t_ptr_int *w) {
    if (!x || !x->o_messlist) {
        object_warn(nullptr, "method %s called on invalid object", s->s_name);
        return nullptr;
    }
    t_class *c = class_of(x);
    uint32_t tag = class_tag(c);
    if (tag == VEK_CLASS_TAG_OBEX) return method_obex(x, c, s, w);
    // While the bridge cannot be made, such an object is handled in the old style below.
    if (tag == VEK_CLASS_TAG_QOM && matrixbridge_init())
        return call_pairwords(g_bridge[MATRIXBRIDGE_OBJECT_METHOD], x, s, w);
    return method_oldstyle(x, s, w);
}

// The typed call through a frame of converted arguments (ac and av already checked).
[[gnu::noinline]] void *typedcall_converted(t_object *x, t_messlist *e, t_symbol *s, short ac,
                                            t_atom *av, bool withobject) {
    Call c{x, s, {}};
    if (withobject) c.frame.word(reinterpret_cast<t_ptr_int>(x), 0);
    int k = 0;
    int i = 0;
    Step step = Step::Next;
    // Types long and optional float with the atom 3: the first loop stores the word 3 (4 bytes),
    // the second adds 0.0 (8 bytes), and the ending 0 gives Call with 12 bytes. At a list code i
    // stays put, so the list starts with the atom that met it.
    for (; step == Step::Next && i < ac; ++k) {
        int code = type_code(e, k);
        step = convert(c, code, av[i]);
        if (step == Step::Next) ++i;
    }
    for (; step == Step::Next; ++k)
        step = fill_default(c, type_code(e, k));
    if (step == Step::Refuse) return nullptr;
    if (step == Step::List) return call_list(c, e->m_fun, ac - i, av + i, withobject);
    if (c.frame.bytes >= kFrameLimit) {
        object_error(x, "message too long (\"%s\")", name_of(s));
        return nullptr;
    }
    void *result = c.frame.call(e->m_fun);
    // The creator's functions are called without an object and return the new one, which is kept
    // in the newest slot.
    if (!withobject) *objectcreator_newestslot() = static_cast<t_object *>(result);
    return result;
}

// The commonest typed method takes (object, selector, count, atoms): called straight and last,
// with no frame to build, so that a message passed on adds no call frame here.
[[gnu::always_inline]] inline void *typedcall(t_object *x, t_messlist *e, t_symbol *s, short ac,
                                              t_atom *av) {
    bool withobject = x != dispatch_creator;
    if (!av || ac < 0) ac = 0;
    // The creator is excluded, as its list functions expect the selector first.
    if (withobject && type_code(e, 0) == ATOM_LISTARGS) [[likely]]
        return method_as<list_fn>(e->m_fun)(x, s, ac, av);
    return typedcall_converted(x, e, s, ac, av, withobject);
}

} // namespace

t_object *dispatch_creator = nullptr;

t_object *objectcreator_get() {
    return dispatch_creator;
}

void objectcreator_set(t_object *creator) {
    dispatch_creator = creator;
    class_dispatchchanged(); // an entry kept for the new creator would call it with an object
}

t_object **objectcreator_newestslot() {
    return &g_newest;
}

void dispatch_pseudo_init() {
    pseudo();
}

t_messlist *dispatch_nonmethod_entry() {
    return &pseudo().nonmethod;
}

t_messlist *dispatch_free_entry() {
    return &pseudo().free;
}

// Neither x nor e is checked here: the entry must be non-null and found for this object, as
// dispatch_lookup gives it.
void *dispatch_typedcall(t_object *x, t_messlist *e, t_symbol *s, short ac, t_atom *av) {
    return typedcall(x, e, s, ac, av);
}

void *typedmess(t_object *x, t_symbol *s, short ac, t_atom *av) {
    t_messlist *e = dispatch_lookup(x, s);
    return e ? typedcall(x, e, s, ac, av) : nullptr;
}

// A quick test of magic and class takes the place of object_valid; what fails it goes through
// typedmess, which checks the object and posts the reason.
void *typedmess_receiver_call(t_object *x, t_symbol *s, short ac, t_atom *av) {
    if (!x || x->o_magic != VEK_OBJECT_MAGIC || !class_of(x)) return typedmess(x, s, ac, av);
    t_messlist *e = class_lookupfor(x, s);
    if (!e)
        e = fallback_entry(x, s);
    else if (e->m_type[0] == ATOM_CCALL)
        e = typedwrapper_or(e, x, s);
    return e ? typedcall(x, e, s, ac, av) : nullptr;
}

void *typedmess_checked(t_object *x, t_symbol *s, t_ptr_int ac, t_atom *av) {
    // The count travels as a short: 40000 would wrap to -25536, so it is refused instead. Negative
    // counts become 0.
    std::optional<short> count = narrow_checked<short>(std::max<t_ptr_int>(ac, 0));
    if (count) return typedmess(x, s, *count, av);
    object_error(x, "message too long (\"%s\")", name_of(s));
    return nullptr;
}

t_messlist *typedmess_lookup(t_object *x, t_symbol *s, t_atom_long) {
    return dispatch_lookup(x, s);
}

void *typedmess_call(t_atom *av, t_object *x, t_messlist *e, t_symbol *s, short ac) {
    if (!e) return nullptr;
    // Time may pass between the lookup and the call, so the object is checked again.
    if (!object_valid(x)) {
        postbug("typedmess: %s: corrupt object", name_of(s));
        return nullptr;
    }
    return dispatch_typedcall(x, e, s, ac, av);
}

// The result can be called without a test: a missing method is posted and answered by
// method_false, which returns null.
method getfn(t_object *x, t_symbol *s) {
    return lookup_function(x, s, "getfn", Missing::Error);
}

method egetfn(t_object *x, t_symbol *s) {
    return lookup_function(x, s, "egetfn", Missing::Quiet);
}

method zgetfn(t_object *x, t_symbol *s) {
    return lookup_function(x, s, "zgetfn", Missing::Null);
}

void *object_method(void *x, t_symbol *s, ...) {
    t_ptr_int w[kNativeWords];
    va_list ap;
    va_start(ap, s);
    // A variadic call does not tell how many arguments came, so a fixed number of words is read;
    // those beyond the real arguments hold leftovers that the method does not look at.
    nativecall_readwords(ap, w, kNativeWords);
    va_end(ap);
    if (!s) {
        object_warn(nullptr, "trying to call NULL method");
        return nullptr;
    }
    return method_send(static_cast<t_object *>(x), s, w);
}

// A missing method reads differently by family: method_false for an obex class, null for an
// old-style one. Callers that test the result have to allow for both.
method object_getmethod(void *x, t_symbol *s) {
    auto *o = static_cast<t_object *>(x);
    if (!o) return as_method(method_false);
    t_class *c = class_of(o);
    uint32_t tag = class_tag(c);
    if (tag == VEK_CLASS_TAG_OBEX) {
        method m = class_method(c, s);
        void *attr = nullptr;
        t_atom_long get = 0;
        method accessor =
            m == as_method(method_false) ? object_attr_method(o, s, &attr, &get) : nullptr;
        return accessor ? accessor : m;
    }
    if (tag == VEK_CLASS_TAG_QOM && matrixbridge_init())
        return method_as<getmethod_fn>(g_bridge[MATRIXBRIDGE_OBJECT_GETMETHOD])(o, s);
    if (s == pseudo().free.m_sym) return as_method(freeobject);
    return zgetfn(o, s);
}

t_errcode object_method_typed(void *x, t_symbol *s, t_atom_long ac, t_atom *av, t_atom *rv) {
    if (!av) ac = 0;
    // Without a selector the atoms are read as a message: set 5 becomes the selector set with the
    // atom 5, while 5 6 goes out as list.
    if (!s && ac > 0 && av[0].a_type == ATOM_SYM) {
        s = av[0].a_value.w_sym;
        ++av;
        --ac;
    } else if (!s) {
        s = syms().list;
    }
    auto *o = static_cast<t_object *>(x);
    if (!o || !o->o_messlist) {
        object_warn(nullptr, "method %s called on invalid object", s->s_name);
        return VEK_ERR_GENERIC;
    }
    return object_method_typedfun(o, dispatch_lookup(o, s), s, ac, av, rv);
}

t_errcode object_method_typedfun(void *x, t_messlist *mp, t_symbol *s, t_atom_long ac, t_atom *av,
                                 t_atom *rv) {
    // Cleared first, so that rv never shows an old value when the call fails or the method gives
    // no result.
    if (rv) {
        rv->a_type = ATOM_NONE;
        rv->a_value.w_obj = nullptr;
    }
    if (!mp) return VEK_ERR_GENERIC;
    int code = static_cast<unsigned char>(mp->m_type[0]);
    if (is_listcode(code)) {
        method_as<list_fn>(mp->m_fun)(static_cast<t_object *>(x), s, ac, av);
        return VEK_ERR_NONE;
    }
    if (code == ATOM_CCALL) return VEK_ERR_GENERIC;
    if (code == ATOM_LISTRESULT) {
        // Such a method writes its answer through rv and returns its error code, so without rv it
        // is not called.
        if (!rv) return VEK_ERR_GENERIC;
        void *result = method_as<listresult_fn>(mp->m_fun)(x, s, ac, av, rv);
        return static_cast<t_errcode>(reinterpret_cast<t_ptr_int>(result));
    }
    std::optional<short> count = narrow_checked<short>(std::max<t_atom_long>(ac, 0));
    if (!count) {
        object_error(static_cast<t_object *>(x), "message too long (\"%s\")", name_of(s));
        return VEK_ERR_GENERIC;
    }
    // The method's own result is dropped and rv stays ATOM_NONE.
    dispatch_typedcall(static_cast<t_object *>(x), mp, s, *count, av);
    return VEK_ERR_NONE;
}

void *method_true(void *) {
    return reinterpret_cast<void *>(1);
}

// Its address doubles as the mark for "no method": method_obex and object_getmethod compare
// against it. nullfn does the same work but is not what they compare with.
void *method_false(void *) {
    return nullptr;
}

void *nullfn(void *) {
    return nullptr;
}

// Asks the object bound to vantel for each function by name. That object's class must not carry
// the QOM tag itself, or object_method would come back here before the bridge is ready and never
// end.
bool matrixbridge_init() {
    if (g_bridgeready.load()) return true;
    t_object *vantel = syms().vantel->s_thing;
    if (!object_valid(vantel)) return false;
    // Gathered locally, so that one missing function leaves g_bridge untouched and the next call
    // tries again.
    method found[MATRIXBRIDGE_COUNT];
    for (int i = 0; i < MATRIXBRIDGE_COUNT; ++i) {
        found[i] = method_fromresult(object_method(vantel, gensym(kBridgeNames[i])));
        if (!found[i]) return false;
    }
    std::lock_guard<std::mutex> guard(g_bridgelock);
    std::copy(std::begin(found), std::end(found), g_bridge);
    g_bridgeready.store(true);
    return true;
}

method matrixbridge_function(t_matrixbridge_fn which) {
    return g_bridgeready.load() && which < MATRIXBRIDGE_COUNT ? g_bridge[which] : nullptr;
}

// The old addresses stay in g_bridge; only the flag drops, and the next matrixbridge_init looks
// them all up again.
void matrixbridge_forget() {
    std::lock_guard<std::mutex> guard(g_bridgelock);
    g_bridgeready.store(false);
}
