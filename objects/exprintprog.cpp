// expression integer programs: an expression of integer constants, integer inlets and operators
// alone is translated into steps of an accumulator machine. The value being built stays in a
// register, operands come straight from the step or the slots, and each step calls the next
// (a tail call, so the program runs as a chain of jumps) until the last stores the value.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "objects/exprint.h"

namespace {

// Where a step finds an operand.
enum Src { ACC, POP, CONST, SLOT };

// A slot operand is held as the place of the slot's integer in the expression, in bytes, which
// saves scaling its index on every read.
t_atom_long slot_place(int slot) {
    return static_cast<t_atom_long>(offsetof(t_expr, slots) + sizeof(ExprSlot) * slot +
                                    offsetof(ExprSlot, i));
}

template <Src S>
t_atom_long fetch(const t_expr *x, t_atom_long acc, t_atom_long *&sp, t_atom_long imm) {
    if constexpr (S == ACC) return acc;
    if constexpr (S == POP) return *--sp;
    if constexpr (S == CONST) return imm;
    if constexpr (S == SLOT) {
        t_atom_long value;
        std::memcpy(&value, reinterpret_cast<const char *>(x) + imm, sizeof value);
        return value;
    }
}

// The last step stores the value into the caller's atom, or, when it gives none, as the
// result: the caller jumps to the program and has nothing left to do.
short finish(t_expr *x, t_atom_long acc, t_atom *out) {
    if (out) [[likely]] {
        out->a_type = ATOM_LONG;
        out->a_value.w_long = acc;
    } else {
        expr_setlong(&x->result, acc);
    }
    return 1;
}

// Each step computes the accumulator and calls the next, or, the last, finishes.
template <bool LAST>
short next(t_expr *x, const ExprIntStep *s, t_atom_long acc, t_atom_long *sp, t_atom *out) {
    if constexpr (LAST) return finish(x, acc, out);
    ++s;
    return s->run(x, s, acc, sp, out);
}

// Gives the steps after it a stack. A call, not a jump, so that the stack lives until they end.
short frame_step(t_expr *x, const ExprIntStep *s, t_atom_long acc, t_atom_long *, t_atom *out) {
    t_atom_long stack[kExprStackMax];
    return s[1].run(x, s + 1, acc, stack, out);
}

// Binary step: pushes the accumulator first when the operands are both new.
template <int OP, Src L, Src R, bool PUSH, bool LAST>
short binary_step(t_expr *x, const ExprIntStep *s, t_atom_long acc, t_atom_long *sp, t_atom *out) {
    if constexpr (PUSH) *sp++ = acc;
    t_atom_long r = fetch<R>(x, acc, sp, s->right);
    t_atom_long l = fetch<L>(x, acc, sp, s->left);
    return next<LAST>(x, s, expr_intop<OP>(x, l, r), sp, out);
}

template <Src S, bool PUSH, bool LAST>
short load_step(t_expr *x, const ExprIntStep *s, t_atom_long acc, t_atom_long *sp, t_atom *out) {
    if constexpr (PUSH) *sp++ = acc;
    return next<LAST>(x, s, fetch<S>(x, acc, sp, s->left), sp, out);
}

template <int OP, bool LAST>
short unary_step(t_expr *x, const ExprIntStep *s, t_atom_long acc, t_atom_long *sp, t_atom *out) {
    return next<LAST>(x, s, expr_intunary<OP>(acc), sp, out);
}

// The quotient of n by the step's constant divisor through its multiplier: the product rounded
// down, plus 1 when negative (so rounded toward zero).
inline t_atom_long magic_quotient(const ExprIntStep *s, t_atom_long n) {
    int64_t q = static_cast<int64_t>(n) * s->multiplier >> s->shift;
    return static_cast<t_atom_long>(q + static_cast<int64_t>(static_cast<uint64_t>(q) >> 63));
}

// The quotient or remainder of n by the step's constant divisor.
template <int OP> t_atom_long divconst_value(const ExprIntStep *s, t_atom_long n) {
    t_atom_long q = magic_quotient(s, n);
    if constexpr (OP == OP_MOD) q = expr_wrap(expr_bits(n) - expr_bits(q) * expr_bits(s->right));
    return q;
}

// Division and remainder by a constant other than 0, 1 and -1.
template <int OP, Src L, bool PUSH, bool LAST>
short divconst_step(t_expr *x, const ExprIntStep *s, t_atom_long acc, t_atom_long *sp,
                    t_atom *out) {
    if constexpr (PUSH) *sp++ = acc;
    return next<LAST>(x, s, divconst_value<OP>(s, fetch<L>(x, acc, sp, s->left)), sp, out);
}

// The accumulator and a binary operator of two leaves, joined by OUTER in one step: the leaves'
// value never goes through the stack.
template <int OUTER, int OP, Src L, Src R, bool LAST>
short fused_step(t_expr *x, const ExprIntStep *s, t_atom_long acc, t_atom_long *sp, t_atom *out) {
    t_atom_long r = fetch<R>(x, acc, sp, s->right);
    t_atom_long l = fetch<L>(x, acc, sp, s->left);
    return next<LAST>(x, s, expr_intop<OUTER>(x, acc, expr_intop<OP>(x, l, r)), sp, out);
}

template <int OUTER, int OP, bool LAST>
short fused_divconst_step(t_expr *x, const ExprIntStep *s, t_atom_long acc, t_atom_long *sp,
                          t_atom *out) {
    t_atom_long q = divconst_value<OP>(s, fetch<SLOT>(x, acc, sp, s->left));
    return next<LAST>(x, s, expr_intop<OUTER>(x, acc, q), sp, out);
}

constexpr int kOps[] = {OP_LOR, OP_LAND, OP_BOR, OP_BXOR, OP_BAND, OP_NE,  OP_EQ,  OP_GE,  OP_GT,
                        OP_LE,  OP_LT,   OP_SR,  OP_SL,   OP_SUB,  OP_ADD, OP_MOD, OP_DIV, OP_MUL};
constexpr size_t kOpCount = std::size(kOps);

template <Src L, Src R, bool PUSH, bool LAST, size_t... I>
constexpr std::array<ExprIntHandler, kOpCount> make_row(std::index_sequence<I...>) {
    return {&binary_step<kOps[I], L, R, PUSH, LAST>...};
}

// The binary steps of every operator for one pair of operand places.
template <Src L, Src R, bool PUSH, bool LAST>
constexpr std::array<ExprIntHandler, kOpCount>
    kRow = make_row<L, R, PUSH, LAST>(std::make_index_sequence<kOpCount>{});

// The fused steps of every outer and inner operator pair for one pair of leaf places.
template <Src L, Src R, bool LAST, size_t... I>
constexpr std::array<ExprIntHandler, kOpCount * kOpCount> make_square(std::index_sequence<I...>) {
    return {&fused_step<kOps[I / kOpCount], kOps[I % kOpCount], L, R, LAST>...};
}

template <Src L, Src R, bool LAST>
constexpr std::array<ExprIntHandler, kOpCount * kOpCount>
    kSquare = make_square<L, R, LAST>(std::make_index_sequence<kOpCount * kOpCount>{});

template <int OP, bool LAST, size_t... I>
constexpr std::array<ExprIntHandler, kOpCount> make_divrow(std::index_sequence<I...>) {
    return {&fused_divconst_step<kOps[I], OP, LAST>...};
}

template <int OP, bool LAST>
constexpr std::array<ExprIntHandler, kOpCount>
    kDivRow = make_divrow<OP, LAST>(std::make_index_sequence<kOpCount>{});

// What a step does: a binary operator on two operand places, a load, a unary operator, or the
// accumulator joined by op to the inner operator of two leaves.
struct Pick {
    enum Kind { Binary, Load, Unary, DivConst, Fused, FusedDivConst } kind;
    int op;
    Src l, r;
    bool push;
    int inner;
};

size_t op_index(int op) {
    return static_cast<size_t>((op & 0xffff) - (OP_LOR & 0xffff));
}

template <bool LAST> ExprIntHandler fused_handler(const Pick &p) {
    size_t i = op_index(p.op);
    if (p.kind == Pick::FusedDivConst)
        return p.inner == OP_DIV ? kDivRow<OP_DIV, LAST>[i] : kDivRow<OP_MOD, LAST>[i];
    i = i * kOpCount + op_index(p.inner);
    if (p.l == CONST) return kSquare<CONST, SLOT, LAST>[i];
    return p.r == CONST ? kSquare<SLOT, CONST, LAST>[i] : kSquare<SLOT, SLOT, LAST>[i];
}

template <int OP, bool LAST> ExprIntHandler divconst_op(const Pick &p) {
    if (p.l == ACC) return divconst_step<OP, ACC, false, LAST>;
    return p.push ? divconst_step<OP, SLOT, true, LAST> : divconst_step<OP, SLOT, false, LAST>;
}

template <bool LAST> ExprIntHandler divconst_handler(const Pick &p) {
    return p.op == OP_DIV ? divconst_op<OP_DIV, LAST>(p) : divconst_op<OP_MOD, LAST>(p);
}

// The multiplier m (below 2^32 in size) and shift s for which the quotient of n by d is
// (m * n) >> s, plus 1 when that is negative, for 2 <= |d| <= 2^31.
void magic_of(t_atom_long d, ExprIntStep &step) {
    constexpr uint32_t two31 = 0x80000000u;
    uint32_t ad = d < 0 ? 0u - expr_bits(d) : expr_bits(d);
    uint32_t t = two31 + (expr_bits(d) >> 31);
    uint32_t anc = t - 1 - t % ad;
    int p = 31;
    uint32_t q1 = two31 / anc, r1 = two31 - q1 * anc;
    uint32_t q2 = two31 / ad, r2 = two31 - q2 * ad;
    uint32_t delta;
    do {
        p++;
        q1 *= 2;
        r1 *= 2;
        if (r1 >= anc) {
            q1++;
            r1 -= anc;
        }
        q2 *= 2;
        r2 *= 2;
        if (r2 >= ad) {
            q2++;
            r2 -= ad;
        }
        delta = ad - r2;
    } while (q1 < delta || (q1 == delta && r1 == 0));
    int64_t m = static_cast<int64_t>(q2) + 1;
    step.multiplier = d < 0 ? -m : m;
    step.shift = p;
}

template <bool PUSH, bool LAST> ExprIntHandler leaves_step(size_t i, Src l, Src r) {
    if (l == SLOT)
        return r == CONST ? kRow<SLOT, CONST, PUSH, LAST>[i] : kRow<SLOT, SLOT, PUSH, LAST>[i];
    return r == CONST ? kRow<CONST, CONST, PUSH, LAST>[i] : kRow<CONST, SLOT, PUSH, LAST>[i];
}

template <bool LAST> ExprIntHandler binary_handler(const Pick &p) {
    size_t i = op_index(p.op);
    if (p.l == ACC)
        return p.r == CONST ? kRow<ACC, CONST, false, LAST>[i] : kRow<ACC, SLOT, false, LAST>[i];
    if (p.l == POP) return kRow<POP, ACC, false, LAST>[i];
    if (p.r == ACC)
        return p.l == CONST ? kRow<CONST, ACC, false, LAST>[i] : kRow<SLOT, ACC, false, LAST>[i];
    return p.push ? leaves_step<true, LAST>(i, p.l, p.r) : leaves_step<false, LAST>(i, p.l, p.r);
}

template <bool LAST> ExprIntHandler load_handler(const Pick &p) {
    if (p.l == CONST) return p.push ? load_step<CONST, true, LAST> : load_step<CONST, false, LAST>;
    return p.push ? load_step<SLOT, true, LAST> : load_step<SLOT, false, LAST>;
}

template <bool LAST> ExprIntHandler unary_handler(const Pick &p) {
    if (p.op == OP_NEG) return unary_step<OP_NEG, LAST>;
    return p.op == OP_COMPL ? unary_step<OP_COMPL, LAST> : unary_step<OP_NOT, LAST>;
}

template <bool LAST> ExprIntHandler handler(const Pick &p) {
    switch (p.kind) {
    case Pick::Binary: return binary_handler<LAST>(p);
    case Pick::Load: return load_handler<LAST>(p);
    case Pick::DivConst: return divconst_handler<LAST>(p);
    case Pick::Fused:
    case Pick::FusedDivConst: return fused_handler<LAST>(p);
    default: return unary_handler<LAST>(p);
    }
}

// An operand of the program being translated: a constant or slot not loaded yet, the
// accumulator, a value pushed on the machine's stack, or an operator of two leaves not emitted
// yet (so that the operator taking it and the accumulator can run it in the same step).
struct Operand {
    enum Where { Leaf, Acc, Pushed, Pending } where;
    Src src; // CONST or SLOT for leaves
    t_atom_long value;
};

class IntCompiler {
  public:
    explicit IntCompiler(std::vector<ExprIntStep> &out) : out_(out) {}
    bool step(const ExprInstr &in);
    void end();

