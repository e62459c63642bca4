// operators: the seventeen two-operand boxes, each an integer class and, for eleven of them, a
// float class chosen when the box is made.
#include <cmath>
#include <cstring>
#include <string>
#include <type_traits>

#include "objects/builtinsymbols.h"
#include "objects/creators.h"
#include "objects/objects_init.h"
#include "objects/oldclass.h"
#include "runtime/host/atom.h"
#include "runtime/host/atombuf.h"
#include "runtime/host/nativecall.h"
#include "storage/loader/nametab_internal.h"
#include "vek_class.h"
#include "vek_inout.h"
#include "vek_jbox.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_post.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

const BuiltinSymbols &sy() {
    return builtin_symbols();
}

struct IntOperator {
    t_object ob; // its first outlet is the only one
    t_atom_long left;
    t_atom_long right;
};

struct FloatOperator {
    t_object ob;
    double left;
    double right; // "/" keeps the reciprocal of its right operand here
};

// Integer results wrap at 32 bits: the arithmetic is done unsigned.
t_atom_ulong bits(t_atom_long v) {
    return static_cast<t_atom_ulong>(v);
}
t_atom_long wrapped(t_atom_ulong v) {
    return static_cast<t_atom_long>(v);
}

t_atom_long int_plus(t_atom_long a, t_atom_long b) {
    return wrapped(bits(a) + bits(b));
}
t_atom_long int_minus(t_atom_long a, t_atom_long b) {
    return wrapped(bits(a) - bits(b));
}
t_atom_long int_times(t_atom_long a, t_atom_long b) {
    return wrapped(bits(a) * bits(b));
}
// The right operand is never 0 (the right inlet and creation store 1 instead); -1 is negation,
// which wraps for -2^31 where the processor's division would trap.
t_atom_long int_div(t_atom_long a, t_atom_long b) {
    if (b == 0) return a;
    if (b == -1) return wrapped(0u - bits(a));
    return a / b;
}
t_atom_long int_mod(t_atom_long a, t_atom_long b) {
    if (b == 0 || b == -1) return 0;
    return a % b;
}
t_atom_long int_gt(t_atom_long a, t_atom_long b) {
    return a > b;
}
t_atom_long int_ge(t_atom_long a, t_atom_long b) {
    return a >= b;
}
t_atom_long int_lt(t_atom_long a, t_atom_long b) {
    return a < b;
}
t_atom_long int_le(t_atom_long a, t_atom_long b) {
    return a <= b;
}
t_atom_long int_eq(t_atom_long a, t_atom_long b) {
    return a == b;
}
t_atom_long int_ne(t_atom_long a, t_atom_long b) {
    return a != b;
}
t_atom_long int_bitand(t_atom_long a, t_atom_long b) {
    return a & b;
}
t_atom_long int_bitor(t_atom_long a, t_atom_long b) {
    return a | b;
}
t_atom_long int_logand(t_atom_long a, t_atom_long b) {
    return a && b;
}
t_atom_long int_logor(t_atom_long a, t_atom_long b) {
    return a || b;
}
// The shift count is the right operand's low five bits.
t_atom_long int_shl(t_atom_long a, t_atom_long b) {
    return wrapped(bits(a) << (b & 31));
}
t_atom_long int_shr(t_atom_long a, t_atom_long b) {
    return a >> (b & 31);
}

double float_plus(double a, double b) {
    return a + b;
}
double float_minus(double a, double b) {
    return a - b;
}
double float_times(double a, double b) {
    return a * b;
}
double float_mod(double a, double b) {
    return std::fmod(a, b);
}
t_atom_long float_gt(double a, double b) {
    return a > b;
}
t_atom_long float_ge(double a, double b) {
    return a >= b;
}
t_atom_long float_lt(double a, double b) {
    return a < b;
}
t_atom_long float_le(double a, double b) {
    return a <= b;
}
t_atom_long float_eq(double a, double b) {
    return a == b;
}
t_atom_long float_ne(double a, double b) {
    return a != b;
}

template <auto F> void intop_bang(IntOperator *x) {
    outlet_int(x->ob.o_outlet, F(x->left, x->right));
}
template <auto F> void intop_int(IntOperator *x, t_atom_long n) {
    x->left = n;
    intop_bang<F>(x);
}
template <auto F> void intop_float(IntOperator *x, double f) {
    intop_int<F>(x, atom_truncate(f));
}
void intop_set(IntOperator *x, t_atom_long n) {
    x->left = n;
}
void intop_in1(IntOperator *x, t_atom_long n) {
    x->right = n;
}
void intop_in1_nonzero(IntOperator *x, t_atom_long n) {
    x->right = n ? n : 1;
}

