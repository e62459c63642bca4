// expression language, internal: the records its tokenizer, parser, evaluator and function
// table share with the "expr" and "if" objects.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "vek_expr.h"
#include "vek_oldstyle.h"
#include "vek_types.h"

// Node kinds; the numbers appear in console messages.
enum ExprKind : int {
    EX_END = 0,
    EX_INT = 1,
    EX_FLOAT = 2,
    EX_OP = 3,
    EX_NAME = 4,
    EX_TABLE = 5,
    EX_FUNC = 6,
    EX_SYM = 7,
    EX_SYMINLET = 8,
    EX_PAREN = 9,
    EX_BRACKET = 16,
    EX_VINT = 17,
    EX_VFLOAT = 18,
    EX_VTABLE = 19,
    EX_VSIGNAL = 20
};

// Operator codes: precedence in the high 16 bits, the operator number in the low.
enum ExprOp : int {
    OP_SEMI = 0x10001,
    OP_COMMA = 0x20002,
    OP_LOR = 0x30003,
    OP_LAND = 0x40004,
    OP_BOR = 0x50005,
    OP_BXOR = 0x60006,
    OP_BAND = 0x70007,
    OP_NE = 0x80008,
    OP_EQ = 0x80009,
    OP_GE = 0x9000a,
    OP_GT = 0x9000b,
    OP_LE = 0x9000c,
    OP_LT = 0x9000d,
    OP_SR = 0xa000e,
    OP_SL = 0xa000f,
    OP_SUB = 0xb0010,
    OP_ADD = 0xb0011,
    OP_MOD = 0xc0012,
    OP_DIV = 0xc0013,
    OP_MUL = 0xc0014,
    OP_NEG = 0xd0015,
    OP_COMPL = 0xd0016,
    OP_NOT = 0xd0017,
    OP_RBRACKET = 0xe0018,
    OP_LBRACKET = 0xe0019,
    OP_RPAREN = 0xe001a,
    OP_LPAREN = 0xe001b
};

constexpr int expr_precedence(int op) {
    return op >> 16;
}

constexpr int kExprInlets = 9;
// The longest expression text: what the argument atoms are cut to.
constexpr size_t kExprTextMax = 255;
// Programs hold at most one step per token of the longest text, so no stack grows beyond this.
constexpr size_t kExprStackMax = kExprTextMax + 2;
// Groups (parentheses, brackets, argument lists) nest at most this deep.
constexpr int kExprNestingMax = 64;

// A value: an integer, a float or a symbol (whose low 32 address bits are its integer identity).
struct ExprValue {
    union {
        t_atom_long i;
        float f;
    };
    int kind; // EX_INT, EX_FLOAT or EX_SYM
    t_symbol *s;
};

// f truncated toward zero; the lowest long for NaN and values outside the 32-bit range.
t_atom_long expr_truncate(double f);

inline bool expr_isfloat(const ExprValue &v) {
    return v.kind == EX_FLOAT;
}
// The value as an integer (a float truncated), as a float and in double precision.
inline t_atom_long expr_long(const ExprValue &v) {
    return expr_isfloat(v) ? expr_truncate(v.f) : v.i;
}
inline float expr_float(const ExprValue &v) {
    return expr_isfloat(v) ? v.f : static_cast<float>(v.i);
}
inline double expr_double(const ExprValue &v) {
    return expr_isfloat(v) ? v.f : static_cast<double>(v.i);
}
inline void expr_setlong(ExprValue *v, t_atom_long n) {
    v->i = n;
    v->kind = EX_INT;
}
// Rounded to single precision.
inline void expr_setfloat(ExprValue *v, double f) {
    v->f = static_cast<float>(f);
    v->kind = EX_FLOAT;
}

// An inlet slot: its kind is 0 until a variable names it, then that variable's kind (17 to 20);
// expr_eval may reset a slot no value reaches to the integer kind 1.
struct ExprSlot {
    union {
        t_atom_long i;
        float f;
        t_symbol *s;
    };
    int kind;
};

struct t_exprfunc {
    const char *name;
    void (*routine)(t_expr *x, const ExprValue *argv, ExprValue *result);
    int argc;
};

// One step of a compiled expression, run in postfix order over a value stack.
struct ExprInstr {
    int code; // an operator code, or one of the ExprCode steps
    int arg;  // slot index, or argument count of a function
    ExprValue value;
    const t_exprfunc *func;
};

enum ExprCode : int {
    EC_END = 0,
    EC_CONST = 1,
    EC_INLET_INT = 2,
    EC_INLET_FLOAT = 3,
    EC_INLET_SYM = 4,
    EC_INLET_SIGNAL = 5,
    EC_TABLE = 6,
    EC_TABLE_INLET = 7,
    EC_TABLE_CHECK = 8,
    EC_CALL = 9
};

