// expression evaluator: runs a compiled program over a value stack. Integer arithmetic wraps
// (done unsigned) and never traps: division and remainder by 0 use 1, and the lowest integer
// divided by -1 wraps to itself.
#include <cmath>
#include <cstdint>
#include <limits>

#include "objects/expr_internal.h"
#include "vek_post.h"

namespace {

// Programs hold at most one step per token of a text that long, so the stack never overflows.
constexpr size_t kStackMax = kExprTextMax + 2;

bool is_float(const ExprValue &v) {
    return v.kind == EX_FLOAT;
}

float as_float(const ExprValue &v) {
    return is_float(v) ? v.f : static_cast<float>(v.i);
}

t_atom_long as_long(const ExprValue &v) {
    return is_float(v) ? expr_truncate(v.f) : v.i;
}

uint32_t bits(t_atom_long v) {
    return static_cast<uint32_t>(v);
}

t_atom_long wrap(uint32_t v) {
    return static_cast<t_atom_long>(v);
}

void set_long(ExprValue &v, t_atom_long n) {
    v.i = n;
    v.kind = EX_INT;
}

void set_float(ExprValue &v, double f) {
    v.f = static_cast<float>(f);
    v.kind = EX_FLOAT;
}

t_atom_long divide(t_atom_long a, t_atom_long b) {
    if (b == -1) return wrap(0u - bits(a));
    return a / b;
}

t_atom_long remainder(t_atom_long a, t_atom_long b) {
    return b == -1 ? 0 : a % b;
}

t_atom_long integer_op(int op, t_atom_long a, t_atom_long b) {
    switch (op) {
    case OP_ADD: return wrap(bits(a) + bits(b));
    case OP_SUB: return wrap(bits(a) - bits(b));
    case OP_MUL: return wrap(bits(a) * bits(b));
    case OP_DIV: return divide(a, b);
    case OP_MOD: return remainder(a, b);
    case OP_EQ: return a == b;
    case OP_NE: return a != b;
    case OP_LT: return a < b;
    case OP_LE: return a <= b;
    case OP_GT: return a > b;
    default: return a >= b;
    }
}

double float_op(int op, double a, double b) {
    switch (op) {
    case OP_ADD: return a + b;
    case OP_SUB: return a - b;
    case OP_MUL: return a * b;
    case OP_DIV: return a / b;
    case OP_EQ: return a == b;
    case OP_NE: return a != b;
    case OP_LT: return a < b;
    case OP_LE: return a <= b;
    case OP_GT: return a > b;
    default: return a >= b;
    }
}

// Operators whose result is an integer whatever their operands: operands truncated first.
t_atom_long logic_op(int op, t_atom_long a, t_atom_long b) {
    switch (op) {
    case OP_LOR: return a || b;
    case OP_LAND: return a && b;
    case OP_BOR: return a | b;
    case OP_BXOR: return a ^ b;
    case OP_BAND: return a & b;
    case OP_SL: return wrap(bits(a) << (bits(b) & 31));
    case OP_SR: return a >> (bits(b) & 31);
    default: return remainder(a, b);
    }
}

bool is_logic(int op) {
    return op == OP_LOR || op == OP_LAND || op == OP_BOR || op == OP_BXOR || op == OP_BAND ||
           op == OP_SL || op == OP_SR || op == OP_MOD;
}

// A divisor of 0 is reported and replaced by 1.
void guard_divisor(t_expr *x, int op, ExprValue &b) {
    bool zero = op == OP_MOD ? as_long(b) == 0 : (is_float(b) ? b.f == 0.0f : b.i == 0);
    if (!zero) return;
    object_error(&x->ob, "divide by zero detected");
    if (is_float(b))
        set_float(b, 1.0);
    else
        set_long(b, 1);
}

void binary(t_expr *x, int op, ExprValue &a, ExprValue &b) {
    if (op == OP_DIV || op == OP_MOD) guard_divisor(x, op, b);
    if (is_logic(op))
        set_long(a, logic_op(op, as_long(a), as_long(b)));
    else if (!is_float(a) && !is_float(b))
        set_long(a, integer_op(op, a.i, b.i));
    else
        set_float(a, float_op(op, as_float(a), as_float(b)));
}

void unary(int op, ExprValue &a) {
    if (op == OP_NEG && is_float(a))
        set_float(a, -a.f);
    else if (op == OP_NEG)
        set_long(a, wrap(0u - bits(a.i)));
    else if (op == OP_COMPL)
        set_long(a, ~as_long(a));
    else
        set_long(a, is_float(a) ? a.f == 0.0f : a.i == 0);
}

void load_slot(ExprValue &v, const ExprSlot &slot, int kind) {
    v.kind = kind;
    if (kind == EX_FLOAT)
        v.f = slot.f;
    else if (kind == EX_INT)
        v.i = slot.i;
    else {
        v.s = slot.s;
        v.i = static_cast<t_atom_long>(reinterpret_cast<uintptr_t>(slot.s));
    }
}

bool table_check(t_expr *x, int slot) {
    if (x->slots[slot].s) return true;
    object_error(&x->ob, "no string for inlet %ld", static_cast<long>(slot));
    return false;
}

} // namespace

t_atom_long expr_truncate(double f) {
    constexpr double kLow = std::numeric_limits<t_atom_long>::min();
    constexpr double kHigh = -kLow;
    if (!(f > kLow - 1.0 && f < kHigh)) return std::numeric_limits<t_atom_long>::min();
    return static_cast<t_atom_long>(f);
}

bool expr_run(t_expr *x) {
    ExprValue stack[kStackMax];
    ExprValue *top = stack;
    for (const ExprInstr *p = x->program->data();; p++) {
        switch (p->code) {
        case EC_END: x->result = top[-1]; return true;
        case EC_CONST: *top++ = p->value; break;
        case EC_INLET_INT: load_slot(*top++, x->slots[p->arg], EX_INT); break;
        case EC_INLET_FLOAT: load_slot(*top++, x->slots[p->arg], EX_FLOAT); break;
        case EC_INLET_SYM: load_slot(*top++, x->slots[p->arg], EX_SYM); break;
        case EC_INLET_SIGNAL:
            object_error(&x->ob, "ex_eval: unexpected type %d", EX_VSIGNAL);
            return false;
        case EC_TABLE_CHECK:
            if (!table_check(x, p->arg)) return false;
            break;
        case EC_TABLE:
        case EC_TABLE_INLET: {
            t_symbol *name = p->code == EC_TABLE ? p->value.s : x->slots[p->arg].s;
            if (!expr_tableread(x, name, top[-1], &top[-1])) return false;
            break;
        }
        case EC_CALL: {
            ExprValue r;
            top -= p->arg;
            p->func->routine(x, top, &r);
            *top++ = r;
            break;
        }
        case OP_NEG:
        case OP_COMPL:
        case OP_NOT: unary(p->code, top[-1]); break;
        default:
            top--;
            binary(x, p->code, top[-1], *top);
            break;
        }
    }
}
