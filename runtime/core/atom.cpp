// atoms: typed values, their accessors, output arrays, text forms and placeholder substitution.
#include "vek_atom.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <memory>

#include "vek_class.h"
#include "vek_object.h"
#include "vek_post.h"
#include "vek_stringobj.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"
#include "runtime/core/atom_internal.h"
#include "runtime/core/liveobjects_internal.h"
#include "runtime/text/readatom_internal.h"

namespace {

// atoms_totext takes its caller's buffer to hold this many bytes per atom, so a change here
// changes what its callers must provide.
constexpr size_t kTextBufferSize = 32768; // text of one atom, terminator included
constexpr float kCharfixScale = 255.0f;
constexpr t_atom_long kCharfixMax = 255;
constexpr double kEqualTolerance = 0.001; // fraction by which a float may exceed an integer

// One buffer per thread and per function: atom_string and atom_evaltext can each return a plain
// pointer, and a call to one leaves the other's text standing.
thread_local char t_atomText[kTextBufferSize];
thread_local char t_evalText[kTextBufferSize];

t_symbol *empty_symbol() {
    static t_symbol *const s = gensym("");
    return s;
}

const char *symbol_text(const t_symbol *s) {
    return s ? s->s_name : "";
}

// Takes the leading number of the text, so "12abc" gives 12. Without any digits it returns false
// and leaves *value alone; a number beyond long's range arrives as the nearest limit of long.
bool parse_long(const char *text, t_atom_long *value) {
    char *end = nullptr;
    long v = std::strtol(text, &end, 10);
    if (end == text) return false;
    *value = static_cast<t_atom_long>(v);
    return true;
}

bool parse_float(const char *text, t_atom_float *value) {
    char *end = nullptr;
    float v = std::strtof(text, &end);
    if (end == text) return false;
    *value = v;
    return true;
}

// Warns only when the text does not begin with a number: "12abc" quietly gives 12, while "abc" and
// the empty symbol post the warning and give 0.
t_atom_long symbol_to_long(const t_symbol *s) {
    t_atom_long v = 0;
    if (parse_long(symbol_text(s), &v)) return v;
    postwarning("%s: bad number", symbol_text(s));
    return 0;
}

t_atom_float symbol_to_float(const t_symbol *s) {
    t_atom_float v = 0;
    if (parse_float(symbol_text(s), &v)) return v;
    postwarning("%s: bad number", symbol_text(s));
    return 0;
}

const char *object_text(t_object *o) {
    if (!o) return "NULL";
    t_symbol *name = object_classname(o);
    return name ? name->s_name : "?";
}

// Class names are interned symbols, so comparing pointers is enough. The class is read through the
// pointer, so the object must still exist; atomisstring looks that up before it calls here.
bool holds_class(const t_atom *a, t_symbol *classname) {
    if (!a || a->a_type != ATOM_OBJ || !a->a_value.w_obj) return false;
    return object_classname(a->a_value.w_obj) == classname;
}

// The class names the atom tests compare with, interned once.
struct ClassNames {
    t_symbol *string = gensym("string");
    t_symbol *atomarray = gensym("atomarray");
    t_symbol *dictionary = gensym("dictionary");
};

// Built on the first call rather than at program load, so no symbol is made during static
// initialisation.
const ClassNames &class_names() {
    static const ClassNames names;
    return names;
}

// Tells the allocating functions below whether to use the caller's array. A nonzero count with a
// null array counts as no array, so *av must be set to null when one is wanted.
bool caller_gave_array(const t_atom_long *ac, t_atom *const *av) {
    return *ac != 0 && *av;
}

// Gives null when memory runs out. The atoms are not set here; the caller fills them and frees the
// array with sysmem_freeptr.
t_atom *new_atoms(t_atom_long count) {
    return static_cast<t_atom *>(sysmem_newptr(static_cast<t_ptr_size>(count) * sizeof(t_atom)));
}

// Text of an atom in the form atoms_totext writes before the space, cut to fit size bytes
// (terminator included); nothing for marks. The length written.
size_t format_totext(char *text, size_t size, const t_atom *a) {
    int n = 0;
    switch (a->a_type) {
    case ATOM_LONG:
        n = std::snprintf(text, size, "%ld", static_cast<long>(a->a_value.w_long));
        break;
    case ATOM_FLOAT:
        n = std::snprintf(text, size, "%f", static_cast<double>(a->a_value.w_float));
        break;
    case ATOM_SYM: n = std::snprintf(text, size, "%s", symbol_text(a->a_value.w_sym)); break;
    case ATOM_OBJ: n = std::snprintf(text, size, "%s", object_text(a->a_value.w_obj)); break;
    case ATOM_DOLLAR:
        n = std::snprintf(text, size, "$%ld", static_cast<long>(a->a_value.w_long));
        break;
    case ATOM_DOLLSYM: n = std::snprintf(text, size, "$%s", symbol_text(a->a_value.w_sym)); break;
    default: break;
    }
    // snprintf returns the length the whole text would need, or a negative number on error.
    // Clamping gives what really stands in the buffer: "12345" in 4 bytes reports 5 but 3 are
    // written. The size must be at least 1, or size - 1 wraps round.
    return std::min(static_cast<size_t>(std::max(n, 0)), size - 1);
}

// The forms atom_string and the evaluation text share; floats differ between them.
void format_shown(char *buffer, const t_atom *a, const char *floatText) {
    switch (a->a_type) {
    case ATOM_NONE: std::snprintf(buffer, kTextBufferSize, "(end)"); break;
    case ATOM_LONG:
        std::snprintf(buffer, kTextBufferSize, "%ld", static_cast<long>(a->a_value.w_long));
        break;
    case ATOM_FLOAT: std::snprintf(buffer, kTextBufferSize, "%s", floatText); break;
    case ATOM_SYM:
        std::snprintf(buffer, kTextBufferSize, "%s", symbol_text(a->a_value.w_sym));
        break;
    case ATOM_OBJ:
        std::snprintf(buffer, kTextBufferSize, "%s", object_text(a->a_value.w_obj));
        break;
    case ATOM_SEMI: std::snprintf(buffer, kTextBufferSize, ";"); break;
    case ATOM_COMMA: std::snprintf(buffer, kTextBufferSize, ","); break;
    case ATOM_DOLLAR:
        std::snprintf(buffer, kTextBufferSize, "$%ld", static_cast<long>(a->a_value.w_long));
        break;
    case ATOM_DOLLSYM:
        std::snprintf(buffer, kTextBufferSize, "$%s", symbol_text(a->a_value.w_sym));
        break;
    default: std::snprintf(buffer, kTextBufferSize, "?"); break;
    }
}

// The text standing for argument d: its atom text, "#d" when kept, else "0".
std::string argument_text(int d, t_atom_long argc, const t_atom *argv, bool keep) {
    // The result is copied into a std::string because atom_string's buffer is overwritten by its
    // next call. Floats come with two decimals, so 1.5 is inserted as "1.50".
    if (d < argc) return atom_string(&argv[d]);
    // A kept placeholder is written with "#" whichever marker it was found with.
    if (keep) return "#" + std::to_string(d);
    return "0";
}

// For a placeholder that is the entire text. The argument is copied with its type, so "#1" becomes
// the long 5 when argv[1] is the long 5, while "#1x" goes through placeholder_text and becomes the
// text "5x".
void replace_whole(t_atom *a, int d, t_atom_long argc, const t_atom *argv, bool keep) {
    if (d < argc)
        *a = argv[d];
    else if (keep)
        atom_setsym(a, gensym(("#" + std::to_string(d)).c_str()));
    else
        atom_setlong(a, 0);
}

// Joins the argument's text and what follows the digit: for "#1-gain" with argv[1] = 3, rest is
// "-gain" and the result "3-gain". The result is cut to the length one atom's text may have.
std::string placeholder_text(int d, const char *rest, t_atom_long argc, const t_atom *argv,
                             bool keep) {
    std::string text = argument_text(d, argc, argv, keep) + rest;
    if (text.size() >= kTextBufferSize) text.resize(kTextBufferSize - 1);
    return text;
}

// The second character is read only when the first is the marker, so an empty text is not read
// past its terminator. The cast is needed because isdigit is undefined for negative char values.
bool is_placeholder(const char *text, char marker) {
    return text[0] == marker && std::isdigit(static_cast<unsigned char>(text[1]));
}

// Placeholder held as text: a symbol, or a string object (replaced by a new one).
t_atom_long replace_text(t_atom *a, t_string *str, const char *text, t_atom_long argc,
                         const t_atom *argv, char marker, bool keep, bool nofree) {
    if (!is_placeholder(text, marker)) return 0;
    // Only one digit is read, and only at the start of the text: "#12" means argument 1 followed
    // by "2". Arguments count from 0, so "#0" is argv[0].
    int d = text[1] - '0';
    if (text[2] == '\0') {
        replace_whole(a, d, argc, argv, keep);
    } else {
        std::string replaced = placeholder_text(d, text + 2, argc, argv, keep);
        if (str)
            atom_setobj(a, string_new(replaced.c_str()));
        else
            atom_setsym(a, gensym(replaced.c_str()));
    }
    // The old string goes last, since text was obtained from it and is read above. With nofree the
    // atom no longer refers to it, and freeing it is left to the caller.
    if (str && !nofree) object_free(str);
    return 1;
}

// The index is a whole number here, so, unlike placeholders held as text, it can reach argument 10
// and above. A negative index is treated as a missing argument.
t_atom_long replace_dollar(t_atom *a, t_atom_long argc, const t_atom *argv, bool keep) {
    t_atom_long k = a->a_value.w_long;
    if (k >= 0 && k < argc)
        *a = argv[k];
    else if (keep)
        atom_setsym(a, gensym(("#" + std::to_string(k)).c_str()));
    else
        atom_setlong(a, 0);
    return 1;
}

// The symbol holds the text after the dollar sign: "1abc" with argv[1] = 7 becomes "7abc". The
// result is a symbol even when nothing follows the digit, so "1" alone gives the symbol "7", not a
// long.
t_atom_long replace_dollsym(t_atom *a, t_atom_long argc, const t_atom *argv, bool keep) {
    const char *text = symbol_text(a->a_value.w_sym);
    if (!std::isdigit(static_cast<unsigned char>(text[0]))) return 0;
    std::string replaced = placeholder_text(text[0] - '0', text + 1, argc, argv, keep);
    atom_setsym(a, gensym(replaced.c_str()));
    return 1;
}

} // namespace

