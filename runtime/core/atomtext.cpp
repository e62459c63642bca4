// atomtext: typed method wrappers, plain-array converters, format-built atoms and atom text.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "vek_atom.h"
#include "vek_atombuf.h"
#include "vek_atomtext.h"
#include "vek_attr.h"
#include "vek_binbuf.h"
#include "vek_class.h"
#include "vek_object.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"
#include "runtime/core/atom_internal.h"
#include "runtime/host/atom.h"
#include "runtime/core/atomtext_internal.h"
#include "runtime/core/liveobjects_internal.h"

namespace {

// Atoms the wrappers and atom_setformat keep on the stack.
constexpr t_atom_long kLocalAtoms = 2048;
// Atoms atom_setparse makes at most into an array of its own.
constexpr t_atom_long kParseMax = 0x100000;

// The function-local static looks the symbol up on the first call, not during static
// initialisation, and later calls reuse the same pointer.
t_symbol *sym_getvalueof() {
    static t_symbol *const s = gensym("getvalueof");
    return s;
}

t_symbol *sym_getvaluetext() {
    static t_symbol *const s = gensym("getvaluetext");
    return s;
}

// A null text still yields a symbol, "<NULL>", so the 'z' and 'Z' formats of build_format accept
// null C strings.
t_symbol *text_symbol(const char *text) {
    return gensym(text ? text : "<NULL>");
}

// One value of a plain array as an atom.
void set_one(t_atom *a, unsigned char v) {
    // The value arrives unsigned, so a byte of 200 becomes the long 200 and not a negative number.
    // set_array and call_one pick among these overloads by element type alone.
    atom_setlong(a, v);
}
void set_one(t_atom *a, t_atom_long v) {
    atom_setlong(a, v);
}
void set_one(t_atom *a, float v) {
    atom_setfloat(a, v);
}
void set_one(t_atom *a, double v) {
    atom_setfloat(a, v);
}
void set_one(t_atom *a, t_symbol *v) {
    atom_setsym(a, v);
}
void set_one(t_atom *a, t_object *v) {
    atom_setobj(a, v);
}
void set_one(t_atom *a, const t_atom &v) {
    *a = v;
}
// C strings become symbols; this overload serves the 'Z' arrays of build_format, whose elements
// are char pointers.
void set_one(t_atom *a, char *v) {
    atom_setsym(a, text_symbol(v));
}

// One atom as a plain value.
void get_one(const t_atom *a, unsigned char *v) {
    *v = static_cast<unsigned char>(atom_getlong(a));
}
// Narrowing keeps the low eight bits, so a long of 300 comes out as 44. Nothing is clamped.
void get_one(const t_atom *a, char *v) {
    *v = static_cast<char>(atom_getlong(a));
}
void get_one(const t_atom *a, t_atom_long *v) {
    *v = atom_getlong(a);
}
void get_one(const t_atom *a, float *v) {
    *v = atom_getfloat(a);
}
void get_one(const t_atom *a, double *v) {
    *v = atom_getfloat(a);
}
// A non-symbol atom, or a symbol atom holding null, gives gensym("") instead of null, which the
// const char overload below relies on.
void get_one(const t_atom *a, t_symbol **v) {
    *v = a->a_type == ATOM_SYM && a->a_value.w_sym ? a->a_value.w_sym : gensym("");
}
// The type is tested before the union is read, so a number or symbol is not taken for an object
// pointer. The void overload exists for the 'o' format of atom_getformat.
void get_one(const t_atom *a, t_object **v) {
    *v = a->a_type == ATOM_OBJ ? a->a_value.w_obj : nullptr;
}
void get_one(const t_atom *a, void **v) {
    *v = a->a_type == ATOM_OBJ ? a->a_value.w_obj : nullptr;
}
void get_one(const t_atom *a, t_atom *v) {
    *v = *a;
}
void get_one(const t_atom *a, const char **v) {
    t_symbol *s = nullptr;
    // Picks the t_symbol overload, whose substitute for non-symbols lets s be dereferenced here
    // without a check. The text handed out belongs to the symbol, so it is not the receiver's to
    // free.
    get_one(a, &s);
    *v = s->s_name;
}

// Converts the first min(room, count) values and returns VEK_ERR_GENERIC if some did not fit: with
// room 2 and count 3, two atoms are written and the error is returned. Empty or null input writes
// nothing and counts as success.
template <typename T>
t_errcode set_array(t_atom_long room, t_atom *av, t_atom_long count, const T *vals) {
    if (room <= 0 || count <= 0 || !av || !vals) return VEK_ERR_NONE;
    t_atom_long n = std::min(room, count);
    for (t_atom_long i = 0; i < n; ++i)
        set_one(av + i, vals[i]);
    return room < count ? VEK_ERR_GENERIC : VEK_ERR_NONE;
}

// The mirror of set_array: here count is the number of atoms and room the number of values that
// fit. Four atoms into room 2 fill both values and return VEK_ERR_GENERIC.
template <typename T>
t_errcode get_array(t_atom_long count, const t_atom *av, t_atom_long room, T *vals) {
    if (room <= 0 || count <= 0 || !av || !vals) return VEK_ERR_NONE;
    t_atom_long n = std::min(room, count);
    for (t_atom_long i = 0; i < n; ++i)
        get_one(av + i, vals + i);
    return room < count ? VEK_ERR_GENERIC : VEK_ERR_NONE;
}

// Calls fn, or dispatches through the object's class when fn is null and dispatch is asked for.
struct Target {
    method fn;
    // Chooses the path, and fn is not consulted when it is false. A direct target with a null fn
    // is an error, which the call_ helpers check before building atoms.
    bool direct;
    t_errcode call(void *x, t_symbol *s, t_atom_long ac, t_atom *av, t_atom *rv) const {
        if (direct) return call_method_typed(fn, x, s, ac, av, rv);
        return object_method_typed(x, s, ac, av, rv);
    }
};

// Converts a plain array to atoms and makes the call. The atoms last only for the duration of the
// call, so a method that wants them later has to copy them.
template <typename T>
t_errcode call_array(const Target &t, void *x, t_symbol *s, t_atom_long ac, const T *v,
                     t_atom *rv) {
    if (t.direct && !t.fn) return VEK_ERR_INVALID_PTR;
    // A negative count or a null array turns into a call without atoms, not into an error.
    if (ac < 0 || !v) ac = 0;
    t_atom local[kLocalAtoms];
    t_atom *av = local;
    // Up to and including 2048 atoms stay on the stack; 2049 or more need a heap block.
    if (ac > kLocalAtoms) {
        av = static_cast<t_atom *>(sysmem_newptr(ac * static_cast<t_atom_long>(sizeof(t_atom))));
        if (!av) return VEK_ERR_OUT_OF_MEM;
    }
    // Room and count are the same here, so nothing is cut and the result carries no news.
    set_array(ac, av, ac, v);
    t_errcode err = t.call(x, s, ac, av, rv);
    // Only the heap block is released; av still equals local when the stack array was used.
    if (av != local) sysmem_freeptr(av);
    return err;
}

template <typename T> t_errcode call_one(const Target &t, void *x, t_symbol *s, T v, t_atom *rv) {
    if (t.direct && !t.fn) return VEK_ERR_INVALID_PTR;
    t_atom a;
    set_one(&a, v);
    return t.call(x, s, 1, &a, rv);
}

// Calls with atoms obtained through an output pair, freed after the call.
template <typename Get>
t_errcode call_obtained(const Target &t, void *x, t_symbol *s, t_atom *rv, Get get) {
    if (t.direct && !t.fn) return VEK_ERR_INVALID_PTR;
    // A zero count and a null array ask the getter to allocate. The getter's error code is not
    // looked at: if it leaves av null, the method is still called, with no atoms.
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    get(&ac, &av);
    if (!av) ac = 0;
    t_errcode err = t.call(x, s, ac, av, rv);
    // The array belongs to this function once get returns, so it is released whatever the call
    // reported.
    sysmem_freeptr(av);
    return err;
}

// Atoms appended into a fixed room, never past it.
struct Builder {
    t_atom *av;
    t_atom_long room;
    // Stays between 0 and room, as each append cuts its input to room - count first.
    t_atom_long count = 0;

