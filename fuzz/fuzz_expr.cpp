// Expression texts: compiling any text either makes a program or posts why not, within the
// bounds on length and nesting; evaluating a program with inputs of every type, against a small
// table, answers 0 or 1 and traps on no division, shift or table index.
#include <cmath>
#include <limits>
#include <string>

#include "fuzz/support/fuzz_support.h"
#include "objects/expr_internal.h"
#include "runtime/host/nativecall.h"
#include "vek_atom.h"
#include "vek_class.h"
#include "vek_object.h"
#include "vek_symbol.h"

namespace {

struct t_fuzztable {
    t_object ob;
    t_atom_long *data;
    t_atom_long count;
};

t_atom_long g_elements[5] = {7, -3, 2147483647, -2147483647 - 1, 0};

void *table_handle(t_fuzztable *x, t_atom_long ***out) {
    *out = &x->data;
    return nullptr;
}

void *table_size(t_fuzztable *x, t_atom_long *out) {
    *out = x->count;
    return nullptr;
}

t_atom g_inputs[kExprInlets];

} // namespace

void fuzz_target_setup() {
    t_class *c = class_new("tabledata", nullptr, nullptr, sizeof(t_fuzztable), nullptr, 0);
    class_addmethod(c, as_method(table_handle), "gettabhandle", ATOM_CCALL, 0);
    class_addmethod(c, as_method(table_size), "getsize", ATOM_CCALL, 0);
    auto *t = static_cast<t_fuzztable *>(object_alloc(c));
    t->data = g_elements;
    t->count = 5;
    gensym("t")->s_thing = &t->ob;
    auto *empty = static_cast<t_fuzztable *>(object_alloc(c));
    gensym("e")->s_thing = &empty->ob;
    atom_setlong(&g_inputs[0], 3);
    atom_setfloat(&g_inputs[1], 0.5f);
    atom_setsym(&g_inputs[2], gensym("t"));
    atom_setlong(&g_inputs[3], -1);
    atom_setlong(&g_inputs[4], std::numeric_limits<t_atom_long>::min());
    atom_setfloat(&g_inputs[5], -0.0f);
    atom_setfloat(&g_inputs[6], std::numeric_limits<float>::quiet_NaN());
    atom_setsym(&g_inputs[7], gensym("e"));
    atom_setfloat(&g_inputs[8], 3.0e38f);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string text = fuzz_text(data, size);
    t_expr *x = expr_alloc();
    FUZZ_CHECK(x);
    long errors = fuzz_errors_posted();
    if (expr_compile(text.c_str(), x) == 0) {
        FUZZ_CHECK(x->program && !x->program->steps.empty());
        // The integer program, when there is one, and the stack evaluation agree.
        for (t_atom_long count : {kExprInlets, 0}) {
            t_atom fast, general;
            short ok = expr_eval(x, count, g_inputs, &fast);
            FUZZ_CHECK(ok == 0 || ok == 1);
            const ExprIntStep *ints = x->ints;
            if (!ints) continue;
            x->ints = nullptr;
            FUZZ_CHECK(expr_eval(x, count, g_inputs, &general) == ok);
            FUZZ_CHECK(fast.a_type == general.a_type &&
                       fast.a_value.w_long == general.a_value.w_long);
            x->ints = ints;
        }
    } else {
        // Only a text of nothing but blanks fails without an error of its own.
        FUZZ_CHECK(!x->program);
        FUZZ_CHECK(fuzz_errors_posted() > errors ||
                   text.find_first_not_of(" \t") == std::string::npos);
    }
    object_free(x);
    return 0;
}