t_errcode atom_setlong(t_atom *a, t_atom_long value) {
    if (!a) return VEK_ERR_INVALID_PTR;
    a->a_type = ATOM_LONG;
    a->a_value.w_long = value;
    return VEK_ERR_NONE;
}

t_errcode atom_setfloat(t_atom *a, double value) {
    if (!a) return VEK_ERR_INVALID_PTR;
    a->a_type = ATOM_FLOAT;
    a->a_value.w_float = static_cast<t_atom_float>(value);
    return VEK_ERR_NONE;
}

t_errcode atom_setsym(t_atom *a, t_symbol *s) {
    if (!a) return VEK_ERR_INVALID_PTR;
    a->a_type = ATOM_SYM;
    a->a_value.w_sym = s;
    return VEK_ERR_NONE;
}

// Only the pointer is stored; the atom takes no reference and does not free the object.
t_errcode atom_setobj(t_atom *a, void *o) {
    if (!a) return VEK_ERR_INVALID_PTR;
    a->a_type = ATOM_OBJ;
    a->a_value.w_obj = static_cast<t_object *>(o);
    return VEK_ERR_NONE;
}

// What the processor's truncating conversion gives: the lowest long for NaN and out of range.
t_atom_long atom_truncate(double f) {
    // Testing for "not inside the range" also catches NaN, for which every comparison is false.
    // The open bounds admit each value that truncates to a 32-bit integer, such as 2147483647.9,
    // and the check must precede the cast, which is undefined outside the range.
    if (!(f > -2147483649.0 && f < 2147483648.0)) return std::numeric_limits<t_atom_long>::min();
    return static_cast<t_atom_long>(f);
}

