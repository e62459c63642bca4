// expression tables: reading elements of named tables and the table functions "size", "sum",
// "Sum", "avg", "Avg" and "store". A table is the object of class "tabledata" bound to its name,
// holding a handle to 32-bit integers and their count.
#include <cstdint>

#include "objects/expr_internal.h"
#include "vek_class.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_post.h"
#include "vek_symbol.h"

namespace {

struct Table {
    t_atom_long *data = nullptr;
    t_atom_long count = 0;
};

t_object *table_object(t_symbol *name) {
    t_object *o = name ? name->s_thing : nullptr;
    return o && object_classname_compare(o, gensym("tabledata")) ? o : nullptr;
}

// The table bound to name; false when there is none.
bool table_find(t_symbol *name, Table &t) {
    t_object *o = table_object(name);
    if (!o) return false;
    t_atom_long **handle = nullptr;
    t_atom_long count = 0;
    object_method(o, gensym("gettabhandle"), &handle);
    object_method(o, gensym("getsize"), &count);
    t.data = handle ? *handle : nullptr;
    t.count = t.data && count > 0 ? count : 0;
    return true;
}

void table_touch(t_symbol *name) {
    if (t_object *o = table_object(name)) object_notify(o, gensym("modified"), nullptr);
}

// Indexes below -1 wrap into the table too, so no index reads outside it.
t_atom_long wrap_index(t_atom_long i, t_atom_long count) {
    t_atom_long r = i % count;
    return r < 0 ? r + count : r;
}

t_atom_long interpolate(const Table &t, float x) {
    t_atom_long whole = expr_truncate(x);
    t_atom_long j = wrap_index(whole, t.count);
    if (j == t.count - 1) return t.data[j];
    double step = static_cast<double>(t.data[j + 1]) - static_cast<double>(t.data[j]);
    t_atom_long delta = expr_truncate(step * (static_cast<double>(x) - whole));
    return static_cast<t_atom_long>(static_cast<uint32_t>(t.data[j]) +
                                    static_cast<uint32_t>(delta));
}

// The table named by the first argument, or the posted "need a table name" and the result 0.
bool table_arg(t_expr *x, const char *fn, const ExprValue *argv, ExprValue *result) {
    expr_setlong(result, 0);
    if (argv[0].kind == EX_SYM) return true;
    object_error(&x->ob, "%s: need a table name", fn);
    return false;
}

bool bounds_args(t_expr *x, const char *fn, const ExprValue *argv) {
    if (argv[1].kind == EX_INT && argv[2].kind == EX_INT) return true;
    object_error(&x->ob, "%s: boundries have to be int values", fn);
    return false;
}

// Elements [a, b) with a below 0 read from 0, b of -1 or beyond the count reading to the end.
t_atom_long table_sum(t_symbol *name, t_atom_long a, t_atom_long b) {
    Table t;
    if (!table_find(name, t)) return 0;
    t_atom_long end = (b <= t.count && b != -1) ? b : t.count;
    uint32_t sum = 0;
    for (t_atom_long i = a < 0 ? 0 : a; i < end; i++)
        sum += static_cast<uint32_t>(t.data[i]);
    return static_cast<t_atom_long>(sum);
}

t_atom_long table_count(t_symbol *name) {
    Table t;
    return table_find(name, t) ? t.count : 0;
}

} // namespace

bool expr_tableread(t_expr *x, t_symbol *name, const ExprValue &index, ExprValue *result) {
    Table t;
    if (!table_find(name, t)) {
        object_error(&x->ob, "no such table \"%s\"", name->s_name);
        return false;
    }
    if (t.count == 0) {
        expr_setlong(result, 0);
    } else if (index.kind == EX_SYM) {
        object_error(&x->ob, "bad argument for table \"%s\"", name->s_name);
        return false;
    } else if (index.kind == EX_FLOAT) {
        expr_setlong(result, interpolate(t, index.f));
    } else if (index.i == -1) {
        result->kind = EX_SYM;
        result->s = name;
        result->i = static_cast<t_atom_long>(reinterpret_cast<uintptr_t>(name));
    } else {
        expr_setlong(result, t.data[wrap_index(index.i, t.count)]);
    }
    return true;
}

void expr_size(t_expr *x, const ExprValue *argv, ExprValue *result) {
    if (table_arg(x, "size", argv, result)) expr_setlong(result, table_count(argv[0].s));
}

void expr_sum(t_expr *x, const ExprValue *argv, ExprValue *result) {
    if (table_arg(x, "sum", argv, result)) expr_setlong(result, table_sum(argv[0].s, 0, -1));
}

void expr_Sum(t_expr *x, const ExprValue *argv, ExprValue *result) {
    if (table_arg(x, "Sum", argv, result) && bounds_args(x, "Sum", argv))
        expr_setlong(result, table_sum(argv[0].s, argv[1].i, argv[2].i));
}

void expr_avg(t_expr *x, const ExprValue *argv, ExprValue *result) {
    if (!table_arg(x, "avg", argv, result)) return;
    t_atom_long count = table_count(argv[0].s);
    if (count) expr_setlong(result, table_sum(argv[0].s, 0, -1) / count);
}

void expr_Avg(t_expr *x, const ExprValue *argv, ExprValue *result) {
    if (!table_arg(x, "Avg", argv, result) || !bounds_args(x, "Avg", argv)) return;
    int64_t span = static_cast<int64_t>(argv[2].i) - argv[1].i;
    if (span > 0)
        expr_setlong(result,
                     static_cast<t_atom_long>(table_sum(argv[0].s, argv[1].i, argv[2].i) / span));
}

// An empty table takes nothing; the result is the value all the same.
void expr_store(t_expr *x, const ExprValue *argv, ExprValue *result) {
    if (!table_arg(x, "store", argv, result)) return;
    if (argv[1].kind != EX_INT || argv[2].kind != EX_INT) {
        object_error(&x->ob, "store: arguments have to be integer");
        return;
    }
    Table t;
    if (table_find(argv[0].s, t) && t.count) {
        t.data[argv[1].i < 0 ? 0 : argv[1].i % t.count] = argv[2].i;
        table_touch(argv[0].s);
    }
    expr_setlong(result, argv[2].i);
}