// A float result goes out as a float, a comparison's as an integer.
template <auto F> void floatop_bang(FloatOperator *x) {
    auto result = F(x->left, x->right);
    if constexpr (std::is_same_v<decltype(result), double>)
        outlet_float(x->ob.o_outlet, result);
    else
        outlet_int(x->ob.o_outlet, result);
}
template <auto F> void floatop_float(FloatOperator *x, double f) {
    x->left = f;
    floatop_bang<F>(x);
}
template <auto F> void floatop_int(FloatOperator *x, t_atom_long n) {
    floatop_float<F>(x, static_cast<double>(n));
}
void floatop_set(FloatOperator *x, double f) {
    x->left = f;
}
void floatop_ft1(FloatOperator *x, double f) {
    x->right = f;
}
void floatop_ft1_reciprocal(FloatOperator *x, double f) {
    x->right = 1.0 / f;
}

// The message methods of one variant; a null bang means the operator has no such variant.
struct VariantMethods {
    method bang, int_, float_, set, right;
};

template <auto F>
VariantMethods int_variant(void (*right)(IntOperator *, t_atom_long) = intop_in1) {
    return {as_method(intop_bang<F>), as_method(intop_int<F>), as_method(intop_float<F>),
            as_method(intop_set), as_method(right)};
}

template <auto F>
VariantMethods float_variant(void (*right)(FloatOperator *, double) = floatop_ft1) {
    return {as_method(floatop_bang<F>), as_method(floatop_int<F>), as_method(floatop_float<F>),
            as_method(floatop_set), as_method(right)};
}

struct OperatorDef {
    const char *name;
    const char *help;
    VariantMethods ints;
    VariantMethods floats;
    bool floatresult; // the float variant's outlet is typed "float"
};

// In the object-creator's order; the float "/" multiplies by the stored reciprocal.
const OperatorDef kOperators[] = {
    {"+", "plus", int_variant<int_plus>(), float_variant<float_plus>(), true},
    {"-", "minus", int_variant<int_minus>(), float_variant<float_minus>(), true},
    {"*", "times", int_variant<int_times>(), float_variant<float_times>(), true},
    {"/", "div", int_variant<int_div>(intop_in1_nonzero),
     float_variant<float_times>(floatop_ft1_reciprocal), true},
    {">", "greaterthan", int_variant<int_gt>(), float_variant<float_gt>(), false},
    {">=", "greaterthaneq", int_variant<int_ge>(), float_variant<float_ge>(), false},
    {"<", "lessthan", int_variant<int_lt>(), float_variant<float_lt>(), false},
    {"<=", "lessthaneq", int_variant<int_le>(), float_variant<float_le>(), false},
    {"==", "equals", int_variant<int_eq>(), float_variant<float_eq>(), false},
    {"!=", "notequals", int_variant<int_ne>(), float_variant<float_ne>(), false},
    {"&", "bitand", int_variant<int_bitand>(), {}, false},
    {"|", "bitor", int_variant<int_bitor>(), {}, false},
    {"&&", "logand", int_variant<int_logand>(), {}, false},
    {"||", "logor", int_variant<int_logor>(), {}, false},
    {"%", "modulo", int_variant<int_mod>(intop_in1_nonzero), float_variant<float_mod>(), true},
    {"<<", "shiftleft", int_variant<int_shl>(), {}, false},
    {">>", "shiftright", int_variant<int_shr>(), {}, false}};

constexpr size_t kOperatorCount = std::size(kOperators);

// The classes operators_initclass made, by the index of their operator; null until then.
t_class *g_intclasses[kOperatorCount];
t_class *g_floatclasses[kOperatorCount];

// The first word of the text of the object's box into buf (kAssistSize bytes); 0, or -1 when
// there is no box or its text is empty.
t_atom_long operator_opname(t_object *x, char *buf) {
    t_object *box = nullptr;
    if (object_obex_lookup(x, gensym("#B"), &box) != VEK_ERR_NONE || !box) return -1;
    if (!class_is_box(object_class(box))) return -1;
    auto **text = reinterpret_cast<t_atombuf **>(reinterpret_cast<t_jbox *>(box)->b_text);
    if (!text || !*text) return -1;
    t_handle *h = sysmem_newhandle(0);
    t_ptr_size length = 0;
    std::string word;
    if (h && atombuf_totext_flags(*text, h, &length, 0) == 0) word.assign(h->h_data, length);
    if (h) sysmem_freehandle(h);
    word = word.substr(0, word.find(' '));
    if (word.empty()) return -1;
    oldclass_assist(buf, word.c_str());
    return 0;
}

