// expression objects: the "expr" class (the box that evaluates an expression whenever its left
// inlet is hit) and the exported expr_new and expr_eval that serve plug-ins and "if".
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

#include "objects/builtinsymbols.h"
#include "runtime/host/narrow.h"
#include "objects/creators.h"
#include "objects/expr_internal.h"
#include "runtime/host/nativecall.h"
#include "runtime/host/oldstyle.h"
#include "vek_class.h"
#include "vek_inout.h"
#include "vek_object.h"
#include "vek_oldstyle.h"
#include "vek_post.h"
#include "vek_symbol.h"

namespace {

t_oldclass g_exprclass = nullptr;
// What an expression's o_messlist points at: the class's method table past its header entry.
// Until the class is made, a place no object's points at, so that checking an object needs no
// test of the class.
t_messlist g_nomethods{};
const t_messlist *g_exprmethods = &g_nomethods;

void slot_clear(ExprSlot &slot, int kind) {
    slot.s = nullptr;
    slot.kind = kind;
}

void expr_free(t_expr *x) {
    x->ints = nullptr;
    delete std::exchange(x->program, nullptr);
}

void expr_output(t_expr *x) {
    if (!expr_run(x)) return;
    const ExprValue &r = x->result;
    if (r.kind == EX_INT)
        outlet_int(x->outlet, r.i);
    else if (r.kind == EX_FLOAT)
        outlet_float(x->outlet, r.f);
    else
        object_error(&x->ob, "bang: unrecognized result %ld", static_cast<long>(r.kind));
}

void slot_set(ExprSlot &slot, t_atom_long n) {
    if (slot.kind == EX_VFLOAT)
        slot.f = static_cast<float>(n);
    else
        slot.i = n;
}

void slot_set(ExprSlot &slot, double f) {
    if (slot.kind == EX_VFLOAT)
        slot.f = static_cast<float>(f);
    else
        slot.i = expr_truncate(f);
}

// A table slot takes the first atom when it is a symbol.
void slot_setsymbol(t_expr *x, int index, t_atom_long argc, const t_atom *argv) {
    if (argc > 0 && argv[0].a_type == ATOM_SYM)
        x->slots[index].s = argv[0].a_value.w_sym;
    else
        object_error(&x->ob, "list: inlet %d expects a symbol", index + 1);
}

void expr_int(t_expr *x, t_atom_long n) {
    ExprSlot &slot = x->slots[0];
    if (slot.kind == EX_VINT || slot.kind == EX_VFLOAT) slot_set(slot, n);
    expr_output(x);
}

void expr_float(t_expr *x, double f) {
    ExprSlot &slot = x->slots[0];
    if (slot.kind == EX_VINT || slot.kind == EX_VFLOAT) slot_set(slot, f);
    expr_output(x);
}

void expr_bang(t_expr *x) {
    expr_output(x);
}

void expr_symbol(t_expr *x, t_symbol *, t_atom_long argc, t_atom *argv) {
    if (x->slots[0].kind == EX_VTABLE) slot_setsymbol(x, 0, argc, argv);
    expr_output(x);
}

void expr_set(t_expr *x, t_symbol *, t_atom_long argc, t_atom *argv) {
    if (x->slots[0].kind == EX_VTABLE) slot_setsymbol(x, 0, argc, argv);
}

// A number for slot n from the inlet methods who names: a number slot converts it, a table slot
// refuses it, a slot no variable names ignores it.
template <typename V> void slot_number(t_expr *x, int n, V v, const char *who) {
    ExprSlot &slot = x->slots[n];
    if (slot.kind == EX_VINT || slot.kind == EX_VFLOAT)
        slot_set(slot, v);
    else if (slot.kind)
        object_error(&x->ob, "%s: bad type for inlet %d", who, n + 1);
}

// "in9" and "ft9" name no slot.
template <int N> void expr_integer(t_expr *x, t_atom_long n) {
    if (N < kExprInlets) slot_number(x, N, n, "expr_integer");
}

template <int N> void expr_flt(t_expr *x, double f) {
    if (N < kExprInlets) slot_number(x, N, f, "expr_flt");
}

template <int N> void expr_sm(t_expr *x, t_symbol *, t_atom_long argc, t_atom *argv) {
    if constexpr (N < kExprInlets) {
        int kind = x->slots[N].kind;
        if (kind == EX_VTABLE)
            slot_setsymbol(x, N, argc, argv);
        else if (kind)
            object_error(&x->ob, "expr: list: bad type for inlet %d", N + 1);
    }
}

void expr_assist(t_expr *, void *, t_atom_long msg, t_atom_long arg, char *dst) {
    constexpr size_t kAssistMax = 256;
    long n = static_cast<long>(arg) + 1;
    if (msg == 2)
        std::snprintf(dst, kAssistMax, " Expression Result");
    else if (arg == 0)
        std::snprintf(dst, kAssistMax, " Evaluate Expression, int $i1, float $f1, table $s1");
    else
        std::snprintf(dst, kAssistMax, "int $i%ld, float $f%ld, table $s%ld", n, n, n);
}

template <int... N> void expr_numbered(ExprClassDef &def, std::integer_sequence<int, N...>) {
    ((def.in[N - 1] = as_method(expr_integer<N>)), ...);
    ((def.ft[N - 1] = as_method(expr_flt<N>)), ...);
    ((def.sm[N - 1] = as_method(expr_sm<N>)), ...);
}

void expr_setup() {
    ExprClassDef def{"expr",
                     as_method(exprobj_new),
                     as_method(expr_free),
                     sizeof(t_expr),
                     as_method(expr_bang),
                     as_method(expr_int),
                     as_method(expr_float),
                     as_method(expr_symbol),
                     as_method(expr_set),
                     as_method(expr_assist),
                     {},
                     {},
                     {}};
    expr_numbered(def, std::integer_sequence<int, 1, 2, 3, 4, 5, 6, 7, 8, 9>{});
    expr_defineclass(&g_exprclass, def);
    if (g_exprclass) g_exprmethods = g_exprclass + 1;
}

// A new expression with its slots cleared and the text compiled; null after posted errors.
t_expr *expr_make(const std::string &text) {
    t_expr *x = expr_alloc();
    if (!x) return nullptr;
    for (ExprSlot &slot : x->slots)
        slot_clear(slot, 0);
    if (expr_compile(text.c_str(), x) == 0) return x;
    object_free(x);
    return nullptr;
}

// Inlets for the slots 8 down to 1 up to the highest named one, each placed left of the last.
void expr_makeinlets(t_expr *x) {
    int highest = kExprInlets - 1;
    while (highest > 0 && !x->slots[highest].kind)
        highest--;
    for (int k = highest; k > 0; k--) {
        int kind = x->slots[k].kind;
        if (kind == EX_VFLOAT)
            floatin(x, narrow_clamped<short>(k));
        else if (kind == EX_VTABLE)
            inlet_construct(gensym(("sm" + std::to_string(k)).c_str()), &x->ob, &x->ob,
                            builtin_symbols().symbol);
        else if (kind == EX_VSIGNAL)
            object_error(&x->ob, "bad type (%lx) inlet = %d\n", static_cast<unsigned long>(kind),
                         k);
        else
            intin(x, narrow_clamped<short>(k));
    }
}

int inlet_type(int kind) {
    switch (kind) {
    case EX_VINT: return EXPR_INLET_INT;
    case EX_VFLOAT: return EXPR_INLET_FLOAT;
    case EX_VTABLE: return EXPR_INLET_SYMBOL;
    case EX_VSIGNAL: return EXPR_INLET_SIGNAL;
    default: return EXPR_INLET_NONE;
    }
}

// An atom reaches a slot only when its type fits the slot's kind.
void expr_atomtoslot(ExprSlot &slot, const t_atom &a) {
    if (a.a_type == ATOM_LONG && (slot.kind == EX_INT || slot.kind == EX_VINT))
        slot.i = a.a_value.w_long;
    else if (a.a_type == ATOM_FLOAT && (slot.kind == EX_FLOAT || slot.kind == EX_VFLOAT))
        slot.f = a.a_value.w_float;
    else if (a.a_type == ATOM_SYM && (slot.kind == EX_SYM || slot.kind == EX_VTABLE))
        slot.s = a.a_value.w_sym;
}

// In an expression whose variables are all integers a slot the program reads has an integer
// kind, so a long atom fits it, and a slot it does not read may take one unseen.
void expr_longstoslots(t_expr *x, int given, const t_atom *argv) {
    for (int i = 0; i < given; i++)
        if (argv[i].a_type == ATOM_LONG) [[likely]]
            x->slots[i].i = argv[i].a_value.w_long;
}

// The slots from given on that an earlier evaluation filled become the long 0 again.
[[gnu::noinline]] void expr_clearslots(t_expr *x, int given) {
    for (int i = given; i < x->cleared; i++)
        slot_clear(x->slots[i], EX_INT);
}

// An object of the expression class (its method table is the class's, past the header entry).
bool is_expr(const t_expr *x) {
    return x && x->ob.o_magic == VEK_OBJECT_MAGIC && x->ob.o_messlist == g_exprmethods;
}

void extoa(const ExprValue &v, t_atom *a) {
    if (v.kind == EX_FLOAT) {
        a->a_type = ATOM_FLOAT;
        a->a_value.w_float = v.f;
    } else if (v.kind == EX_SYM) {
        a->a_type = ATOM_SYM;
        a->a_value.w_sym = v.s;
    } else {
        a->a_type = ATOM_LONG;
        a->a_value.w_long = v.i;
    }
}

} // namespace