// Floats are cut toward zero: 2.9 gives 2 and -2.9 gives -2. A symbol is parsed as a number, which
// may post a warning.
t_atom_long atom_getlong(const t_atom *a) {
    if (!a) return 0;
    switch (a->a_type) {
    case ATOM_LONG: return a->a_value.w_long;
    case ATOM_FLOAT: return atom_truncate(a->a_value.w_float);
    case ATOM_SYM: return symbol_to_long(a->a_value.w_sym);
    default: return 0;
    }
}

t_atom_float atom_getfloat(const t_atom *a) {
    if (!a) return 0;
    switch (a->a_type) {
    case ATOM_LONG: return static_cast<t_atom_float>(a->a_value.w_long);
    case ATOM_FLOAT: return a->a_value.w_float;
    case ATOM_SYM: return symbol_to_float(a->a_value.w_sym);
    default: return 0;
    }
}

t_symbol *atom_getsym(const t_atom *a) {
    if (!a || a->a_type != ATOM_SYM) return empty_symbol();
    return a->a_value.w_sym;
}

void *atom_getobj(const t_atom *a) {
    if (!a || a->a_type != ATOM_OBJ) return nullptr;
    return a->a_value.w_obj;
}

// Maps a float from 0 to 1 onto 0 to 255, cutting the fraction: 0.5 scales to 127.5 and gives 127.
// A long is taken as already on that scale and only clamped, so the long 1 gives 1 but the float
// 1.0 gives 255.
t_atom_long atom_getcharfix(const t_atom *a) {
    if (!a) return 0;
    if (a->a_type == ATOM_LONG) return std::clamp<t_atom_long>(a->a_value.w_long, 0, kCharfixMax);
    if (a->a_type != ATOM_FLOAT) return 0;
    float scaled = a->a_value.w_float * kCharfixScale;
    // Written as a negation so that NaN gives 0 as well. With the upper check that follows, only
    // values that fit reach the cast.
    if (!(scaled > 0)) return 0;
    if (scaled >= static_cast<float>(kCharfixMax)) return kCharfixMax;
    return static_cast<t_atom_long>(scaled);
}

