// condition object "if": evaluates the condition before "then" and sends the message after it,
// or the one after "else", with the inlet values as its arguments.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "objects/builtinsymbols.h"
#include "runtime/host/narrow.h"
#include "objects/creators.h"
#include "objects/expr_internal.h"
#include "runtime/host/nativecall.h"
#include "vek_atom.h"
#include "vek_binbuf.h"
#include "vek_class.h"
#include "vek_inout.h"
#include "vek_object.h"
#include "vek_oldstyle.h"
#include "vek_post.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// The most atoms of a message sent straight to its outlet.
constexpr t_atom_long kDirectMax = 64;

// A message that goes straight to its outlet: one message, without separators or dollar symbols,
// of at most kDirectMax atoms. Its atoms are those of its buffer, each dollar argument replaced by
// its inlet's value when it is sent, which does what evaluating the buffer does without the
// evaluator. Count 0: the buffer is evaluated.
struct t_ifdirect {
    t_atom *atoms; // owned
    short count;
};

struct t_if {
    t_object ob;
    t_expr *expr;
    t_binbuf *then;
    t_outlet *thenout;
    t_binbuf *otherwise; // null without "else"
    t_outlet *elseout;
    t_ifdirect thendirect;
    t_ifdirect elsedirect;
    t_atom result;
    short inlets;
    char kinds[kExprInlets]; // EXPR_INLET_ kinds of the inlets 1 to 9
    t_atom values[kExprInlets];
};

t_oldclass g_ifclass = nullptr;

enum class Route { First, Second, Send };

struct Message {
    std::vector<t_atom> atoms;
    Route route = Route::First;
};

void if_free(t_if *x) {
    if (x->then) object_free(x->then);
    if (x->otherwise) object_free(x->otherwise);
    if (x->expr) object_free(x->expr);
    sysmem_freeptr(x->thendirect.atoms);
    sysmem_freeptr(x->elsedirect.atoms);
}

void value_set(t_atom &v, int kind) {
    v.a_type = kind == EXPR_INLET_FLOAT    ? ATOM_FLOAT
               : kind == EXPR_INLET_SYMBOL ? ATOM_SYM
                                           : ATOM_LONG;
    v.a_value.w_sym = nullptr; // clears the whole word: the long 0, the float 0.0, no symbol yet
}

// The atom into inlet index i under the store rule.
void store_one(t_if *x, int i, const t_atom &a) {
    int kind = x->kinds[i];
    t_atom &v = x->values[i];
    if (kind == EXPR_INLET_NONE || kind == a.a_type) {
        v = a;
    } else if (kind == EXPR_INLET_FLOAT && a.a_type == ATOM_LONG) {
        v.a_type = ATOM_FLOAT;
        v.a_value.w_float = static_cast<float>(a.a_value.w_long);
    } else if (kind == EXPR_INLET_INT && a.a_type == ATOM_FLOAT) {
        v.a_type = ATOM_LONG;
        v.a_value.w_long = expr_truncate(a.a_value.w_float);
    } else {
        object_error(&x->ob, "type conflict, %d, if %d, in %d", i, kind, a.a_type);
    }
}

void store_from(t_if *x, int first, t_atom_long argc, const t_atom *argv) {
    for (t_atom_long j = 0; j < argc && first + j < kExprInlets; j++)
        store_one(x, static_cast<int>(first + j), argv[j]);
}

bool is_true(const t_atom &r) {
    if (r.a_type == ATOM_SYM) return r.a_value.w_sym != nullptr;
    if (r.a_type == ATOM_FLOAT) {
        uint32_t bits;
        std::memcpy(&bits, &r.a_value.w_float, sizeof bits);
        return bits != 0;
    }
    return r.a_value.w_long != 0;
}

// The value of inlet index i as a message argument: a symbol inlet not given a symbol yet gives
// the empty symbol.
t_atom argument(const t_if *x, int i) {
    t_atom a = x->values[i];
    if (a.a_type == ATOM_SYM && !a.a_value.w_sym) a.a_value.w_sym = builtin_symbols().empty;
    return a;
}