void expr_defineclass(t_oldclass *ident, const ExprClassDef &def) {
    if (*ident) return;
    t_messlist entry{};
    entry.m_sym = gensym(def.name);
    setup_begin(&entry, 0, nullptr, nullptr);
    setup(ident, def.make, def.free, narrow_clamped<short>(def.size), nullptr, ATOM_LISTARGS, 0);
    addbang(def.bang);
    addint(def.int_);
    addfloat(def.float_);
    addmess(def.symbol, "symbol", ATOM_LISTARGS, 0);
    addmess(def.set, "set", ATOM_LISTARGS, 0);
    for (short n = 1; n <= kExprInlets; n++) {
        addinx(def.in[n - 1], n);
        addftx(def.ft[n - 1], n);
        addmess(def.sm[n - 1], ("sm" + std::to_string(n)).c_str(), ATOM_LISTARGS, 0);
    }
    addmess(def.assist, "assist", ATOM_CCALL, 0);
    addmess(as_method(stdinletinfo), "inletinfo", ATOM_CCALL, 0);
    setup_end(nullptr, 0);
}

t_expr *expr_alloc() {
    expr_setup();
    auto *x = g_exprclass ? static_cast<t_expr *>(newobject(g_exprclass)) : nullptr;
    if (!x) return nullptr;
    x->outlet = nullptr;
    x->program = nullptr;
    x->ints = nullptr;
    x->cleared = kExprInlets;
    x->longslots = false;
    return x;
}