t_atom_long atom_gettype(const t_atom *a) {
    return a ? a->a_type : t_atom_long{ATOM_NONE};
}

// On a missing argument *c stays as it was, so callers can set their default first. An argument of
// another type is no error: it is converted as atom_getlong does.
t_errcode atom_arg_getlong(t_atom_long *c, t_atom_long idx, t_atom_long ac, const t_atom *av) {
    if (!c || !av || idx < 0 || idx >= ac) return VEK_ERR_GENERIC;
    *c = atom_getlong(&av[idx]);
    return VEK_ERR_NONE;
}

t_errcode atom_arg_getfloat(float *c, t_atom_long idx, t_atom_long ac, const t_atom *av) {
    if (!c || !av || idx < 0 || idx >= ac) return VEK_ERR_GENERIC;
    *c = atom_getfloat(&av[idx]);
    return VEK_ERR_NONE;
}

// The value passes through the atom's own float type, so it has that precision and not a double's.
t_errcode atom_arg_getdouble(double *c, t_atom_long idx, t_atom_long ac, const t_atom *av) {
    if (!c || !av || idx < 0 || idx >= ac) return VEK_ERR_GENERIC;
    *c = atom_getfloat(&av[idx]);
    return VEK_ERR_NONE;
}

// An argument that is not a symbol still succeeds and gives the empty symbol, not the caller's
// default.
t_errcode atom_arg_getsym(t_symbol **c, t_atom_long idx, t_atom_long ac, const t_atom *av) {
    if (!c || !av || idx < 0 || idx >= ac) return VEK_ERR_GENERIC;
    *c = atom_getsym(&av[idx]);
    return VEK_ERR_NONE;
}

t_atom_long atomisstring(const t_atom *a) {
    // The pointer is looked up among the live objects before holds_class reads through it, so an
    // atom left holding a freed object gives 0.
    if (!a || a->a_type != ATOM_OBJ || !liveobject_contains(a->a_value.w_obj)) return 0;
    return holds_class(a, class_names().string);
}

t_atom_long atomisatomarray(const t_atom *a) {
    return holds_class(a, class_names().atomarray);
}

t_atom_long atomisdictionary(const t_atom *a) {
    return holds_class(a, class_names().dictionary);
}

// *alloc tells the caller whether it must free the array: 0 for its own, whose count is left as it
// was, 1 for the new single atom. It is not written on failure.
t_errcode atom_alloc(t_atom_long *ac, t_atom **av, char *alloc) {
    if (!ac || !av) return VEK_ERR_INVALID_PTR;
    if (caller_gave_array(ac, av)) {
        if (alloc) *alloc = 0;
        return VEK_ERR_NONE;
    }
    *av = new_atoms(1);
    if (!*av) {
        *ac = 0;
        return VEK_ERR_OUT_OF_MEM;
    }
    *ac = 1;
    if (alloc) *alloc = 1;
    return VEK_ERR_NONE;
}