// A message of one atom, its dollar argument replaced, sent without a copy of the message: a
// number by the outlet's own calls, a symbol as the selector.
void send_one(t_if *x, const t_atom &atom, t_outlet *out) {
    const t_atom a =
        atom.a_type == ATOM_DOLLAR ? argument(x, static_cast<int>(atom.a_value.w_long - 1)) : atom;
    if (a.a_type == ATOM_LONG)
        outlet_int(out, a.a_value.w_long);
    else if (a.a_type == ATOM_FLOAT)
        outlet_float(out, a.a_value.w_float);
    else
        typedmess(reinterpret_cast<t_object *>(out), a.a_value.w_sym, 0, nullptr);
}

// Sends the message as the evaluator would: a number alone as "int" or "float", which the
// outlet's own calls send, numbers first as "list", else the first symbol as the selector.
void send_direct(t_if *x, const t_ifdirect &d, t_outlet *out) {
    if (d.count == 1) {
        send_one(x, d.atoms[0], out);
        return;
    }
    t_atom atoms[kDirectMax];
    for (short i = 0; i < d.count; i++) {
        const t_atom &a = d.atoms[i];
        atoms[i] =
            a.a_type == ATOM_DOLLAR ? argument(x, static_cast<int>(a.a_value.w_long - 1)) : a;
    }
    const t_atom &first = atoms[0];
    auto *receiver = reinterpret_cast<t_object *>(out);
    if (first.a_type == ATOM_SYM)
        typedmess(receiver, first.a_value.w_sym, narrow_clamped<short>(d.count - 1), atoms + 1);
    else if (d.count > 1)
        typedmess(receiver, builtin_symbols().list, d.count, atoms);
    else if (first.a_type == ATOM_LONG)
        outlet_int(out, first.a_value.w_long);
    else
        outlet_float(out, first.a_value.w_float);
}

void if_send(t_if *x, t_binbuf *message, const t_ifdirect &direct, t_outlet *out) {
    if (direct.count > 0 && out) {
        send_direct(x, direct, out);
        return;
    }
    t_atom args[kExprInlets];
    for (int i = 0; i < kExprInlets; i++)
        args[i] = argument(x, i);
    binbuf_eval(message, kExprInlets, args, out);
}

void if_evaluate(t_if *x) {
    if (!expr_eval(x->expr, x->inlets, x->values, &x->result)) return;
    if (is_true(x->result))
        if_send(x, x->then, x->thendirect, x->thenout);
    else if (x->otherwise)
        if_send(x, x->otherwise, x->elsedirect, x->elseout);
}

// The atoms of an int and a float made in registers: copying an atom that atom_setlong wrote field
// by field into memory would wait for both of its stores.
t_atom long_atom(t_atom_long n) {
    t_atom a{};
    a.a_type = ATOM_LONG;
    a.a_value.w_long = n;
    return a;
}

t_atom float_atom(double f) {
    t_atom a{};
    a.a_type = ATOM_FLOAT;
    a.a_value.w_float = static_cast<float>(f);
    return a;
}

void if_int(t_if *x, t_atom_long n) {
    if (x->kinds[0] <= EXPR_INLET_FLOAT) store_one(x, 0, long_atom(n));
    if_evaluate(x);
}

void if_float(t_if *x, double f) {
    if (x->kinds[0] <= EXPR_INLET_FLOAT) store_one(x, 0, float_atom(f));
    if_evaluate(x);
}

void if_bang(t_if *x) {
    if_evaluate(x);
}

void if_symbol(t_if *x, t_symbol *, t_atom_long argc, t_atom *argv) {
    store_from(x, 0, argc, argv);
    if_evaluate(x);
}

void if_set(t_if *x, t_symbol *, t_atom_long argc, t_atom *argv) {
    store_from(x, 0, argc, argv);
}

template <int N> void if_in(t_if *x, t_atom_long n) {
    t_atom a;
    atom_setlong(&a, n);
    store_from(x, N, 1, &a);
}

template <int N> void if_ft(t_if *x, double f) {
    t_atom a;
    atom_setfloat(&a, f);
    store_from(x, N, 1, &a);
}

template <int N> void if_sm(t_if *x, t_symbol *, t_atom_long argc, t_atom *argv) {
    store_from(x, N, argc > 0 ? 1 : 0, argv);
}

