// bench pass: the "bench_pass" box class and the patcher files of its object boxes.
#include "bench/bench_pass.h"

#include <mutex>

#include "runtime/core/nativecall_internal.h"
#include "vek_inout.h"

namespace {

// Supplies a box class that sums and forwards ints, and writes patcher text that uses it. The
// class pointer is null until bench_pass_initclass has run, so that call must come before
// bench_pass_new; bench_pass_file makes it itself.
t_class *g_pass = nullptr;

} // namespace

void *bench_pass_int(Pass *x, t_atom_long n) {
    x->total += n;
    outlet_int(x->out, n);
    return x;
}

Pass *bench_pass_new() {
    auto *x = static_cast<Pass *>(object_alloc(g_pass));
    if (x) x->out = outlet_construct(&x->ob, gensym("int"));
    return x;
}

void bench_pass_initclass() {
    static std::once_flag once;
    std::call_once(once, [] {
        g_pass =
            class_new("bench_pass", as_method(bench_pass_new), nullptr, sizeof(Pass), nullptr, 0);
        class_addmethod(g_pass, as_method(bench_pass_int), "int", ATOM_LONG, 0);
        class_register(gensym("box"), g_pass);
    });
}

// Positions wrap at 700 boxes, one unit apart, with rows 30 apart: box 705 lies at 5, 30. The text
// goes in unescaped, so a quote or backslash must arrive already escaped for JSON.
std::string bench_pass_boxentry(int i, const std::string &text) {
    return "{\"box\": {\"vekclass\": \"newobj\", \"text\": \"" + text + "\", \"id\": \"obj-" +
           std::to_string(i + 1) + "\", \"patching_rect\": [" + std::to_string(i % 700) + ", " +
           std::to_string(i / 700 * 30) + ", 60, 22], \"numinlets\": 1, \"numoutlets\": 1}}";
}

std::string bench_pass_cordentry(int from, int to) {
    return "{\"patchline\": {\"source\": [\"obj-" + std::to_string(from + 1) +
           "\", 0], \"destination\": [\"obj-" + std::to_string(to + 1) + "\", 0]}}";
}

std::string bench_pass_file(int n, bool wrap) {
    bench_pass_initclass();
    return bench_pass_boxesfile(n, wrap, [](int) { return std::string("bench_pass"); });
}
