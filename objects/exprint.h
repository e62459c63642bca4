// expression integer operators: what each operator gives for two 32-bit integers, shared by the
// stack evaluator and the integer programs. Arithmetic wraps (done unsigned) and never traps: a
// divisor of 0 is reported and replaced by 1, and the lowest integer divided by -1 wraps to
// itself with the remainder 0.
#pragma once

#include <cstdint>

#include "objects/expr_internal.h"

// Reports a zero divisor as an error of the expression.
[[gnu::cold]] void expr_divzero(t_expr *x);

inline uint32_t expr_bits(t_atom_long v) {
    return static_cast<uint32_t>(v);
}

inline t_atom_long expr_wrap(uint32_t v) {
    return static_cast<t_atom_long>(v);
}

template <int OP> inline t_atom_long expr_intop(t_expr *x, t_atom_long a, t_atom_long b) {
    if constexpr (OP == OP_DIV || OP == OP_MOD) {
        if (b == 0) [[unlikely]] {
            expr_divzero(x);
            b = 1;
        }
        if (b == -1) return OP == OP_DIV ? expr_wrap(0u - expr_bits(a)) : 0;
        return OP == OP_DIV ? a / b : a % b;
    } else if constexpr (OP == OP_ADD) {
        return expr_wrap(expr_bits(a) + expr_bits(b));
    } else if constexpr (OP == OP_SUB) {
        return expr_wrap(expr_bits(a) - expr_bits(b));
    } else if constexpr (OP == OP_MUL) {
        return expr_wrap(expr_bits(a) * expr_bits(b));
    } else if constexpr (OP == OP_SL) {
        return expr_wrap(expr_bits(a) << (expr_bits(b) & 31));
    } else if constexpr (OP == OP_SR) {
        return a >> (expr_bits(b) & 31);
    } else if constexpr (OP == OP_LOR) {
        return a || b;
    } else if constexpr (OP == OP_LAND) {
        return a && b;
    } else if constexpr (OP == OP_BOR) {
        return a | b;
    } else if constexpr (OP == OP_BXOR) {
        return a ^ b;
    } else if constexpr (OP == OP_BAND) {
        return a & b;
    } else if constexpr (OP == OP_NE) {
        return a != b;
    } else if constexpr (OP == OP_EQ) {
        return a == b;
    } else if constexpr (OP == OP_GE) {
        return a >= b;
    } else if constexpr (OP == OP_GT) {
        return a > b;
    } else if constexpr (OP == OP_LE) {
        return a <= b;
    } else {
        static_assert(OP == OP_LT);
        return a < b;
    }
}

template <int OP> inline t_atom_long expr_intunary(t_atom_long a) {
    if constexpr (OP == OP_NEG) {
        return expr_wrap(0u - expr_bits(a));
    } else if constexpr (OP == OP_COMPL) {
        return ~a;
    } else {
        static_assert(OP == OP_NOT);
        return a == 0;
    }
}

using ExprIntFn = t_atom_long (*)(t_expr *, t_atom_long, t_atom_long);

// The binary operator of that code on two integers.
ExprIntFn expr_intfn(int op);