void if_assist(t_if *, void *, t_atom_long msg, t_atom_long arg, char *dst) {
    constexpr size_t kAssistMax = 256;
    long n = static_cast<long>(arg) + 1;
    if (msg != 2)
        std::snprintf(dst, kAssistMax, "int = $i%ld, float = $f%ld", n, n);
    else if (arg == 0)
        std::snprintf(dst, kAssistMax, " Message Following \"then\" or \"else\"");
    else
        std::snprintf(dst, kAssistMax, " Message if \"out2\" Follows then or else");
}

template <int... N> void if_numbered(ExprClassDef &def, std::integer_sequence<int, N...>) {
    ((def.in[N - 1] = as_method(if_in<N>)), ...);
    ((def.ft[N - 1] = as_method(if_ft<N>)), ...);
    ((def.sm[N - 1] = as_method(if_sm<N>)), ...);
}

void if_setup() {
    ExprClassDef def{"if",
                     as_method(if_new),
                     as_method(if_free),
                     sizeof(t_if),
                     as_method(if_bang),
                     as_method(if_int),
                     as_method(if_float),
                     as_method(if_symbol),
                     as_method(if_set),
                     as_method(if_assist),
                     {},
                     {},
                     {}};
    if_numbered(def, std::integer_sequence<int, 1, 2, 3, 4, 5, 6, 7, 8, 9>{});
    expr_defineclass(&g_ifclass, def);
}

t_ptr_int find_symbol(t_ptr_int from, t_ptr_int argc, const t_atom *argv, const char *word) {
    for (t_ptr_int i = from; i < argc; i++)
        if (argv[i].a_type == ATOM_SYM && std::strcmp(argv[i].a_value.w_sym->s_name, word) == 0)
            return i;
    return -1;
}

int dollar_kind(char c) {
    return c == 'i'   ? EXPR_INLET_INT
           : c == 'f' ? EXPR_INLET_FLOAT
           : c == 's' ? EXPR_INLET_SYMBOL
                      : 0;
}

// "$i3", "$f3" or "$s3" (the rest ignored) becomes the dollar atom 3; an inlet not yet named by
// the condition takes the letter's kind.
void convert_dollar(t_if *x, t_atom &a) {
    const char *s = a.a_type == ATOM_SYM ? a.a_value.w_sym->s_name : "";
    int kind = s[0] == '$' ? dollar_kind(s[1]) : 0;
    if (!kind || s[2] < '1' || s[2] > '9') return;
    int n = s[2] - '0';
    a.a_type = ATOM_DOLLAR;
    a.a_value.w_long = n;
    if (x->kinds[n - 1] == EXPR_INLET_NONE) {
        x->kinds[n - 1] = static_cast<char>(kind);
        value_set(x->values[n - 1], kind);
    }
    if (x->inlets < n) x->inlets = narrow_clamped<short>(n);
}

Message read_message(t_if *x, t_ptr_int from, t_ptr_int end, const t_atom *argv) {
    Message m;
    m.atoms.assign(argv + from, argv + end);
    if (!m.atoms.empty() && m.atoms[0].a_type == ATOM_SYM) {
        const char *first = m.atoms[0].a_value.w_sym->s_name;
        if (std::strcmp(first, "send") == 0) {
            m.route = Route::Send;
            m.atoms[0].a_type = ATOM_SEMI;
            m.atoms[0].a_value.w_long = 0;
        } else if (std::strcmp(first, "out2") == 0) {
            m.route = Route::Second;
            m.atoms.erase(m.atoms.begin());
        }
    }
    for (t_atom &a : m.atoms)
        convert_dollar(x, a);
    return m;
}

t_binbuf *message_buffer(Message &m) {
    t_binbuf *b = binbuf_new();
    if (b) binbuf_set(b, nullptr, static_cast<t_atom_long>(m.atoms.size()), m.atoms.data());
    return b;
}

// An atom the evaluator passes on as it is, or a dollar argument; not a symbol it turns into a
// number ("#f1", "#i1").
bool passes_as_is(const t_atom &a) {
    if (a.a_type == ATOM_LONG || a.a_type == ATOM_FLOAT || a.a_type == ATOM_DOLLAR) return true;
    if (a.a_type != ATOM_SYM) return false;
    const char *t = a.a_value.w_sym ? a.a_value.w_sym->s_name : "";
    return !(t[0] == '#' && (t[1] == 'f' || t[1] == 'i') && t[2] >= '1' && t[2] <= '9');
}

