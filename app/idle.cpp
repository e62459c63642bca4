// idle pass and event timer: a periodic timer posts one event message at a time to the main
// thread's loop; each message runs one pass over the main queue, the system queue elements, the
// memory pools, the child schedulers and the main scheduler. While none of these has work the
// timer rests until the next due one, or until work arriving rings its bell.
#include "app/idle_internal.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <limits>

#include "app/idle.h"
#include "app/vekapp.h"
#include "app/vekapp_internal.h"
#include "app/vekobject_internal.h"
#include "graphics/framepump.h"
#include "patcher/jpatcher.h"
#include "runtime/host/msgstack.h"
#include "runtime/host/platform_timer.h"
#include "runtime/host/qelem.h"
#include "runtime/host/sched.h"
#include "runtime/host/sysmem.h"
#include "runtime/host/sysqelem.h"
#include "runtime/host/systimer.h"
#include "runtime/host/wakeup.h"
#include "vek_scheduler.h"
#include "vek_systimer.h"

namespace {

// A timed pause of the message debugger ends this long after it began.
constexpr double kTimedPauseMs = 2000.0;

// No event message is posted within this many ms of the end of the last pass (on the monotonic
// counter, which "set" does not move).
constexpr double kIdleGapMs = 1.0;
constexpr double kNever = std::numeric_limits<double>::infinity();

bool g_guard = false; // main thread only
std::atomic<t_atom_ulong> g_passes{0};
std::atomic<double> g_lastend{0.0};
std::atomic<t_atom_long> g_pending{0};
std::atomic<t_atom_long> g_generation{0};
std::atomic<uintptr_t> g_timer{0};
std::atomic<unsigned> g_period{0};
std::atomic<t_eventposter> g_poster{nullptr};
std::atomic<bool> g_timedpause{false}; // written by the main thread
std::atomic<double> g_pausedeadline{0.0};
t_debuggerhold g_held = msg_stack_inloop;
t_debuggerexit g_exitloop = msg_stack_exitdebugloop;

void eventtimer_callback(intptr_t user) {
    if (user != g_generation.load()) return;
    eventtimer_tick();
}

bool idle_overdrive() {
    return std::atomic_ref<char>(*app_overdrive()).load() != 0;
}

// The system queue's next service, moved from its clock (systimer_now) to the monotonic one by
// the clock's reference: reading the two clocks one after the other would move it earlier by
// whatever time passed between the readings (long, on a loaded machine).
double idle_sysqelemdue() {
    double due = sysqelem_nextdue();
    return due == kNever ? kNever : systimer_rawmsofnow(due);
}

// The timer thread's question: when the idle pass next has work, as monotonic ms. The debugger's
// hold is not asked: while it holds, due clocks keep the passes coming as they always did.
double idle_nextdue(double now) {
    if (qelem_countwaiting(1) > 0 || sysmem_pool_wantsreserve()) return now;
    double due = std::min(idle_sysqelemdue(), systimer_rawmsof(scheduler_auxnextdue()));
    if (!idle_overdrive()) due = std::min(due, systimer_rawmsof(sched_nextdue()));
    if (g_timedpause.load()) due = std::min(due, g_pausedeadline.load());
    return due;
}

// Resting past the period with overdrive off, no poll comes until then: the scheduler is told.
double eventtimer_rest(intptr_t user) {
    if (wakeup_alwaystick()) return -kNever;
    if (user != g_generation.load()) return kNever;
    double due = eventtimer_nextdue();
    if (due > systimer_rawms() + g_period.load() && !idle_overdrive()) sched_setresting(true);
    return due;
}

} // namespace

void main_idle() {
    if (g_guard) return;
    g_passes.fetch_add(1, std::memory_order_relaxed);
    jpatcher_idlepassed();
    g_guard = true;
    bool held = g_held(); // the message debugger holds execution
    if (!held) sched_dequeue();
    sysqelem_service();
    sysmem_pool_reserve();
    scheduler_runauxiliary();
    if (!held && !std::atomic_ref<char>(*app_overdrive()).load()) {
        double now = systimer_gettimertime();
        sched_poll(1, &now);
    }
    if (!held) {
        g_timedpause = false; // a pause that ended without its deadline
    } else if (g_timedpause.load() && systimer_rawms() > g_pausedeadline.load()) {
        g_timedpause = false;
        g_exitloop();
    }
    g_guard = false;
}

void idle_timedpause(double pausetime) {
    g_pausedeadline = pausetime + kTimedPauseMs;
    g_timedpause = true;
    wakeup_idle();
}

void idle_setdebuggerhooks(t_debuggerhold held, t_debuggerexit exitloop) {
    g_held = held ? held : msg_stack_inloop;
    g_exitloop = exitloop ? exitloop : msg_stack_exitdebugloop;
}

void telk_idle() {
    main_idle();
}

t_atom_ulong idle_passcount() {
    return g_passes.load(std::memory_order_relaxed);
}

void eventtimer_setposter(t_eventposter poster) {
    g_poster.store(poster);
    wakeup_idle();
}

void eventtimer_start() {
    eventtimer_stop();
    unsigned period = static_cast<unsigned>(vek_eventinterval());
    t_atom_long generation = g_generation.load();
    g_period.store(period);
    g_timer.store(platform_timer::start(period, eventtimer_callback, generation, eventtimer_rest,
                                        &wakeup_idlebell()));
}

void eventtimer_stop() {
    uintptr_t timer = g_timer.exchange(0);
    g_generation.fetch_add(1);
    g_period.store(0);
    if (timer) platform_timer::kill(timer);
    sched_setresting(false);
}

unsigned eventtimer_period() {
    return g_period.load();
}

void eventtimer_tick() {
    t_eventposter poster = g_poster.load();
    if (!poster || g_pending.load() > 0) return;
    if (systimer_rawms() - g_lastend.load() <= kIdleGapMs) return;
    g_pending.fetch_add(1);
    poster();
}

void eventtimer_handle() {
    main_idle();
    framepump_sweep(); // windows the pass opened are painted from their first frame
    g_lastend.store(systimer_rawms());
    g_pending.fetch_sub(1);
    wakeup_idle(); // the resting timer looks for the next due work
}

double eventtimer_nextdue() {
    if (!g_poster.load() || g_pending.load() > 0) return kNever;
    double now = systimer_rawms();
    return std::max(idle_nextdue(now), g_lastend.load() + kIdleGapMs);
}

double eventtimer_lastend() {
    return g_lastend.load();
}

t_atom_long eventtimer_pending() {
    return g_pending.load();
}

void app_eventintervalchanged() {
    if (g_timer.load()) eventtimer_start();
}