    bool full() const { return count >= room; }
    // Null when full. build_format tests full() before every format character, so its single-atom
    // cases use the result unchecked.
    t_atom *next() { return full() ? nullptr : av + count++; }
    void append(t_atom_long n, const t_atom *src) {
        if (n <= 0 || !src) return;
        n = std::min(n, room - count);
        std::copy(src, src + n, av + count);
        count += n;
    }
    template <typename T> void append_array(t_atom_long n, const T *vals) {
        if (n <= 0 || !vals) return;
        // With room 10 and count 8, an array of 5 values adds only its first 2.
        n = std::min(n, room - count);
        set_array(n, av + count, n, vals);
        count += n;
    }
    // Appends atoms obtained into a second local array of kLocalAtoms.
    template <typename Get> void append_obtained(Get get) {
        // n and p describe a caller's array, so atom_setparse and atom_setbinbuf fill it instead
        // of allocating, and set n to the number written.
        t_atom local[kLocalAtoms];
        t_atom_long n = kLocalAtoms;
        t_atom *p = local;
        get(&n, &p);
        // Atoms are taken only if the getter wrote into the local array; append then cuts them to
        // the room left.
        if (p == local) append(n, local);
    }
};

// Walks fmt, each known letter taking its own arguments from args. Other characters, such as
// spaces, take none and add nothing, so "l f" equals "lf". Once the builder is full the walk stops
// and later arguments stay unread. A null fmt builds nothing.
void build_format(Builder &b, const char *fmt, va_list args) {
    for (const char *c = fmt; c && *c && !b.full(); ++c) {
        switch (*c) {
        // Read at the full width of t_atom_long, so the caller must pass that type; a plain int
        // argument needs a cast.
        case 'l': atom_setlong(b.next(), va_arg(args, t_atom_long)); break;
        // Variadic calls promote char to int and float to double, hence the types read for 'c' and
        // 'f'.
        case 'c': atom_setlong(b.next(), va_arg(args, int)); break;
        case 'd':
        case 'f': atom_setfloat(b.next(), va_arg(args, double)); break;
        case 's': atom_setsym(b.next(), va_arg(args, t_symbol *)); break;
        case 'z': atom_setsym(b.next(), text_symbol(va_arg(args, const char *))); break;
        case 'o': atom_setobj(b.next(), va_arg(args, t_object *)); break;
        case 'a': {
            // A null atom pointer still produces one atom, the long 0, which keeps the later atoms
            // in position.
            const t_atom *a = va_arg(args, const t_atom *);
            if (a)
                *b.next() = *a;
            else
                atom_setlong(b.next(), 0);
            break;
        }
        case '@': {
            // Two arguments, in this order: the attribute name, then the object that has it.
            t_symbol *name = va_arg(args, t_symbol *);
            t_object *obj = va_arg(args, t_object *);
            b.append_obtained(
                [&](t_atom_long *n, t_atom **p) { atom_setattrval(n, p, name, obj); });
            break;
        }
        case 'v': {
            t_object *obj = va_arg(args, t_object *);
            b.append_obtained([&](t_atom_long *n, t_atom **p) { atom_setobjval(n, p, obj); });
            break;
        }
        case 'p': {
            const char *text = va_arg(args, const char *);
            b.append_obtained([&](t_atom_long *n, t_atom **p) { atom_setparse(n, p, text); });
            break;
        }
        case 'b': {
            t_binbuf *buf = va_arg(args, t_binbuf *);
            b.append_obtained([&](t_atom_long *n, t_atom **p) { atom_setbinbuf(n, p, buf); });
            break;
        }
        case 'L':
        case 'C':
        case 'F':
        case 'D':
        case 'S':
        case 'O':
        case 'A':
        case 'Z': {
            // The count comes before the pointer in the argument list, so it must be read first.
            // The pointer is read even if the count is 0, which keeps the following arguments
            // aligned.
            t_atom_long n = va_arg(args, t_atom_long);
            switch (*c) {
            case 'L': b.append_array(n, va_arg(args, const t_atom_long *)); break;
            case 'C': b.append_array(n, va_arg(args, const unsigned char *)); break;
            case 'F': b.append_array(n, va_arg(args, const float *)); break;
            case 'D': b.append_array(n, va_arg(args, const double *)); break;
            case 'S': b.append_array(n, va_arg(args, t_symbol *const *)); break;
            case 'O': b.append_array(n, va_arg(args, t_object *const *)); break;
            case 'A': b.append(n, va_arg(args, const t_atom *)); break;
            default: b.append_array(n, va_arg(args, char *const *)); break;
            }
            break;
        }
        default: break;
        }
    }
}

// Works in two modes. With *argc > 0 and *argv set, it fills the caller's array up to *argc atoms.
// Otherwise it builds at most 2048 atoms on the stack and returns a heap copy of the exact size,
// which the caller frees.
t_errcode setformat_v(t_atom_long *argc, t_atom **argv, const char *fmt, va_list args) {
    if (!argc || !argv) return VEK_ERR_INVALID_PTR;
    if (*argc > 0 && *argv) {
        Builder b{*argv, *argc};
        build_format(b, fmt, args);
        *argc = b.count;
        return VEK_ERR_NONE;
    }
    t_atom local[kLocalAtoms];
    Builder b{local, kLocalAtoms};
    build_format(b, fmt, args);
    *argc = b.count;
    // An empty result allocates nothing: *argc is 0 and *argv keeps the value it came with.
    if (b.count == 0) return VEK_ERR_NONE;
    auto *out =
        static_cast<t_atom *>(sysmem_newptr(b.count * static_cast<t_atom_long>(sizeof(t_atom))));
    if (!out) {
        *argc = 0;
        return VEK_ERR_OUT_OF_MEM;
    }
    std::copy(local, local + b.count, out);
    *argv = out;
    return VEK_ERR_NONE;
}

// Reads one atom into a variable (a null one still consumes the atom).
template <typename T> void read_one(const t_atom *&a, const t_atom *end, va_list &args) {
    T *p = va_arg(args, T *);
    if (p) get_one(a, p);
    ++a;
    (void)end;
}

template <typename T> void read_array(const t_atom *&a, const t_atom *end, va_list &args) {
    t_atom_long n = va_arg(args, t_atom_long);
    T *p = va_arg(args, T *);
    // Limits the request to the atoms left: asking for 5 with 3 left reads 3, and a negative count
    // reads none. The rest of the target array is untouched.
    n = std::clamp<t_atom_long>(n, 0, static_cast<t_atom_long>(end - a));
    get_array(n, a, n, p);
    // Advances even when p is null, so a null array skips its atoms as a null variable does in
    // read_one.
    a += n;
}

t_errcode call_format(const Target &t, void *x, t_symbol *s, t_atom *rv, const char *fmt,
                      va_list args) {
    return call_obtained(t, x, s, rv,
                         [&](t_atom_long *ac, t_atom **av) { setformat_v(ac, av, fmt, args); });
}

// ---- text ----

bool object_is_valid(const t_object *o) {
    // The order matters: o_magic is read only after the live-object lookup has found the pointer,
    // so a pointer to an object no longer listed is not dereferenced.
    return o && liveobject_contains(o) && o->o_magic == VEK_OBJECT_MAGIC;
}

// Puts a backslash before each character found in specials: with ';' among them, a;b becomes a\;b.
void append_escaped(std::string &out, const char *name, const char *specials) {
    for (const char *c = name; *c; ++c) {
        if (std::strchr(specials, *c)) out += '\\';
        out += *c;
    }
}

// The caller must pass a non-null symbol. A name with a space is quoted unless the raw flag is
// set; the quote flag forces quotes and wins over raw. The leading '$' of a dollar symbol is
// written unescaped, while a '$' inside an unquoted name gets a backslash.
void append_symbol(std::string &out, const t_symbol *s, bool dollar, t_atom_long flags) {
    const char *name = s->s_name;
    bool quote = (flags & ATOM_GETTEXT_SYM_QUOTE) ||
                 (!(flags & ATOM_GETTEXT_SYM_RAW) && std::strchr(name, ' '));
    if (quote) {
        out += dollar ? "\"$" : "\"";
        // Inside quotes only the quote and the backslash need escaping; commas, semicolons and
        // dollars are escaped only in the unquoted form.
        append_escaped(out, name, "\"\\");
        out += '"';
        return;
    }
    if (dollar) out += '$';
    if (flags & ATOM_GETTEXT_SYM_RAW)
        out += name;
    else
        append_escaped(out, name, "\"\\,;$");
}

// Formats with fixed decimals, then drops trailing zeros but keeps the point, so 1.5 goes from
// "1.500000" to "1.5" and 2 becomes "2.". The precise flag wins over the two-decimals flag.
void append_float(std::string &out, double v, t_atom_long flags) {
    // "%f" shows six decimals.
    const int decimals = (flags & ATOM_GETTEXT_PRECISE)        ? 12
                         : (flags & ATOM_GETTEXT_TWO_DECIMALS) ? 2
                                                               : 6;
    char small[64];
    int n = std::snprintf(small, sizeof small, "%.*f", decimals, v);
    if (n < 0) return;
    std::string text;
    // snprintf returns the length needed without the terminator, so 64 or more means the text was
    // cut. A value such as 1e300 needs over 300 characters and takes the second branch.
    if (n < static_cast<int>(sizeof small)) {
        text.assign(small, static_cast<size_t>(n));
    } else {
        // One extra place holds the terminator snprintf writes; the second resize removes it
        // again.
        text.resize(static_cast<size_t>(n) + 1);
        std::snprintf(text.data(), text.size(), "%.*f", decimals, v);
        text.resize(static_cast<size_t>(n));
    }
    // Without a point there are no decimals to trim, so text such as "inf" is left as it is.
    if (!(flags & ATOM_GETTEXT_KEEP_ZEROS) && text.find('.') != std::string::npos) {
        while (text.size() > 1 && text.back() == '0')
            text.pop_back();
    }
    out += text;
}

// Prefers the text the object gives through getvaluetext, then its class name. The validity test
// comes first because both steps use the object itself.
void append_object(std::string &out, t_object *o) {
    if (!object_is_valid(o)) {
        out += "<nogood_object>";
        return;
    }
    if (zgetfn(o, sym_getvaluetext())) {
        // Size 0 and a null text leave the allocation to the object; the block it returns is
        // released here after copying.
        t_atom_long size = 0;
        char *text = nullptr;
        object_method(o, sym_getvaluetext(), &size, &text);
        if (size && text) {
            out += text;
            sysmem_freeptr(text);
            return;
        }
        sysmem_freeptr(text);
    }
    t_symbol *name = object_classname(o);
    out += name ? name->s_name : "<nogood_object>";
}

void append_atom(std::string &out, const t_atom &a, t_atom_long flags) {
    // Room enough for the longest case: a '$', a sign, 19 digits and the terminator make 22
    // characters.
    char number[32];
    switch (a.a_type) {
    case ATOM_LONG:
    case ATOM_DOLLAR:
        std::snprintf(number, sizeof number, a.a_type == ATOM_DOLLAR ? "$%lld" : "%lld",
                      static_cast<long long>(a.a_value.w_long));
        out += number;
        break;
    case ATOM_SEMI: out += ';'; break;
    case ATOM_COMMA: out += ','; break;
    case ATOM_FLOAT: append_float(out, a.a_value.w_float, flags); break;
    case ATOM_SYM:
    case ATOM_DOLLSYM:
        if (a.a_value.w_sym)
            append_symbol(out, a.a_value.w_sym, a.a_type == ATOM_DOLLSYM, flags);
        else
            out += "<unknown>";
        break;
    case ATOM_OBJ: append_object(out, a.a_value.w_obj); break;
    default: out += "<unknown>"; break;
    }
}

} // namespace

