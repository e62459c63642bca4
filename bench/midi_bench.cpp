// MIDI input latency: notes a driver's thread puts into the input queue reach the pitch outlet of
// a "notein" object through the main scheduler's poll, run every 1 ms on a timer's thread as the
// scheduler timer runs it with overdrive on; the latency from each packet to its delivery, as the
// median and the 99th percentile over the notes of the argument, against a plain 1 ms timer in the
// same run: how long each note would have waited for that timer's next tick, which is what the
// timer alone costs a note (its ticks' own lateness is reported beside).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <limits>
#include <thread>
#include <vector>

#include "objects/midi.h"
#include "runtime/host/nativecall.h"
#include "runtime/host/sched.h"
#include "runtime/platform/clock_source_internal.h"
#include "runtime/platform/timer_internal.h"
#include "vek_atom.h"
#include "vek_class.h"
#include "vek_inout.h"
#include "vek_oldstyle.h"
#include "vek_object.h"
#include "vek_symbol.h"

namespace {

constexpr unsigned kTickMs = 1;
constexpr auto kGap = std::chrono::microseconds(100); // 10 notes a tick, within the poll throttle

struct Run {
    std::vector<double> sent;     // monotonic ms each note was queued, by its number
    std::vector<double> latency;  // by arrival
    std::vector<double> lateness; // of the ticks
    std::vector<double> ticks;    // monotonic ms of each tick
    std::atomic<size_t> arrived{0};
    std::atomic<bool> ticking{true};
};

Run *g_run = nullptr;

// Notes arrive in the order they were sent; a note carries its number's low 14 bits as a check,
// the high 7 in the velocity (which "notein" sends first, from its middle outlet) and the low 7
// in the pitch (sent last, from its left outlet: the note's arrival).
t_atom_long g_velocity = 0;

void heard_velocity(t_object *, t_atom_long velocity) {
    g_velocity = velocity;
}

void heard_pitch(t_object *, t_atom_long pitch) {
    const auto low = static_cast<size_t>(g_velocity << 7 | pitch);
    Run &r = *g_run;
    const size_t at = r.arrived.load();
    if (at < r.latency.size())
        r.latency[at] = (at & 0x3FFF) == low ? platform_clock::monotonic_ms() - r.sent[at]
                                             : std::numeric_limits<double>::infinity();
    r.arrived.store(at + 1);
}

t_object *new_listener(const char *name, method fn) {
    t_class *c = class_new(name, nullptr, nullptr, sizeof(t_object), nullptr, 0);
    class_addmethod(c, fn, "int", ATOM_LONG, 0);
    return static_cast<t_object *>(object_alloc(c));
}

void lateness_tick(intptr_t) {
    Run &r = *g_run;
    if (!r.ticking.load()) return;
    const double now = platform_clock::monotonic_ms();
    r.lateness.push_back(now - platform_timer::tick_deadline_ms());
    r.ticks.push_back(now);
}

void poll_tick(intptr_t) {
    if (!g_run->ticking.load()) return;
    double now = platform_clock::monotonic_ms();
    sched_poll(1, &now);
}

double percentile(std::vector<double> v, double fraction) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[static_cast<size_t>(fraction * static_cast<double>(v.size() - 1))];
}

t_midiport *bench_port() {
    static t_midiport *port = [] {
        t_class *c =
            class_new("bench_mididriver", nullptr, nullptr, sizeof(t_mididriver), nullptr, 0);
        auto *d = static_cast<t_mididriver *>(object_alloc(c));
        d->d_name = gensym("bench");
        return sysmidi_createport(sysmidi_uniqueid(), 0, gensym("bench in"), &d->d_ob, 1,
                                  MIDIPORT_ENABLED);
    }();
    return port;
}

void BM_MidiLoopbackLatency(benchmark::State &state) {
    const size_t notes = static_cast<size_t>(state.range(0));
    t_midiport *port = bench_port();
    static t_object *pitches = new_listener("bench_midipitch", as_method(heard_pitch));
    static t_object *velocities = new_listener("bench_midivelocity", as_method(heard_velocity));
    auto *notein = static_cast<t_object *>(newinstance(gensym("notein"), 0, nullptr));
    if (!notein) {
        state.SkipWithError("no notein object");
        return;
    }
    outlet_add(outlet_nth(notein, 0), pitches);
    outlet_add(outlet_nth(notein, 1), velocities);
    static Run run;
    g_run = &run;
    for (auto _ : state) {
        run.sent.assign(notes, 0);
        run.latency.assign(notes, 0);
        run.lateness.clear();
        run.lateness.reserve(notes / 5 + 1000);
        run.ticks.clear();
        run.ticks.reserve(notes / 5 + 1000);
        run.arrived.store(0);
        run.ticking.store(true);
        uintptr_t timer = platform_timer::start(kTickMs, lateness_tick, 0);
        uintptr_t poll = platform_timer::start(kTickMs, poll_tick, 0);
        std::thread driver([&] {
            auto next = std::chrono::steady_clock::now();
            for (size_t i = 0; i < notes; ++i) {
                next += kGap;
                std::this_thread::sleep_until(next);
                const unsigned char note[3] = {0x90, static_cast<unsigned char>(i & 0x7F),
                                               static_cast<unsigned char>(i >> 7 & 0x7F)};
                run.sent[i] = platform_clock::monotonic_ms();
                sysmidi_enqbigpacket(port, note, 0, 3, 1);
            }
        });
        driver.join();
        while (run.arrived.load() < notes)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        run.ticking.store(false);
        platform_timer::kill(timer);
        platform_timer::kill(poll);
    }
    outlet_rm(outlet_nth(notein, 0), pitches);
    outlet_rm(outlet_nth(notein, 1), velocities);
    object_free(notein);
    std::vector<double> waits; // each note's wait for the plain timer's next tick
    for (double sent : run.sent) {
        auto next = std::lower_bound(run.ticks.begin(), run.ticks.end(), sent);
        if (next != run.ticks.end()) waits.push_back(*next - sent);
    }
    const double p99 = percentile(run.latency, 0.99);
    const double timer99 = percentile(waits, 0.99);
    state.counters["p50_ms"] = percentile(run.latency, 0.5);
    state.counters["p99_ms"] = p99;
    state.counters["timer_p50_ms"] = percentile(waits, 0.5);
    state.counters["timer_p99_ms"] = timer99;
    state.counters["tick_late_p99_ms"] = percentile(run.lateness, 0.99);
    state.counters["p99_above_timer_ms"] = p99 - timer99;
}
BENCHMARK(BM_MidiLoopbackLatency)
    ->Arg(100000)
    ->Arg(2000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