  private:
    void emit(const Pick &p, t_atom_long left = 0, t_atom_long right = 0) {
        out_.push_back({handler<false>(p), left, right, 0, 0, 0});
        pushes_ = pushes_ || p.push;
        if (p.kind == Pick::DivConst || p.kind == Pick::FusedDivConst) magic_of(right, out_.back());
        last_ = p;
    }
    // Emits the pending operator as it would have been emitted when it was met (nothing was
    // emitted since).
    void settle();
    bool defer(size_t i, const Pick &p, t_atom_long left, t_atom_long right);
    void fuse(int op);
    bool start(int op, size_t l, size_t r);
    // Makes the operand at i the accumulator; true when the old accumulator must be pushed.
    bool take_acc(size_t i);
    void load(size_t i);
    void binary(int op);

    std::vector<ExprIntStep> &out_;
    std::vector<Operand> stack_;
    size_t acc_ = static_cast<size_t>(-1); // the operand in the accumulator, if any
    Pick last_{};                          // what the last step emitted does
    bool pushes_ = false;                  // whether a step pushes onto the machine's stack
    Pick pending_{};                       // the pending operator and its leaves, if any
    t_atom_long pendingLeft_ = 0, pendingRight_ = 0;
    size_t pendingAt_ = static_cast<size_t>(-1);
};

void IntCompiler::settle() {
    if (pendingAt_ >= stack_.size()) return;
    pending_.push = take_acc(pendingAt_);
    emit(pending_, pendingLeft_, pendingRight_);
    pendingAt_ = static_cast<size_t>(-1);
}

// Keeps an operator of two leaves met while the accumulator is in use, or before any step, for
// the next operator; false when there are no fused steps for it.
bool IntCompiler::defer(size_t i, const Pick &p, t_atom_long left, t_atom_long right) {
    bool fusable = p.kind == Pick::DivConst || p.l == SLOT || p.r == SLOT;
    if (!fusable || (acc_ >= stack_.size() && !out_.empty())) return false;
    pending_ = p;
    pendingLeft_ = left;
    pendingRight_ = right;
    pendingAt_ = i;
    stack_[i].where = Operand::Pending;
    return true;
}

void IntCompiler::fuse(int op) {
    Pick p = pending_;
    p.kind = p.kind == Pick::DivConst ? Pick::FusedDivConst : Pick::Fused;
    p.inner = p.op;
    p.op = op;
    emit(p, pendingLeft_, pendingRight_);
    pendingAt_ = static_cast<size_t>(-1);
}

bool commutes(int op) {
    return op == OP_ADD || op == OP_MUL || op == OP_BAND || op == OP_BOR || op == OP_BXOR ||
           op == OP_EQ || op == OP_NE || op == OP_LAND || op == OP_LOR;
}

// The first step joining a constant and the pending operator: the program starts with the
// constant in the accumulator and runs both operators in one fused step.
bool IntCompiler::start(int op, size_t l, size_t r) {
    if (!out_.empty() || pendingAt_ >= stack_.size()) return false;
    const Operand &left = stack_[l], &right = stack_[r];
    bool constleft = left.where == Operand::Leaf && left.src == CONST;
    bool constright = right.where == Operand::Leaf && right.src == CONST;
    if (!(right.where == Operand::Pending && constleft) &&
        !(left.where == Operand::Pending && constright && commutes(op)))
        return false;
    t_atom_long value = constleft ? left.value : right.value;
    fuse(op);
    out_.back().start = value;
    stack_[l].where = Operand::Acc;
    acc_ = l;
    return true;
}

bool IntCompiler::take_acc(size_t i) {
    bool push = acc_ < stack_.size();
    if (push) stack_[acc_].where = Operand::Pushed;
    stack_[i].where = Operand::Acc;
    acc_ = i;
    return push;
}

void IntCompiler::load(size_t i) {
    const Operand o = stack_[i];
    emit({Pick::Load, 0, o.src, ACC, take_acc(i), 0}, o.value);
}

// Division and remainder by a constant other than 0, 1 and -1 (which keep their own rules)
// multiply, when the dividend is the accumulator or a slot.
Pick::Kind binary_kind(int op, Src ls, Src rs, t_atom_long divisor) {
    bool divides = op == OP_DIV || op == OP_MOD;
    bool plain = divisor == 0 || divisor == 1 || divisor == -1;
    return divides && rs == CONST && !plain && (ls == ACC || ls == SLOT) ? Pick::DivConst
                                                                         : Pick::Binary;
}

void IntCompiler::binary(int op) {
    size_t r = stack_.size() - 1, l = r - 1;
    if (stack_[r].where == Operand::Pending && stack_[l].where == Operand::Acc) {
        fuse(op);
        stack_.pop_back();
        return;
    }
    if (start(op, l, r)) {
        stack_.pop_back();
        return;
    }
    settle();
    const Operand left = stack_[l], right = stack_[r];
    Src ls = left.where == Operand::Acc ? ACC : left.where == Operand::Pushed ? POP : left.src;
    Src rs = right.where == Operand::Leaf ? right.src : ACC;
    Pick::Kind kind = binary_kind(op, ls, rs, right.value);
    if (left.where == Operand::Leaf && right.where == Operand::Leaf) {
        Pick p{kind, op, left.src, right.src, false, 0};
        if (!defer(l, p, left.value, right.value)) {
            p.push = take_acc(l);
            emit(p, left.value, right.value);
        }
    } else {
        emit({kind, op, ls, rs, false, 0}, left.value, right.value);
        stack_[l].where = Operand::Acc;
        acc_ = l;
    }
    stack_.pop_back();
}

bool IntCompiler::step(const ExprInstr &in) {
    switch (in.code) {
    case EC_CONST:
        if (in.value.kind != EX_INT) return false;
        stack_.push_back({Operand::Leaf, CONST, in.value.i});
        return true;
    case EC_INLET_INT: stack_.push_back({Operand::Leaf, SLOT, slot_place(in.arg)}); return true;
    case OP_NEG:
    case OP_COMPL:
    case OP_NOT:
        settle();
        if (stack_.back().where == Operand::Leaf) load(stack_.size() - 1);
        emit({Pick::Unary, in.code, ACC, ACC, false, 0});
        return true;
    default:
        if (in.code < OP_LOR) return false;
        binary(in.code);
        return true;
    }
}

// The step that leaves the result in the accumulator becomes the one that finishes. A program
// that pushes starts with the step that gives it a stack, and so with the program's start.
void IntCompiler::end() {
    settle();
    if (stack_.back().where == Operand::Leaf) load(stack_.size() - 1);
    out_.back().run = handler<true>(last_);
    if (pushes_) out_.insert(out_.begin(), {frame_step, 0, 0, 0, 0, out_.front().start});
}

} // namespace

void expr_intcompile(ExprProgram &program) {
    IntCompiler c(program.ints);
    for (const ExprInstr &in : program.steps) {
        if (in.code == EC_END) {
            c.end();
            return;
        }
        if (!c.step(in)) break;
    }
    program.ints.clear();
}