int expr_compile(const char *text, t_expr *x) {
    expr_free(x);
    x->cleared = kExprInlets; // naming inlets sets the slots' kinds
    if (std::strlen(text) > kExprTextMax) {
        object_error(&x->ob, "expression too long");
        return 1;
    }
    std::vector<ExprToken> tokens;
    auto program = std::make_unique<ExprProgram>();
    if (!expr_tokenize(x, text, tokens) || !expr_match(x, tokens) ||
        !expr_parse(x, tokens, program->steps))
        return 1;
    expr_intcompile(*program);
    x->program = program.release();
    x->ints = x->program->ints.empty() ? nullptr : x->program->ints.data();
    x->longslots =
        x->ints && std::all_of(std::begin(x->slots), std::end(x->slots),
                               [](const ExprSlot &s) { return !s.kind || s.kind == EX_VINT; });
    return 0;
}

namespace {

// The text of one atom with its blank; false for a type the language has no text for.
bool atom_piece(const t_atom &a, std::string &piece) {
    char number[64];
    switch (a.a_type) {
    case ATOM_LONG:
        std::snprintf(number, sizeof number, "%ld ", static_cast<long>(a.a_value.w_long));
        piece = number;
        return true;
    case ATOM_FLOAT:
        std::snprintf(number, sizeof number, "%f ", static_cast<double>(a.a_value.w_float));
        piece = number;
        return true;
    case ATOM_SYM: piece = std::string(a.a_value.w_sym->s_name) + " "; return true;
    case ATOM_SEMI: piece = "; "; return true;
    case ATOM_COMMA: piece = ", "; return true;
    case ATOM_DOLLAR: piece = "$ "; return true;
    default: return false;
    }
}

} // namespace