// The buffer's message as one sent straight to its outlet, or count 0 when it must be evaluated.
t_ifdirect direct_of(t_binbuf *b, Route route) {
    t_ifdirect d{nullptr, 0};
    if (!b || route == Route::Send || b->b_count < 1 || b->b_count > kDirectMax) return d;
    std::vector<t_atom> atoms;
    t_atom_long index = 0;
    t_ptr_int offset = 0;
    t_atom a;
    while (binbuf_getatom(b, &index, &offset, &a) == 0) {
        if (!passes_as_is(a)) return d;
        atoms.push_back(a);
    }
    d.atoms = static_cast<t_atom *>(sysmem_newptr(atoms.size() * sizeof(t_atom)));
    if (!d.atoms) return d;
    std::copy(atoms.begin(), atoms.end(), d.atoms);
    d.count = narrow_clamped<short>(atoms.size());
    return d;
}

void if_makeoutlets(t_if *x, const Message &then, const Message *otherwise) {
    bool second = then.route == Route::Second || (otherwise && otherwise->route == Route::Second);
    bool first = !(then.route == Route::Send && (!otherwise || otherwise->route == Route::Send));
    t_outlet *right = second ? outlet_new(x, nullptr) : nullptr;
    t_outlet *left = first ? outlet_new(x, nullptr) : nullptr;
    auto pick = [&](const Message &m) {
        return m.route == Route::Send ? nullptr : m.route == Route::Second ? right : left;
    };
    x->thenout = pick(then);
    x->elseout = otherwise ? pick(*otherwise) : nullptr;
}

void if_makeinlets(t_if *x) {
    for (int n = x->inlets; n >= 2; n--) {
        int kind = x->kinds[n - 1];
        if (kind == EXPR_INLET_FLOAT)
            floatin(x, narrow_clamped<short>(n - 1));
        else if (kind == EXPR_INLET_SYMBOL)
            inlet_construct(gensym(("sm" + std::to_string(n - 1)).c_str()), &x->ob, &x->ob,
                            builtin_symbols().symbol);
        else if (kind != EXPR_INLET_SIGNAL)
            intin(x, narrow_clamped<short>(n - 1));
    }
}

void if_setkinds(t_if *x, const t_atom *types) {
    x->inlets = 1;
    for (int i = 0; i < kExprInlets; i++) {
        x->kinds[i] = static_cast<char>(types[i].a_type);
        value_set(x->values[i], x->kinds[i]);
        if (x->kinds[i] != EXPR_INLET_NONE) x->inlets = narrow_clamped<short>(i + 1);
    }
}

} // namespace

void *if_new(t_symbol *, t_ptr_int argc, t_atom *argv) {
    t_ptr_int then = argv ? find_symbol(0, argc, argv, "then") : -1;
    if (then < 0) {
        object_error(gensym("#B")->s_thing, "if: missing then");
        return nullptr;
    }
    if_setup();
    t_if *x = g_ifclass ? static_cast<t_if *>(newobject(g_ifclass)) : nullptr;
    if (!x) return nullptr;
    t_atom types[kExprInlets] = {};
    x->expr = expr_new(static_cast<t_atom_long>(then), argv, types);
    if (!x->expr) {
        object_free(x);
        return nullptr;
    }
    if_setkinds(x, types);
    t_ptr_int otherwise = find_symbol(then + 1, argc, argv, "else");
    Message thenmsg = read_message(x, then + 1, otherwise < 0 ? argc : otherwise, argv);
    Message elsemsg;
    if (otherwise >= 0) elsemsg = read_message(x, otherwise + 1, argc, argv);
    x->then = message_buffer(thenmsg);
    x->otherwise = otherwise >= 0 ? message_buffer(elsemsg) : nullptr;
    x->thendirect = direct_of(x->then, thenmsg.route);
    x->elsedirect = direct_of(x->otherwise, elsemsg.route);
    if_makeoutlets(x, thenmsg, otherwise >= 0 ? &elsemsg : nullptr);
    if_makeinlets(x);
    return x;
}