t_errcode atom_alloc_array(t_atom_long minsize, t_atom_long *ac, t_atom **av, char *alloc) {
    if (!ac || !av || minsize < 0) return VEK_ERR_INVALID_PTR;
    if (caller_gave_array(ac, av)) {
        if (alloc) *alloc = 0;
        // A caller's array is never enlarged. One too small is an error with *ac unchanged; a
        // larger one has its count lowered, so 4 atoms with a minsize of 2 come back as 2.
        if (*ac < minsize) return VEK_ERR_GENERIC;
        *ac = minsize;
        return VEK_ERR_NONE;
    }
    *av = new_atoms(minsize);
    if (!*av) {
        *ac = 0;
        return VEK_ERR_OUT_OF_MEM;
    }
    *ac = minsize;
    if (alloc) *alloc = 1;
    return VEK_ERR_NONE;
}

// Copies at most what the caller's array holds and still reports success: 5 atoms into an array of
// 3 copies 3 and sets *ac to 3. Without an array it allocates one, which the caller must free;
// with n = 0 it sets *ac to 0 and leaves *av alone.
t_errcode atom_copyout_array(t_atom_long *ac, t_atom **av, t_atom_long n, const t_atom *src) {
    if (!ac || !av || n < 0 || (n > 0 && !src)) return VEK_ERR_GENERIC;
    if (caller_gave_array(ac, av)) {
        *ac = std::min(*ac, n);
    } else if (n > 0) {
        *av = new_atoms(n);
        if (!*av) return VEK_ERR_GENERIC;
        *ac = n;
    } else {
        *ac = 0;
    }
    if (*ac > 0) std::memcpy(*av, src, static_cast<size_t>(*ac) * sizeof(t_atom));
    return VEK_ERR_NONE;
}

// Spares an allocation when the caller's fixed array is big enough: with 16 fixed atoms, a count
// of 20 allocates and 16 does not. The result can be null, and must be passed to atom_dynamic_end
// with the same fixed pointer, which is how that tells the two cases apart.
t_atom *atom_dynamic_start(const t_atom *fixed, t_atom_long fixedsize, t_atom_long count) {
    if (count <= 0 || count <= fixedsize) return const_cast<t_atom *>(fixed);
    return new_atoms(count);
}

void atom_dynamic_end(const t_atom *fixed, t_atom *used) {
    if (used && used != fixed) sysmem_freeptr(used);
}

// The text lasts until the next atom_string on this thread, and atom_replacearg may make such a
// call too. A null atom reads as "(end)".
char *atom_string(const t_atom *a) {
    static const t_atom none = {ATOM_NONE, {0}};
    if (!a) a = &none;
    char floatText[64];
    // Left unset for other types, since format_shown reads it only for a float.
    if (a->a_type == ATOM_FLOAT)
        std::snprintf(floatText, sizeof floatText, "%.2f", static_cast<double>(a->a_value.w_float));
    format_shown(t_atomText, a, floatText);
    return t_atomText;
}

// Floats are not formatted here: each shows as "?".
const char *atom_evaltext(const t_atom *a) {
    static const t_atom none = {ATOM_NONE, {0}};
    format_shown(t_evalText, a ? a : &none, "?");
    return t_evalText;
}

// Writes a space after each atom and drops the last one: 1 and foo become "1 foo ", then "1 foo",
// length 5. Marks such as semicolons add no text but still their space. Text that does not fit is
// cut, and the result is terminated.
size_t atoms_totext_bounded(char *text, size_t size, short ac, const t_atom *av) {
    if (!text || size == 0) return 0;
    text[0] = '\0';
    if (!av) return 0;
    size_t used = 0;
    size_t space = SIZE_MAX; // where the last space written after an atom stands
    for (short i = 0; i < ac && used + 1 < size; ++i) {
        used += format_totext(text + used, std::min(size - used, kTextBufferSize), &av[i]);
        if (used + 1 < size) text[space = used++] = ' ';
    }
    // Drops only a space this loop wrote, not one ending a symbol that was cut at the buffer's
    // end. The test for used > 0 matters: with used at 0, used - 1 wraps to SIZE_MAX, the starting
    // value of space, and used would wrap too.
    if (used > 0 && space == used - 1) --used;
    text[used] = '\0';
    return used;
}

// The caller's buffer must have room for kTextBufferSize bytes per atom, 98304 for three, and for
// one atom's worth even when ac is 0 or less.
void atoms_totext(char *text, short ac, const t_atom *av) {
    size_t atoms = ac > 0 ? static_cast<size_t>(ac) : 1;
    atoms_totext_bounded(text, atoms * kTextBufferSize, ac, av);
}

