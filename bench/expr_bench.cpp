// Expressions: one evaluation of a 10-operator integer expression through expr_eval (its three
// inputs stored, the program run, the result converted), against the same expression compiled
// as C++.
#include <benchmark/benchmark.h>

#include "vek.h"
#include "vek_expr.h"

namespace {

// The ten operators: + * - / + & ^ << | %.
constexpr const char *kExpression =
    "($i1 + $i2) * 3 - $i3 / 7 + ($i1 & 255) ^ ($i2 << 2) | $i3 % 5";

t_atom_long native(t_atom_long a, t_atom_long b, t_atom_long c) {
    return (((a + b) * 3 - c / 7 + (a & 255)) ^ (b << 2)) | (c % 5);
}

t_expr *compile() {
    t_atom text;
    atom_setsym(&text, gensym(kExpression));
    return expr_new(1, &text, nullptr);
}

void BM_ExprEval(benchmark::State &state) {
    t_expr *x = compile();
    if (!x) {
        state.SkipWithError("the expression did not compile");
        return;
    }
    t_atom in[3], result;
    atom_setlong(&in[0], 0);
    atom_setlong(&in[1], 1234);
    atom_setlong(&in[2], 98765);
    t_atom_long n = 0;
    for (auto _ : state) {
        in[0].a_value.w_long = n++ & 0xffff;
        expr_eval(x, 3, in, &result);
        benchmark::DoNotOptimize(result);
    }
    if (result.a_value.w_long != native((n - 1) & 0xffff, 1234, 98765))
        state.SkipWithError("the expression and its peer differ");
    object_free(x);
}
BENCHMARK(BM_ExprEval);

void BM_ExprNative(benchmark::State &state) {
    t_atom_long b = 1234, c = 98765, n = 0, result = 0;
    for (auto _ : state) {
        t_atom_long a = n++ & 0xffff;
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(b);
        benchmark::DoNotOptimize(c);
        result = native(a, b, c);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_ExprNative);

} // namespace