// ---- wrappers ----

#define VEK_TYPED_WRAPPERS(suffix, type)                                                           \
    t_errcode object_method_##suffix(void *x, t_symbol *s, type v, t_atom *rv) {                   \
        return call_one(Target{nullptr, false}, x, s, v, rv);                                      \
    }                                                                                              \
    t_errcode call_method_##suffix(method fn, void *x, t_symbol *s, type v, t_atom *rv) {          \
        return call_one(Target{fn, true}, x, s, v, rv);                                            \
    }                                                                                              \
    t_errcode object_method_##suffix##_array(void *x, t_symbol *s, t_atom_long ac, type const *v,  \
                                             t_atom *rv) {                                         \
        return call_array(Target{nullptr, false}, x, s, ac, v, rv);                                \
    }                                                                                              \
    t_errcode call_method_##suffix##_array(method fn, void *x, t_symbol *s, t_atom_long ac,        \
                                           type const *v, t_atom *rv) {                            \
        return call_array(Target{fn, true}, x, s, ac, v, rv);                                      \
    }

// Each line generates four functions, the single-value and array forms for both dispatch and
// direct call; this one makes object_method_char, call_method_char and their _array variants. In
// the macro, "type const *" keeps the elements constant for pointer types too, giving t_symbol
// *const *.
VEK_TYPED_WRAPPERS(char, unsigned char)
VEK_TYPED_WRAPPERS(long, t_atom_long)
VEK_TYPED_WRAPPERS(float, float)
VEK_TYPED_WRAPPERS(double, double)
VEK_TYPED_WRAPPERS(sym, t_symbol *)
VEK_TYPED_WRAPPERS(obj, t_object *)