void operator_assist(t_object *x, void *, t_atom_long kind, t_atom_long index, char *dst) {
    char word[kAssistSize];
    if (kind == 2 && operator_opname(x, word) == 0)
        oldclass_assistf(dst, "Result = Left %s Right", word);
    else if (kind == 2)
        oldclass_assist(dst, "Result");
    else if (index == 0)
        oldclass_assist(dst, "Set Left Operand, Trigger the Calculation");
    else if (index == 1)
        oldclass_assist(dst, "Set Right Operand");
    else
        oldclass_assist(dst, "");
}

t_class *operator_class(const char *name, const VariantMethods &m, bool isfloat) {
    t_class *c =
        class_new(name, as_method(operator_new), nullptr,
                  isfloat ? sizeof(FloatOperator) : sizeof(IntOperator), nullptr, ATOM_LISTARGS, 0);
    if (!c) return nullptr;
    short number = isfloat ? ATOM_FLOAT : ATOM_LONG;
    class_addmethod(c, m.int_, "int", ATOM_LONG, 0);
    class_addmethod(c, m.bang, "bang", 0);
    class_addmethod(c, m.set, "set", number, 0);
    class_addmethod(c, m.float_, "float", ATOM_FLOAT, 0);
    class_addmethod(c, m.right, isfloat ? "ft1" : "in1", number, 0);
    class_addmethod(c, as_method(operator_assist), "assist", ATOM_CCALL, 0);
    class_addmethod(c, as_method(stdinletinfo), "inletinfo", ATOM_CCALL, 0);
    class_addmethod(c, as_method(operator_opname), "opname", ATOM_CCALL, 0);
    return c;
}

// The box namespace keeps the integer class of each name: the float classes are registered
// after them and refused as duplicates; the creators hold both.
void operator_register(t_class *c, const OperatorDef &def) {
    if (!c) return;
    class_register(gensym("box"), c);
    nametab_add(gensym(def.name), gensym(def.name), gensym(def.help));
}

bool operator_find(t_symbol *s, size_t *index) {
    for (size_t i = 0; s && i < kOperatorCount; ++i)
        if (std::strcmp(kOperators[i].name, s->s_name) == 0) {
            *index = i;
            return true;
        }
    return false;
}

// The right operand is stored as the right inlet stores it: "/" and "%" never hold 0, the float
// "/" holds the reciprocal.
t_object *operator_float(t_class *c, const OperatorDef &def, double right) {
    auto *x = static_cast<FloatOperator *>(object_alloc(c));
    if (!x) return nullptr;
    x->left = 0.0;
    method_as<void (*)(FloatOperator *, double)>(def.floats.right)(x, right);
    outlet_construct(&x->ob, def.floatresult ? sy().float_ : sy().int_);
    inlet_construct(sy().ft1, &x->ob, &x->ob, sy().float_);
    return &x->ob;
}

t_object *operator_int(t_class *c, const OperatorDef &def, t_atom_long right) {
    auto *x = static_cast<IntOperator *>(object_alloc(c));
    if (!x) return nullptr;
    x->left = 0;
    method_as<void (*)(IntOperator *, t_atom_long)>(def.ints.right)(x, right);
    outlet_construct(&x->ob, sy().int_);
    inlet_construct(sy().in1, &x->ob, &x->ob, sy().int_);
    return &x->ob;
}

// The float class when the first argument is a float, else the integer class with an integer
// first argument (or 0) as the right operand.
t_object *operator_make(size_t index, t_ptr_int argc, t_atom *argv) {
    const OperatorDef &def = kOperators[index];
    bool first = argc > 0 && argv;
    if (first && argv[0].a_type == ATOM_FLOAT) {
        if (!g_floatclasses[index]) {
            object_error(gensym("#B")->s_thing, "int only");
            return nullptr;
        }
        return operator_float(g_floatclasses[index], def, argv[0].a_value.w_float);
    }
    bool integer = first && argv[0].a_type == ATOM_LONG;
    return operator_int(g_intclasses[index], def, integer ? argv[0].a_value.w_long : 0);
}

} // namespace

void operators_initclass() {
    for (size_t i = 0; i < kOperatorCount; ++i)
        g_intclasses[i] = operator_class(kOperators[i].name, kOperators[i].ints, false);
    for (size_t i = 0; i < kOperatorCount; ++i)
        if (kOperators[i].floats.bang)
            g_floatclasses[i] = operator_class(kOperators[i].name, kOperators[i].floats, true);
    for (size_t i = 0; i < kOperatorCount; ++i)
        operator_register(g_intclasses[i], kOperators[i]);
    for (size_t i = 0; i < kOperatorCount; ++i)
        operator_register(g_floatclasses[i], kOperators[i]);
}

void *operator_new(t_symbol *s, t_ptr_int argc, t_atom *argv) {
    size_t index = 0;
    if (!operator_find(s, &index) || !g_intclasses[index]) return nullptr;
    return operator_make(index, argc, argv);
}
