// transport benchmark: a tempo-relative time value ("4n") set and fired through its transport and
// the main scheduler, against a plain millisecond clock set and fired by the same poll.
#include <benchmark/benchmark.h>

#include "runtime/host/nativecall.h"
#include "vek.h"
#include "vek_itm.h"
#include "vek_scheduler.h"

namespace {

constexpr double kStep = 1000; // ms of logical time each round moves on, past every due time

struct Owner {
    t_object ob;
    long fired;
};

void owner_fire(Owner *o) {
    ++o->fired;
}

t_class *owner_class() {
    static t_class *c = [] {
        t_class *k = class_new("bench_timeowner", nullptr, nullptr,
                               static_cast<t_atom_long>(sizeof(Owner)), nullptr, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

void poll_to(double *now) {
    *now += kStep;
    sched_poll(1, now);
}

void BM_TempoClockSetFire(benchmark::State &state) {
    auto *o = static_cast<Owner *>(object_alloc(owner_class()));
    t_time *t = time_new(&o->ob, gensym("interval"), as_method(owner_fire), 0x10);
    t_atom a;
    atom_setsym(&a, gensym("4n"));
    time_setvalue(t, nullptr, 1, &a);
    t_itm *itm = time_getitm(t);
    itm_resume(itm);
    double now = clock_fgettime();
    for (auto _ : state) {
        time_schedule(t, nullptr);
        poll_to(&now);
    }
    itm_pause(itm);
    if (o->fired != static_cast<long>(state.iterations())) state.SkipWithError("missed a call");
    object_free(t);
    object_free(o);
}
BENCHMARK(BM_TempoClockSetFire);

void BM_MsClockSetFire(benchmark::State &state) {
    auto *o = static_cast<Owner *>(object_alloc(owner_class()));
    t_clock *c = clock_new(o, as_method(owner_fire));
    double now = clock_fgettime();
    for (auto _ : state) {
        clock_fdelay(c, 500);
        poll_to(&now);
    }
    if (o->fired != static_cast<long>(state.iterations())) state.SkipWithError("missed a call");
    object_free(c);
    object_free(o);
}
BENCHMARK(BM_MsClockSetFire);

} // namespace