#undef VEK_TYPED_WRAPPERS

t_errcode call_method_typed(method fn, void *x, t_symbol *s, t_atom_long ac, t_atom *av,
                            t_atom *rv) {
    if (!fn) return VEK_ERR_INVALID_PTR;
    // The method's return value carries its error code, so it is converted to an integer and then
    // narrowed to t_errcode.
    return static_cast<t_errcode>(reinterpret_cast<t_ptr_int>(fn(x, s, ac, av, rv)));
}

t_errcode object_method_parse(void *x, t_symbol *s, const char *text, t_atom *rv) {
    return call_obtained(Target{nullptr, false}, x, s, rv,
                         [&](t_atom_long *ac, t_atom **av) { atom_setparse(ac, av, text); });
}

t_errcode call_method_parse(method fn, void *x, t_symbol *s, const char *text, t_atom *rv) {
    return call_obtained(Target{fn, true}, x, s, rv,
                         [&](t_atom_long *ac, t_atom **av) { atom_setparse(ac, av, text); });
}

t_errcode object_method_binbuf(void *x, t_symbol *s, t_binbuf *b, t_atom *rv) {
    // A null fn makes call_method_binbuf dispatch through the object's class.
    return call_method_binbuf(nullptr, x, s, b, rv);
}

// Two objects take part: obj supplies the attribute's value, and x receives message s with that
// value as its arguments.
t_errcode object_method_attrval(void *x, t_symbol *s, t_symbol *attrname, t_object *obj,
                                t_atom *rv) {
    return call_obtained(Target{nullptr, false}, x, s, rv, [&](t_atom_long *ac, t_atom **av) {
        atom_setattrval(ac, av, attrname, obj);
    });
}