// A step of an integer program, an accumulator machine for expressions of integers alone: each
// step computes the accumulator from it, the machine's stack, its two operands (constants or
// slot places) or the slots, and calls the next. The last stores the value into out or, when
// out is null, as x's result, and answers 1. A program that pushes starts with a step that
// gives the others a stack, so that a program is entered with none.
struct ExprIntStep;
using ExprIntHandler = short (*)(t_expr *x, const ExprIntStep *step, t_atom_long acc,
                                 t_atom_long *sp, t_atom *out);
struct ExprIntStep {
    ExprIntHandler run;
    t_atom_long left, right;
    // Division by a constant right operand: the multiplier and shift that stand for it (a
    // multiplication in 64 bits, as compilers divide by constants).
    int64_t multiplier;
    int shift;
    // The first step's: the accumulator's value when the program starts.
    t_atom_long start;
};

struct ExprProgram {
    std::vector<ExprInstr> steps;
    std::vector<ExprIntStep> ints; // the same program for integers alone, or empty
};

struct expr {
    t_object ob;
    struct outlet *outlet; // the box's outlet; null for expressions made by expr_new
    ExprProgram *program;
    const ExprIntStep *ints; // the program's integer steps, or null to run the general steps
    ExprSlot slots[kExprInlets];
    // The slots from this index on hold the integer kind and no value, as expr_eval leaves the
    // slots it is given no atom for, so that it need not clear them again. Only expr_eval stores
    // into a slot of that kind: the inlet methods store into the variables' kinds alone.
    int cleared;
    // Every named slot is an integer variable: an evaluation stores long atoms alone.
    bool longslots;
    // The value of the last evaluation, but for an integer program's run from expr_eval with an
    // atom to store it into.
    ExprValue result;
};

// The function of that exact name, or null.
const t_exprfunc *expr_findfunc(const char *name);

// A token of the text, or (after matching) a node of the token list.
struct ExprToken {
    int kind;
    union {
        t_atom_long i;
        float f;
        int op;
        int slot;
        t_symbol *sym;
        const t_exprfunc *func;
    };
    size_t match;     // groups: the index of their closer
    std::string name; // names
};

// Cuts the text into tokens ending with the end token; naming inlets sets the slots' kinds.
// False after a posted error.
bool expr_tokenize(t_expr *x, const char *text, std::vector<ExprToken> &tokens);
// Resolves groups, names and unary minus over the whole token list; false after a posted error.
bool expr_match(t_expr *x, std::vector<ExprToken> &tokens);
// Compiles the matched tokens into the program; false after a posted error.
bool expr_parse(t_expr *x, const std::vector<ExprToken> &tokens, std::vector<ExprInstr> &program);
// Compiles the text into x's program (replacing it): 0, or 1 after posted errors.
int expr_compile(const char *text, t_expr *x);
// Runs x's general program into x->result; false after a posted error. Out of line so that
// integer programs do not pay for its stack.
bool expr_runsteps(t_expr *x);
// Translates a program of integer constants, integer inlets and operators into an integer
// program; leaves ints empty for any other program.
void expr_intcompile(ExprProgram &program);
// Runs x's integer program ints (x->ints, not null) into out or, when out is null, x->result;
// answers 1.
[[gnu::always_inline]] inline short expr_runints(t_expr *x, const ExprIntStep *ints, t_atom *out) {
    return ints->run(x, ints, ints->start, nullptr, out);
}
// Runs x's program into x->result; false after a posted error.
inline bool expr_run(t_expr *x) {
    if (!x->ints) return expr_runsteps(x);
    return expr_runints(x, x->ints, nullptr);
}

// The table element the index chooses; false after a posted error.
bool expr_tableread(t_expr *x, t_symbol *table, const ExprValue &index, ExprValue *result);
// The table functions: "size", "sum", "Sum", "avg", "Avg", "store".
void expr_size(t_expr *x, const ExprValue *argv, ExprValue *result);
void expr_sum(t_expr *x, const ExprValue *argv, ExprValue *result);
void expr_Sum(t_expr *x, const ExprValue *argv, ExprValue *result);
void expr_avg(t_expr *x, const ExprValue *argv, ExprValue *result);
void expr_Avg(t_expr *x, const ExprValue *argv, ExprValue *result);
void expr_store(t_expr *x, const ExprValue *argv, ExprValue *result);

// The methods of a box class of the language, set up once with the old class API.
struct ExprClassDef {
    const char *name;
    method make, free;
    size_t size;
    method bang, int_, float_, symbol, set, assist;
    method in[kExprInlets], ft[kExprInlets], sm[kExprInlets]; // "in1", "ft1", "sm1" ...
};
// Defines the class when *ident is still null; "inletinfo" is the standard one.
void expr_defineclass(t_oldclass *ident, const ExprClassDef &def);

// Turns atoms into expression text of at most kExprTextMax characters.
std::string argstostr(t_ptr_int argc, const t_atom *argv);
// The expression class, set up on first use; null when it cannot be made.
t_expr *expr_alloc();
