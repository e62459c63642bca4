// scheduler timer: the millisecond clock of the scheduler and the periodic tick that advances
// its time (and, with overdrive on, polls the main scheduler on the timer's thread). The time is
// read from the clock while the timer runs, so the tick rests whenever it has no poll to make.
#include "runtime/core/debugcheck_internal.h"
#include "vek_systimer.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <mutex>

#include "runtime/platform/clock_source_internal.h"
#include "runtime/platform/timer_internal.h"
#include "runtime/host/overdrive.h"
#include "runtime/time/sched_internal.h"
#include "runtime/time/systimer_internal.h"
#include "runtime/time/wakeup_internal.h"
#include "vek_post.h"
#include "vek_scheduler.h"

namespace {

constexpr double kSystimerDefaultInterval = 1.0; // ms, when none was asked for
constexpr double kSystimerMinPeriod = 1.0;       // ms; shorter periods cannot be made
constexpr double kNever = std::numeric_limits<double>::infinity();

struct TimerState {
    std::mutex lock; // start, stop and interval changes; never held while the tick polls
    std::atomic<t_atom_long> running{0};
    uintptr_t timer_id = 0;
    std::atomic<t_atom_long> generation{0};
    std::atomic<double> offset{0};
    double interval_in_use = 0;
    std::atomic<double> requested{0};
    std::atomic<double> timer_time{0};
};

// Never destroyed: a tick may still run while the process exits.
TimerState &systimer_state() {
    static TimerState *state = new TimerState;
    return *state;
}

// Raw milliseconds at the clock's first use, or as moved by systimer_settime.
std::atomic<double> &systimer_reference() {
    static std::atomic<double> reference{systimer_rawms()};
    return reference;
}

// Whole milliseconds of a period, at least 1 (a period of 0 would make no event).
unsigned systimer_period(double interval) {
    if (!(interval >= kSystimerMinPeriod)) return 1;
    return static_cast<unsigned>(std::min(interval, double(platform_timer::kPeriodMaxMs)));
}

void systimer_callback(intptr_t user) {
    systimer_tick(static_cast<t_atom_long>(user));
}

bool systimer_overdrive() {
    return std::atomic_ref<char>(*app_overdrive()).load() != 0;
}

// When the tick is next needed (monotonic ms): at once while a changed interval waits for it,
// at the main scheduler's next due clock with overdrive on, else never (the time is read from
// the clock). A rest past the next period means no poll comes: the scheduler is told.
double systimer_rest(intptr_t user) {
    if (wakeup_alwaystick()) return -kNever;
    TimerState &st = systimer_state();
    unsigned period = 0;
    {
        std::lock_guard<std::mutex> guard(st.lock);
        if (user != st.generation.load()) return kNever;
        if (st.requested.load() != st.interval_in_use) return -kNever;
        period = systimer_period(st.interval_in_use);
    }
    if (!systimer_overdrive()) return kNever;
    double due = systimer_rawmsof(sched_nextdue());
    if (due > systimer_rawms() + period) sched_setresting(true);
    return due;
}

// With the state's lock held: restarts the event when the requested interval changed.
void systimer_applyinterval(TimerState &st) {
    double requested = st.requested.load();
    if (requested == st.interval_in_use) return;
    if (st.timer_id != 0) platform_timer::kill(st.timer_id);
    st.interval_in_use = requested;
    st.timer_id = platform_timer::start(systimer_period(requested), systimer_callback,
                                        static_cast<intptr_t>(st.generation.load()), systimer_rest,
                                        &wakeup_schedbell());
}

} // namespace

double systimer_rawms(void) {
    return platform_clock::monotonic_ms();
}

double systimer_now(void) {
    return systimer_rawms() - systimer_reference().load();
}

double systimer_rawmsofnow(double t) {
    return t + systimer_reference().load();
}

double systimer_gettime(void) {
    return systimer_now();
}

void systimer_settime(double t) {
    systimer_state().timer_time.store(t);
    systimer_reference().store(systimer_rawms() - t);
}

void systimer_start(void) {
    VEK_ASSERT_MAIN_THREAD();
    TimerState &st = systimer_state();
    std::lock_guard<std::mutex> guard(st.lock);
    if (st.running.load()) return;
    double zero = 0;
    st.requested.compare_exchange_strong(zero, kSystimerDefaultInterval);
    st.offset.store(st.timer_time.load() - systimer_now()); // the time goes on without a jump
    st.running.store(1);
    systimer_applyinterval(st);
}

void systimer_setinterval(void) {
    VEK_ASSERT_MAIN_THREAD();
    TimerState &st = systimer_state();
    std::lock_guard<std::mutex> guard(st.lock);
    if (st.running.load()) systimer_applyinterval(st);
}

void systimer_stop(void) {
    VEK_ASSERT_MAIN_THREAD();
    TimerState &st = systimer_state();
    std::lock_guard<std::mutex> guard(st.lock);
    if (!st.running.load()) return;
    st.timer_time.store(systimer_now() + st.offset.load()); // where the next start goes on from
    if (st.timer_id != 0) platform_timer::kill(st.timer_id);
    st.generation.fetch_add(1);
    st.timer_id = 0;
    st.interval_in_use = 0;
    st.running.store(0);
}

void sched_start(void) {
    systimer_start();
}

t_atom_long isr_set(void) {
    post("isr_set: not supported!");
    return 0;
}

t_atom_long inisr_set(void) {
    post("inisr_set: not supported!");
    return 0;
}

void systimer_tick(t_atom_long generation) {
    TimerState &st = systimer_state();
    if (generation != st.generation.load()) return;
    double now = systimer_now() + st.offset.load();
    st.timer_time.store(now);
    if (systimer_overdrive()) sched_poll(0, &now);
    std::lock_guard<std::mutex> guard(st.lock);
    if (generation == st.generation.load()) systimer_applyinterval(st);
}

void systimer_setrequestedinterval(double ms) {
    systimer_state().requested.store(ms);
    wakeup_schedbell().ring(); // a resting tick applies it
}

double systimer_getrequestedinterval() {
    return systimer_state().requested.load();
}

double systimer_getintervalinuse() {
    std::lock_guard<std::mutex> guard(systimer_state().lock);
    return systimer_state().interval_in_use;
}

unsigned systimer_getperiod() {
    TimerState &st = systimer_state();
    std::lock_guard<std::mutex> guard(st.lock);
    return st.running.load() ? systimer_period(st.interval_in_use) : 0;
}

double systimer_gettimertime() {
    TimerState &st = systimer_state();
    if (!st.running.load()) return st.timer_time.load();
    return systimer_now() + st.offset.load();
}

double systimer_rawmsof(double t) {
    TimerState &st = systimer_state();
    if (!st.running.load()) return t <= st.timer_time.load() ? -kNever : kNever;
    return t - st.offset.load() + systimer_reference().load();
}

t_atom_long systimer_isrunning() {
    return systimer_state().running.load();
}

t_atom_long systimer_getgeneration() {
    return systimer_state().generation.load();
}