t_errcode object_method_objval(void *x, t_symbol *s, t_object *obj, t_atom *rv) {
    return call_obtained(Target{nullptr, false}, x, s, rv,
                         [&](t_atom_long *ac, t_atom **av) { atom_setobjval(ac, av, obj); });
}

t_errcode call_method_binbuf(method fn, void *x, t_symbol *s, t_binbuf *b, t_atom *rv) {
    // Direct only when fn is given. Unlike the other call_method_ functions, a null fn dispatches
    // here instead of returning VEK_ERR_INVALID_PTR, and object_method_binbuf depends on that.
    return call_obtained(Target{fn, fn != nullptr}, x, s, rv,
                         [&](t_atom_long *ac, t_atom **av) { atom_setbinbuf(ac, av, b); });
}

t_errcode call_method_attrval(method fn, void *x, t_symbol *s, t_symbol *attrname, t_object *obj,
                              t_atom *rv) {
    return call_obtained(Target{fn, true}, x, s, rv, [&](t_atom_long *ac, t_atom **av) {
        atom_setattrval(ac, av, attrname, obj);
    });
}

t_errcode call_method_objval(method fn, void *x, t_symbol *s, t_object *obj, t_atom *rv) {
    return call_obtained(Target{fn, true}, x, s, rv,
                         [&](t_atom_long *ac, t_atom **av) { atom_setobjval(ac, av, obj); });
}

