// expression functions: the table of the 31 functions an expression may call, by exact name.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "objects/expr_internal.h"
#include "vek_object.h"
#include "vek_post.h"
#include "vek_random.h"
#include "vek_symbol.h"

namespace {

// From this argument on the 32-bit product 1 x 2 x ... x n holds 2^32 and so wraps to 0.
constexpr t_atom_long kFactorialZero = 34;

// True when a is strictly less than b; a mixed pair compares as floats.
bool less(const ExprValue &a, const ExprValue &b) {
    // Two integers compare exactly, without a trip through floats.
    if (!expr_isfloat(a) && !expr_isfloat(b)) return a.i < b.i;
    return expr_float(a) < expr_float(b);
}

// On a tie, or when a NaN makes the comparison false, the second argument is taken. The winner is
// copied whole and keeps its own kind, so min(1, 2.5) gives the integer 1.
void fn_min(t_expr *, const ExprValue *argv, ExprValue *result) {
    *result = less(argv[0], argv[1]) ? argv[0] : argv[1];
}

// Swaps the arguments of less() to pick the larger value; a tie again gives argv[1].
void fn_duz(t_expr *, const ExprValue *argv, ExprValue *result) {
    *result = less(argv[1], argv[0]) ? argv[0] : argv[1];
}

void fn_int(t_expr *, const ExprValue *argv, ExprValue *result) {
    expr_setlong(result, expr_long(argv[0]));
}

void fn_float(t_expr *, const ExprValue *argv, ExprValue *result) {
    expr_setfloat(result, expr_float(argv[0]));
}

void fn_pow(t_expr *, const ExprValue *argv, ExprValue *result) {
    double p = std::pow(expr_double(argv[0]), expr_double(argv[1]));
    // One float argument is enough for a float result. Two integers give an integer, so pow(2, -1)
    // computes 0.5 and stores 0.
    if (expr_isfloat(argv[0]) || expr_isfloat(argv[1]))
        expr_setfloat(result, p);
    else
        expr_setlong(result, expr_truncate(p));
}

// The result is a float even for an integer argument: sqrt(4) gives 2.0. The domain is not
// checked, so sqrt(-1) stores a NaN.
template <double (*F)(double)> void fn_math(t_expr *, const ExprValue *argv, ExprValue *result) {
    expr_setfloat(result, F(expr_double(argv[0])));
}

// These wrappers pin the double overload of each std function, giving fn_math one definite
// signature as its template argument.
double math_sqrt(double v) {
    return std::sqrt(v);
}
double math_exp(double v) {
    return std::exp(v);
}
double math_log10(double v) {
    return std::log10(v);
}
// Natural logarithm; the table lists it under both "ln" and "log".
double math_log(double v) {
    return std::log(v);
}
double math_sin(double v) {
    return std::sin(v);
}
double math_cos(double v) {
    return std::cos(v);
}
double math_tan(double v) {
    return std::tan(v);
}
double math_asin(double v) {
    return std::asin(v);
}
double math_acos(double v) {
    return std::acos(v);
}
double math_atan(double v) {
    return std::atan(v);
}
double math_sinh(double v) {
    return std::sinh(v);
}
double math_cosh(double v) {
    return std::cosh(v);
}
double math_tanh(double v) {
    return std::tanh(v);
}

// argv[0] is y and argv[1] is x, so atan2(1, 0) gives about 1.5708.
void fn_atan2(t_expr *, const ExprValue *argv, ExprValue *result) {
    expr_setfloat(result, std::atan2(expr_double(argv[0]), expr_double(argv[1])));
}

// 0 for 0 and for negative arguments; the loop stops where the wrapped product stays 0.
void fn_fact(t_expr *, const ExprValue *argv, ExprValue *result) {
    t_atom_long n = expr_long(argv[0]);
    uint32_t product = 0;
    if (n > 0 && n < kFactorialZero) {
        product = 1;
        for (t_atom_long k = 2; k <= n; k++)
            product *= static_cast<uint32_t>(k);
    }
    // Products past 12! have wrapped and may turn negative: 13 gives 1932053504, 17 gives
    // -288522240.
    expr_setlong(result, static_cast<t_atom_long>(product));
}

void fn_random(t_expr *, const ExprValue *argv, ExprValue *result) {
    // Both bounds are cut to 16 bits, so 40000 becomes -25536. This keeps the product below in
    // range: at most 65535 * 32767 = 2147385345, just under 2^31.
    t_atom_long lo = static_cast<int16_t>(expr_long(argv[0]));
    t_atom_long hi = static_cast<int16_t>(expr_long(argv[1]));
    t_atom_long r = rerand() & 0x7fff;
    // Scales the 15-bit r to the span. For 0 and 10 the largest r gives 327670 >> 15 = 9, so an
    // upper hi is not reached; with hi below lo the shift rounds down and hi can occur.
    expr_setlong(result, lo + (((hi - lo) * r) >> 15));
}

void fn_abs(t_expr *, const ExprValue *argv, ExprValue *result) {
    const ExprValue &a = argv[0];
    // Floats go first; the integer branch negates unsigned, so the lowest integer wraps to itself
    // instead of overflowing. Other values are copied unchanged.
    if (expr_isfloat(a))
        expr_setfloat(result, std::fabs(a.f));
    else if (a.kind == EX_INT && a.i < 0)
        expr_setlong(result, static_cast<t_atom_long>(0u - static_cast<uint32_t>(a.i)));
    else
        *result = a;
}

void fn_checksum(t_expr *x, const ExprValue *argv, ExprValue *result) {
    t_object *o = gensym("__sxformat__")->s_thing;
    // Starts at 0, which is also the result after the error below; the method fills it through the
    // pointer, and one byte limits the result to 0 to 255.
    unsigned char sum = 0;
    if (o)
        object_method(o, gensym("checksum"), static_cast<t_ptr_int>(expr_long(argv[0])),
                      static_cast<t_ptr_int>(expr_long(argv[1])),
                      static_cast<t_ptr_int>(expr_long(argv[2])), &sum);
    else
        object_error(&x->ob, "checksum: no current object");
    expr_setlong(result, sum);
}

// Only the lowest bit counts: 3 gives 127, 2 gives 0.
void fn_bitfill(t_expr *, const ExprValue *argv, ExprValue *result) {
    expr_setlong(result, (expr_long(argv[0]) & 1) ? 127 : 0);
}

// The number is the argument count. The functions above index argv unchecked, so it must cover the
// highest index they read.
constexpr t_exprfunc kFunctions[] = {
    {"min", fn_min, 2},
    {"duz", fn_duz, 2},
    {"int", fn_int, 1},
    {"float", fn_float, 1},
    {"pow", fn_pow, 2},
    {"sqrt", fn_math<math_sqrt>, 1},
    {"exp", fn_math<math_exp>, 1},
    {"log10", fn_math<math_log10>, 1},
    {"ln", fn_math<math_log>, 1},
    {"log", fn_math<math_log>, 1},
    {"sin", fn_math<math_sin>, 1},
    {"cos", fn_math<math_cos>, 1},
    {"tan", fn_math<math_tan>, 1},
    {"asin", fn_math<math_asin>, 1},
    {"acos", fn_math<math_acos>, 1},
    {"atan", fn_math<math_atan>, 1},
    {"sinh", fn_math<math_sinh>, 1},
    {"cosh", fn_math<math_cosh>, 1},
    {"tanh", fn_math<math_tanh>, 1},
    {"atan2", fn_atan2, 2},
    {"fact", fn_fact, 1},
    {"random", fn_random, 2},
    {"abs", fn_abs, 1},
    {"size", expr_size, 1},
    {"sum", expr_sum, 1},
    {"Sum", expr_Sum, 3},
    {"avg", expr_avg, 1},
    {"Avg", expr_Avg, 3},
    {"store", expr_store, 3},
    {"checksum", fn_checksum, 3},
    {"bitfill", fn_bitfill, 1},
};

} // namespace

// Case matters, since "sum" and "Sum" are different entries. The pointer returned is into the
// static table and must not be freed; an unknown name gives null.
const t_exprfunc *expr_findfunc(const char *name) {
    for (const t_exprfunc &f : kFunctions)
        if (std::strcmp(f.name, name) == 0) return &f;
    return nullptr;
}
