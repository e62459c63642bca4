// expression evaluator: runs a compiled program over a stack of integer, float and symbol values.
#include <cmath>
#include <cstdint>
#include <limits>

#include "objects/expr_internal.h"
#include "objects/exprint.h"
#include "vek_post.h"

namespace {

// Indexed by operator number, so the entries must follow the numbering of ExprOp without a gap,
// from OP_LOR (3) to OP_MUL (0x14).
constexpr ExprIntFn kIntOps[] = {expr_intop<OP_LOR>,  expr_intop<OP_LAND>, expr_intop<OP_BOR>,
                                 expr_intop<OP_BXOR>, expr_intop<OP_BAND>, expr_intop<OP_NE>,
                                 expr_intop<OP_EQ>,   expr_intop<OP_GE>,   expr_intop<OP_GT>,
                                 expr_intop<OP_LE>,   expr_intop<OP_LT>,   expr_intop<OP_SR>,
                                 expr_intop<OP_SL>,   expr_intop<OP_SUB>,  expr_intop<OP_ADD>,
                                 expr_intop<OP_MOD>,  expr_intop<OP_DIV>,  expr_intop<OP_MUL>};

// Arithmetic and comparisons work on floats when either operand is one; the other operators
// truncate float operands and give integers.
bool takes_floats(int op) {
    // The range test works because the six comparisons have neighbouring codes, 0x80008 to
    // 0x9000d.
    return op == OP_ADD || op == OP_SUB || op == OP_MUL || op == OP_DIV ||
           (op >= OP_NE && op <= OP_LT);
}

// Comparisons give 1.0 or 0.0, which binary stores as a float. Any code without a case is computed
// as >=, so callers must ask takes_floats first.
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

void binary(t_expr *x, int op, ExprValue &a, const ExprValue &b) {
    // For example, 5.7 & 3 takes this path and runs as 5 & 3, giving the integer 1.
    if (!(expr_isfloat(a) || expr_isfloat(b)) || !takes_floats(op)) {
        expr_setlong(&a, expr_intfn(op)(x, expr_long(a), expr_long(b)));
        return;
    }
    // An integer operand is rounded to single precision before the operation: 16777217 + 0.0 gives
    // 16777216.
    double divisor = expr_float(b);
    if (op == OP_DIV && divisor == 0.0) {
        expr_divzero(x);
        // Evaluation goes on after the error as if dividing by one, so 3.5 / 0 gives 3.5.
        divisor = 1.0;
    }
    expr_setfloat(&a, float_op(op, expr_float(a), divisor));
}

// OP_NOT tests a float as it is, without truncating: !0.5 is 0, where a truncated operand would
// give 1. OP_COMPL does truncate.
void unary(int op, ExprValue &a) {
    if (op == OP_NEG && expr_isfloat(a))
        expr_setfloat(&a, -a.f);
    else if (op == OP_NEG)
        expr_setlong(&a, expr_intunary<OP_NEG>(a.i));
    else if (op == OP_COMPL)
        expr_setlong(&a, expr_intunary<OP_COMPL>(expr_long(a)));
    else
        expr_setlong(&a, expr_isfloat(a) ? a.f == 0.0f : a.i == 0);
}

// The kind comes from the program step, not from the slot. A symbol also puts its address into i,
// so integer operators such as == can compare symbols by identity.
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

// A slot that expr_eval cleared may since hold a number, which names no table.
bool table_check(t_expr *x, int slot) {
    const ExprSlot &held = x->slots[slot];
    if (held.s && (held.kind == EX_VTABLE || held.kind == EX_SYM)) return true;
    object_error(&x->ob, "no string for inlet %ld", static_cast<long>(slot));
    return false;
}

} // namespace

void expr_divzero(t_expr *x) {
    object_error(&x->ob, "divide by zero detected");
}

ExprIntFn expr_intfn(int op) {
    // OP_ADD (0xb0011) gives 0x11 - 3 = 14, the fifteenth entry. Only binary operators from OP_LOR
    // to OP_MUL have one; other codes would read outside the table.
    return kIntOps[(op & 0xffff) - (OP_LOR & 0xffff)];
}

t_atom_long expr_truncate(double f) {
    constexpr double kLow = std::numeric_limits<t_atom_long>::min();
    // The lowest long is a power of two and so exact as a double, which the highest long need not
    // be; hence the negated bound and the strict comparison.
    constexpr double kHigh = -kLow;
    // Written as a negated test so that NaN, which fails both comparisons, also gives the lowest
    // long.
    if (!(f > kLow - 1.0 && f < kHigh)) return std::numeric_limits<t_atom_long>::min();
    return static_cast<t_atom_long>(f);
}

bool expr_runsteps(t_expr *x) {
    ExprValue stack[kExprStackMax];
    // Points one past the topmost value. Neither the stack nor the step pointer is checked here:
    // the program must fit kExprStackMax, never pop more than it pushed, and finish with EC_END.
    ExprValue *top = stack;
    for (const ExprInstr *p = x->program->steps.data();; p++) {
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
            // The inlet's symbol is read without a look at the slot's kind; that test is made only
            // by the EC_TABLE_CHECK step.
            t_symbol *name = p->code == EC_TABLE ? p->value.s : x->slots[p->arg].s;
            // The element replaces its index in place, so the stack height stays the same.
            if (!expr_tableread(x, name, top[-1], &top[-1])) return false;
            break;
        }
        case EC_CALL: {
            ExprValue r;
            // Popping first leaves top at the first argument, so the routine reads its arguments
            // where they lie. The result goes through r, as writing it straight to the stack could
            // overwrite an argument still to be read.
            top -= p->arg;
            p->func->routine(x, top, &r);
            *top++ = r;
            break;
        }
        case OP_NEG:
        case OP_COMPL:
        case OP_NOT: unary(p->code, top[-1]); break;
        default:
            // The right operand was pushed last: for 7 - 2, *top is now 2 and top[-1] is 7, which
            // the result 5 replaces.
            top--;
            binary(x, p->code, top[-1], *top);
            break;
        }
    }
}