// rv stands before fmt because va_start needs the last named parameter, and the format's arguments
// must follow it directly.
t_errcode object_method_format(void *x, t_symbol *s, t_atom *rv, const char *fmt, ...) {
    va_list args;
    va_start(args, fmt);
    t_errcode err = call_format(Target{nullptr, false}, x, s, rv, fmt, args);
    va_end(args);
    return err;
}

t_errcode call_method_format(method fn, void *x, t_symbol *s, t_atom *rv, const char *fmt, ...) {
    va_list args;
    va_start(args, fmt);
    t_errcode err = call_format(Target{fn, true}, x, s, rv, fmt, args);
    va_end(args);
    return err;
}

// ---- converters ----

#define VEK_ARRAY_CONVERTERS(suffix, type)                                                         \
    t_errcode atom_set##suffix##_array(t_atom_long room, t_atom *av, t_atom_long count,            \
                                       type const *vals) {                                         \
        return set_array(room, av, count, vals);                                                   \
    }                                                                                              \
    t_errcode atom_get##suffix##_array(t_atom_long count, const t_atom *av, t_atom_long room,      \
                                       type *vals) {                                               \
        return get_array(count, av, room, vals);                                                   \
    }

// Each line generates a set and a get function. For the atom type the overloads copy whole atoms,
// so no value is converted.
VEK_ARRAY_CONVERTERS(char, unsigned char)
VEK_ARRAY_CONVERTERS(long, t_atom_long)
VEK_ARRAY_CONVERTERS(float, float)
VEK_ARRAY_CONVERTERS(double, double)
VEK_ARRAY_CONVERTERS(atom, t_atom)

#undef VEK_ARRAY_CONVERTERS

t_errcode atom_setsym_array(t_atom_long room, t_atom *av, t_atom_long count,
                            t_symbol *const *vals) {
    return set_array(room, av, count, vals);
}

