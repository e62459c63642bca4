// condition box benchmarks: an int into an "if" box whose condition decides between two messages,
// against an "expr" box computing the same result from the same comparison; both send an int to
// a sink for every input, half the inputs on each side of the condition. The messages of one "if"
// go to its outlet, those of another to a receiver they name, through the message evaluator.
#include <benchmark/benchmark.h>

#include <mutex>
#include <vector>

#include "objects/creators.h"
#include "runtime/host/nativecall.h"
#include "tests/support/atoms.h"
#include "vek.h"
#include "vek_inout.h"

namespace {

struct Sink {
    t_object ob;
    t_atom_long total;
};

void sink_int(Sink *x, t_atom_long n) {
    x->total += n;
}

t_class *sink_class() {
    static std::once_flag once;
    static t_class *c = nullptr;
    std::call_once(once, [] {
        c = class_new("bench_if_sink", nullptr, nullptr, sizeof(Sink), nullptr, 0);
        class_addmethod(c, as_method(sink_int), "int", ATOM_LONG, 0);
    });
    return c;
}

// Sends the box one int per iteration and checks what reached the sink.
void run_box(benchmark::State &state, t_object *box, Sink *sink) {
    sink->total = 0;
    auto send = method_as<void (*)(t_object *, t_atom_long)>(zgetfn(box, gensym("int")));
    t_atom_long n = 0, expected = 0;
    for (auto _ : state) {
        t_atom_long v = n++ & 15; // 0 .. 5 below the threshold, 6 .. 15 above
        expected += v > 5 ? v : 0;
        send(box, v);
    }
    if (sink->total != expected) state.SkipWithError("the box sent other values");
}

// The box made by its creator from the atoms of its text; the sink hears its first outlet, or,
// with a name, is bound to that name.
void run_text(benchmark::State &state, void *(*creator)(t_symbol *, t_ptr_int, t_atom *),
              const char *name, std::vector<t_atom> text, const char *sinkname = nullptr) {
    auto *box = static_cast<t_object *>(
        creator(gensym(name), static_cast<t_ptr_int>(text.size()), text.data()));
    auto *sink = static_cast<Sink *>(object_alloc(sink_class()));
    if (!box || !sink || (!sinkname && outlet_add(outlet_nth(box, 0), &sink->ob) != 0)) {
        state.SkipWithError("the box was not made");
        return;
    }
    if (sinkname) gensym(sinkname)->s_thing = &sink->ob;
    run_box(state, box, sink);
    if (sinkname) gensym(sinkname)->s_thing = nullptr;
    object_free(box);
    object_free(sink);
}

void BM_IfBox(benchmark::State &state) {
    run_text(state, if_new, "if",
             {asym("$i1"), asym(">"), along(5), asym("then"), asym("$i1"), asym("else"), along(0)});
}
BENCHMARK(BM_IfBox);

// The messages name their receiver, so the box evaluates them as message buffers.
void BM_IfBoxSend(benchmark::State &state) {
    run_text(state, if_new, "if",
             {asym("$i1"), asym(">"), along(5), asym("then"), asym("send"), asym("bench_if_sink"),
              asym("$i1"), asym("else"), asym("send"), asym("bench_if_sink"), along(0)},
             "bench_if_sink");
}
BENCHMARK(BM_IfBoxSend);

void BM_ExprBox(benchmark::State &state) {
    run_text(state, exprobj_new, "expr",
             {asym("("), asym("$i1"), asym(">"), along(5), asym(")"), asym("*"), asym("$i1")});
}
BENCHMARK(BM_ExprBox);

} // namespace