std::string argstostr(t_ptr_int argc, const t_atom *argv) {
    std::string text, piece;
    for (t_ptr_int i = 0; i < argc; i++) {
        if (argv[i].a_type == ATOM_NONE) continue;
        if (!atom_piece(argv[i], piece)) {
            post("argstostr: wrong type %ld", static_cast<long>(argv[i].a_type));
            continue;
        }
        if (text.size() + piece.size() > kExprTextMax) {
            error("expr: args truncated");
            break;
        }
        text += piece;
    }
    return text;
}

t_expr *expr_new(t_atom_long argc, t_atom *argv, t_atom *types) {
    const std::string text = argv ? argstostr(argc, argv) : std::string();
    t_expr *x = expr_make(text);
    if (!x) {
        post("bad expression %s", text.c_str());
        return nullptr;
    }
    for (int i = 0; types && i < kExprInlets; i++)
        types[i].a_type = narrow_clamped<short>(inlet_type(x->slots[i].kind));
    return x;
}

namespace {

[[gnu::cold, gnu::noinline]] short expr_notexpr() {
    post("invalid object for expr_eval");
    return 0;
}

// The slots from given on that expr_eval does not fill are left holding the integer 0.
void expr_settle(t_expr *x, int given) {
    if (given < x->cleared) [[unlikely]]
        expr_clearslots(x, given);
    x->cleared = given;
}

// Any evaluation but that of an integer program given 1 to kExprInlets atoms, as many as the
// last time or more.
[[gnu::noinline]] short expr_evalany(t_expr *x, t_atom_long argc, t_atom *argv, t_atom *result) {
    int given = argv ? static_cast<int>(std::clamp<t_atom_long>(argc, 0, kExprInlets)) : 0;
    if (x->longslots)
        expr_longstoslots(x, given, argv);
    else
        for (int i = 0; i < given; i++)
            expr_atomtoslot(x->slots[i], argv[i]);
    expr_settle(x, given);
    if (!expr_run(x)) return 0;
    if (result) extoa(x->result, result);
    return 1;
}

} // namespace

// The common case runs straight: an expression of integers alone given 1 to kExprInlets atoms,
// and no fewer than the last time, stores the long ones and jumps to its integer program, which
// stores the result; any other goes out of line.
short expr_eval(t_expr *x, t_atom_long argc, t_atom *argv, t_atom *result) {
    if (!is_expr(x)) [[unlikely]]
        return expr_notexpr();
    const ExprIntStep *ints = x->ints; // read before the slots are stored
    // As many atoms as the last evaluation had or more, so that no slot needs clearing.
    bool straight =
        ints && x->longslots && argv && argc > 0 && argc <= kExprInlets && argc >= x->cleared;
    if (!straight) [[unlikely]]
        return expr_evalany(x, argc, argv, result);
    int given = static_cast<int>(argc);
    expr_longstoslots(x, given, argv);
    x->cleared = given;
    return expr_runints(x, ints, result);
}

void *exprobj_new(t_symbol *, t_ptr_int argc, t_atom *argv) {
    if (argc <= 0 || !argv) {
        object_error(gensym("#B")->s_thing, "missing an expression");
        return nullptr;
    }
    t_expr *x = expr_make(argstostr(argc, argv));
    if (!x) return nullptr;
    expr_makeinlets(x);
    x->outlet = outlet_new(x, nullptr);
    return x;
}