t_errcode atom_setobj_array(t_atom_long room, t_atom *av, t_atom_long count,
                            t_object *const *vals) {
    return set_array(room, av, count, vals);
}

t_errcode atom_getsym_array(t_atom_long count, const t_atom *av, t_atom_long room,
                            t_symbol **vals) {
    return get_array(count, av, room, vals);
}

t_errcode atom_getobj_array(t_atom_long count, const t_atom *av, t_atom_long room,
                            t_object **vals) {
    return get_array(count, av, room, vals);
}

// ---- making atoms ----

t_errcode atom_setformat_va(t_atom_long *argc, t_atom **argv, const char *fmt, va_list args) {
    return setformat_v(argc, argv, fmt, args);
}

// Fills the caller's array, or allocates one for b_count atoms if none was given. A null or empty
// buffer gives *argc 0 and leaves *argv alone.
t_errcode atom_setbinbuf(t_atom_long *argc, t_atom **argv, t_binbuf *b) {
    if (!argc || !argv) return VEK_ERR_INVALID_PTR;
    t_atom_long n = b ? b->b_count : 0;
    if (n <= 0) {
        *argc = 0;
        return VEK_ERR_NONE;
    }
    char alloc = 0;
    if (*argc > 0 && *argv) {
        // A caller's array limits the count: 10 atoms in the buffer and *argc 4 give the first 4.
        n = std::min(n, *argc);
    } else if (atom_alloc_array(n, argc, argv, &alloc) != VEK_ERR_NONE) {
        return VEK_ERR_GENERIC;
    }
    // binbuf_getatom gets both positions by address and they carry over between calls, so they are
    // set once, outside the loop.
    t_atom_long index = 0;
    t_ptr_int offset = 0;
    t_atom_long i = 0;
    for (; i < n; ++i) {
        // Reading may end before n atoms; *argc then reports those actually read, even if the
        // array is larger.
        if (binbuf_getatom(b, &index, &offset, *argv + i) != 0) break;
    }
    *argc = i;
    return VEK_ERR_NONE;
}

// Callers learn the outcome from *argc: it is 0 for null or empty text, for text without atoms and
// when no block could be had, and *argv is left alone in those cases.
t_errcode atom_setparse(t_atom_long *argc, t_atom **argv, const char *text) {
    if (!argc || !argv) return VEK_ERR_NONE;
    auto length = static_cast<t_atom_long>(text ? std::strlen(text) : 0);
    bool caller = *argc > 0 && *argv;
    if (length == 0) {
        *argc = 0;
        return VEK_ERR_NONE;
    }
    auto token = std::make_unique_for_overwrite<char[]>(READATOM_TOKEN_SIZE); // written before read
    char *src = const_cast<char *>(text);
    t_atom scratch;
    t_atom_long room = *argc;
    if (!caller) {
        // Counts first, so the array is made once at its final size.
        t_atom_long position = 0;
        room = 0;
        // The first pass reads into a scratch atom only to count, and stops at kParseMax, so
        // longer text loses its tail.
        while (room < kParseMax && readatom(token.get(), &src, &position, length, &scratch))
            ++room;
        if (room == 0) {
            *argc = 0;
            return VEK_ERR_NONE;
        }
        auto *out =
            static_cast<t_atom *>(sysmem_newptr(room * static_cast<t_atom_long>(sizeof(t_atom))));
        if (!out) {
            *argc = 0;
            return VEK_ERR_NONE;
        }
        *argv = out;
    }
    // The second pass has to start again from position 0, as the counting pass moved its own
    // position to the end. With a caller's array this is the only pass, and atoms beyond its room
    // are dropped.
    t_atom_long position = 0;
    t_atom_long n = 0;
    while (n < room && readatom(token.get(), &src, &position, length, *argv + n))
        ++n;
    *argc = n;
    return VEK_ERR_NONE;
}

t_errcode atom_setattrval(t_atom_long *argc, t_atom **argv, t_symbol *attrname, t_object *obj) {
    return object_attr_getvalueof(obj, attrname, argc, argv);
}

t_errcode atom_setobjval(t_atom_long *argc, t_atom **argv, t_object *obj) {
    if (!argc || !argv) return VEK_ERR_INVALID_PTR;
    // object_method hands back the method's result in pointer form, so the error code is taken out
    // through t_ptr_int.
    return static_cast<t_errcode>(
        reinterpret_cast<t_ptr_int>(object_method(obj, sym_getvalueof(), argc, argv)));
}