void atom_tobuffer(const t_atom *a, char *buffer, size_t size) {
    if (!a || !buffer || size == 0) return;
    switch (a->a_type) {
    case ATOM_NONE: std::snprintf(buffer, size, "None"); break;
    case ATOM_LONG: std::snprintf(buffer, size, "%ld", static_cast<long>(a->a_value.w_long)); break;
    case ATOM_FLOAT:
        std::snprintf(buffer, size, "%f", static_cast<double>(a->a_value.w_float));
        break;
    case ATOM_SYM: std::snprintf(buffer, size, "%s", symbol_text(a->a_value.w_sym)); break;
    // Objects, marks and placeholders leave the buffer as the caller had it, so it should hold a
    // valid text beforehand.
    default: break;
    }
}

t_errcode atoms_fromtext(const char *text, t_atom *av, short *ac, short capacity) {
    if (!ac) return VEK_ERR_GENERIC;
    *ac = 0;
    if (!text) return VEK_ERR_NONE;
    auto token = std::make_unique_for_overwrite<char[]>(READATOM_TOKEN_SIZE); // written before read
    // Capped at the largest signed 32-bit value so that the conversion cannot turn a huge length
    // negative.
    auto length = static_cast<t_atom_long>(std::min<size_t>(std::strlen(text), 0x7FFFFFFF));
    t_atom_long position = 0;
    t_atom a;
    while (readatom_flags(token.get(), text, &position, length, &a, 0)) {
        // Atoms beyond the capacity are an error, but those already stored stay and *ac counts
        // them: three atoms with a capacity of 2 fail with *ac at 2. A null av succeeds only when
        // the text yields no atoms.
        if (!av || *ac >= capacity) return VEK_ERR_GENERIC;
        av[(*ac)++] = a;
    }
    return VEK_ERR_NONE;
}

t_atom_long atom_equal(const t_atom *a, const t_atom *b) {
    if (!a || !b) return 0;
    // Swaps only the local pointers, so that a mixed pair has the long first and one comparison at
    // the end serves both orders.
    if (a->a_type == ATOM_FLOAT && b->a_type == ATOM_LONG) std::swap(a, b);
    if (a->a_type == ATOM_SYM && b->a_type == ATOM_SYM) return a->a_value.w_sym == b->a_value.w_sym;
    if (a->a_type == ATOM_LONG && b->a_type == ATOM_LONG)
        return a->a_value.w_long == b->a_value.w_long;
    if (a->a_type == ATOM_FLOAT && b->a_type == ATOM_FLOAT)
        return a->a_value.w_float == b->a_value.w_float;
    // Any other pairing is unequal, including two object atoms that hold the same object.
    if (a->a_type != ATOM_LONG || b->a_type != ATOM_FLOAT) return 0;
    double f = b->a_value.w_float;
    double whole = std::trunc(f);
    // The tolerance reaches only away from zero: 2.0005 truncates to 2 and equals 2, but 1.9995
    // truncates to 1 and does not.
    return whole == a->a_value.w_long && std::fabs(f - whole) < kEqualTolerance;
}

// Returns 1 when the atom was replaced and 0 when it was left alone. With keep, a placeholder
// without an argument stays as "#" and its number; otherwise 0 takes its place.
t_atom_long atom_replacearg(t_atom_long argc, t_atom *a, const t_atom *argv, char marker, bool keep,
                            bool nofree) {
    if (!a) return 0;
    // Without an array the count must not be believed, since the helpers index argv whenever the
    // number is below argc.
    if (!argv) argc = 0;
    if (atomisstring(a)) {
        auto *str = reinterpret_cast<t_string *>(a->a_value.w_obj);
        const char *text = string_getptr(str);
        return replace_text(a, str, text ? text : "", argc, argv, marker, keep, nofree);
    }
    if (a->a_type == ATOM_SYM)
        return replace_text(a, nullptr, symbol_text(a->a_value.w_sym), argc, argv, marker, keep,
                            nofree);
    // The two dollar atom types carry their dollar sign in the type rather than in the text, so
    // they are replaced only when "$" is the marker.
    if (marker != '$') return 0;
    if (a->a_type == ATOM_DOLLAR) return replace_dollar(a, argc, argv, keep);
    if (a->a_type == ATOM_DOLLSYM) return replace_dollsym(a, argc, argv, keep);
    return 0;
}