t_errcode atom_setformat(t_atom_long *argc, t_atom **argv, const char *fmt, ...) {
    va_list args;
    va_start(args, fmt);
    t_errcode err = setformat_v(argc, argv, fmt, args);
    va_end(args);
    return err;
}

// Reads atoms into the variables whose addresses follow fmt. When the atoms run out, the remaining
// variables are not touched, so callers can preset defaults: "lf" with one atom sets the long and
// leaves the float. Unknown letters take neither atom nor argument.
t_errcode atom_getformat(t_atom_long argc, const t_atom *argv, const char *fmt, ...) {
    if (argc <= 0 || !argv || !fmt) return VEK_ERR_NONE;
    va_list args;
    va_start(args, fmt);
    const t_atom *a = argv;
    const t_atom *end = argv + argc;
    for (const char *c = fmt; *c && a < end; ++c) {
        switch (*c) {
        case 'l': read_one<t_atom_long>(a, end, args); break;
        case 'c': read_one<char>(a, end, args); break;
        // 'f' needs a float pointer and 'd' a double pointer, since pointers are not promoted. In
        // atom_setformat both letters read a double.
        case 'f': read_one<float>(a, end, args); break;
        case 'd': read_one<double>(a, end, args); break;
        case 's': read_one<t_symbol *>(a, end, args); break;
        case 'z': read_one<const char *>(a, end, args); break;
        case 'o': read_one<void *>(a, end, args); break;
        case 'a': read_one<t_atom>(a, end, args); break;
        case 'L': read_array<t_atom_long>(a, end, args); break;
        case 'C': read_array<unsigned char>(a, end, args); break;
        case 'F': read_array<float>(a, end, args); break;
        case 'D': read_array<double>(a, end, args); break;
        case 'S': read_array<t_symbol *>(a, end, args); break;
        case 'O': read_array<t_object *>(a, end, args); break;
        case 'A': read_array<t_atom>(a, end, args); break;
        case 'Z': read_array<const char *>(a, end, args); break;
        default: break;
        }
    }
    va_end(args);
    return VEK_ERR_NONE;
}

// Writes into the caller's block if *text is set and *size is positive; otherwise allocates a
// block that the caller frees with sysmem_freeptr and sets *size to the length including the
// terminator. For no atoms that block holds empty text and *size is 0.
t_errcode atom_gettext(t_atom_long argc, const t_atom *argv, t_atom_long *size, char **text,
                       t_atom_long flags) {
    if (!size || !text || argc < 0) return VEK_ERR_GENERIC;
    bool caller_block = *text && *size > 0;
    if (argc > 0 && !argv) return VEK_ERR_GENERIC;
    std::string out;
    for (t_atom_long i = 0; i < argc; ++i) {
        append_atom(out, argv[i], flags);
        // No separator goes before a comma atom, so 1, a comma atom and 2 read "1, 2" without
        // flags.
        if (i + 1 < argc && argv[i + 1].a_type != ATOM_COMMA)
            out += (flags & ATOM_GETTEXT_COMMAS) ? ", " : " ";
    }
    if (caller_block) {
        // One byte is kept for the terminator: a block of 4 receives "123" from "12345". *size is
        // not changed in this mode.
        size_t n = std::min(out.size(), static_cast<size_t>(*size - 1));
        std::memcpy(*text, out.data(), n);
        (*text)[n] = '\0';
        return VEK_ERR_NONE;
    }
    auto *block = static_cast<char *>(sysmem_newptr(static_cast<t_ptr_int>(out.size() + 1)));
    if (!block) return VEK_ERR_GENERIC;
    std::memcpy(block, out.c_str(), out.size() + 1);
    *text = block;
    *size = argc == 0 ? 0 : static_cast<t_atom_long>(out.size() + 1);
    return VEK_ERR_NONE;
}

// Returns an empty string when the attribute can't be read or has no atoms. The text is copied
// into the string before its block is released.
std::string atom_attrtext(t_object *x, t_symbol *name) {
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    std::string out;
    if (object_attr_getvalueof(x, name, &ac, &av) == VEK_ERR_NONE && ac > 0) {
        t_atom_long size = 0;
        char *text = nullptr;
        if (atom_gettext(ac, av, &size, &text, 0) == VEK_ERR_NONE && text) out = text;
        if (text) sysmem_freeptr(text);
    }
    // Outside the success branch, so an array handed back along with an error or a zero count is
    // released too.
    if (av) sysmem_freeptr(av);
    return out;
}
