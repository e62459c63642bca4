// scheduler core: the main scheduler's poll, the main queue's service and the stop key, the
// takeover record shared with the signal-processing library, and MIDI input dispatch.
#include "vek_scheduler.h"
#include "vek_setclock.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "runtime/host/servicehooks.h"
#include "runtime/core/class_internal.h"
#include "runtime/core/nativecall_internal.h"
#include "runtime/core/narrow_internal.h"
#include "runtime/core/post_internal.h"
#include "runtime/system/systhread_internal.h"
#include "runtime/host/overdrive.h"
#include "runtime/time/qelem_internal.h"
#include "runtime/time/sched_internal.h"
#include "runtime/time/sysqelem_internal.h"
#include "runtime/time/systimer_internal.h"
#include "runtime/host/midiport.h"
#include "vek_oldstyle.h"
#include "vek_atom.h"
#include "vek_inout.h"
#include "vek_post.h"
#include "vek_qelem.h"
#include "vek_symbol.h"
#include "vek_systhread.h"
#include "vek_systimer.h"

namespace {

// Polls the main scheduler and services the main queue. A poll takes the run lock, fires the
// every-tick clocks, then works through MIDI packets and due clocks in throttled turns, while the
// queue service tests the stop key and then runs waiting elements. Both take their limits and
// flags from the atomics in g_state. The takeover record carries a time of its own, and the
// functions around it hand the time over between that record and the system timer. sched_init
// fills in the record's overdrive pointer and binds the record and several functions to symbols.
constexpr t_atom_long SCHED_POLL_THROTTLE = 30;    // clocks per poll at start
constexpr t_atom_long SCHED_QUEUE_THROTTLE = 10;   // queue elements per service at start
constexpr double SCHED_SLOP = 25.0;                // ms
constexpr double SCHED_MIDI_STALE = 1000.0;        // ms: older packets run at the poll's time
constexpr double SCHED_TAKEOVER_DRIFT = 100.0;     // ms the timer may be apart from the record
constexpr double SCHED_TAKEOVER_RATE = 44.1;       // samples per ms
constexpr t_atom_long SCHED_IDLE_QUEUE_LIMIT = 10; // sched_idledequeue's "few elements wait"
constexpr const char *SCHED_STOP_TEXT = "Choose Resume to restart the scheduler.";

// The fields are atomics because polls, queue services and setters may run on different threads;
// no two of them change together as one step. stopped makes polls drop their clocks, whereas
// suspended stops no poll here: it turns off the stop key test and is what sched_issuspended
// reports.
struct SchedState {
    std::atomic<t_atom_long> pollthrottle{SCHED_POLL_THROTTLE};
    std::atomic<t_atom_long> queuethrottle{SCHED_QUEUE_THROTTLE};
    std::atomic<double> slop{SCHED_SLOP};
    std::atomic<t_atom_long> stopped{0};
    std::atomic<char> suspended{0};
    std::atomic<t_atom_long> queuedisabled{0};
    std::atomic<t_atom_long> inpoll{0};
    std::atomic<t_atom_long> inqueue{0};
    std::atomic<char> takenover{0};
    std::atomic<char> resting{0}; // the timer that polls rests: no poll until a clock is due
};

SchedState g_state;
t_atom_long g_sharedlong = 0;    // the takeover record's shared long
// The symbol's s_thing holds the address of this variable, not an outlet, so a store through it
// changes what sched_reportsuspend reads. While it is null no report is sent.
void *g_suspendoutlet = nullptr; // the "##suspend##" slot: an outlet a plug-in stores

t_sched_takeover g_takeover = {sched_takeoverpoll,
                               sched_set_takeover,
                               0,
                               SCHED_TAKEOVER_RATE,
                               1 / SCHED_TAKEOVER_RATE,
                               SCHED_TAKEOVER_RATE,
                               1 / SCHED_TAKEOVER_RATE,
                               &g_sharedlong,
                               0,
                               nullptr};

// app_overdrive hands out a plain char that others reach by pointer, hence the atomic_ref for the
// read.
bool sched_overdrive() {
    return std::atomic_ref<char>(*app_overdrive()).load() != 0;
}

// Empties the main clock list (the stop key and every poll while stopped).
void sched_dropmain() {
    t_scheduler *m = scheduler_main();
    if (!m) return;
    critical_enter(m->s_lock);
    clock_droplist(&m->s_clocks);
    critical_exit(m->s_lock);
}

// One MIDI turn of a poll: true when a packet was taken and dispatched at (about) time t.
bool sched_miditurn(t_scheduler *m, double t) {
    t_midiport *port = nullptr;
    unsigned char *bytes = nullptr;
    double when = 0;
    t_atom_long count = 0;
    if (midi_hooks().sysmidi_pollinput(&port, &bytes, &when, &count) != 0) return false;
    // With t at 5000, a packet stamped 3900 is 1100 ms old and is moved to 5000, while one stamped
    // 4200 keeps its time. A stamp later than t gives a negative age and is kept too.
    if (t - when > SCHED_MIDI_STALE) when = t;
    sched_midipacket_scheduler(port, bytes, when, count, m);
    // The dispatch set the logical time to the packet's own time; this puts the turn's time back.
    m->s_time = t;
    return true;
}

// The clock of a poll turn, unlinked under the list lock; sets the logical time it runs at.
t_clock *sched_takedue(t_scheduler *m, double t) {
    critical_enter(m->s_lock);
    t_clock *c = m->s_clocks;
    // Looking at the head is enough, because clock_link keeps the list in order of due time.
    if (c && t >= c->c_due) {
        clock_remove(c);
        // A clock that is less than the slop late runs at its nominal time, so delays counted from
        // inside it do not pick up the poll's lateness. With a slop of 25 and t at 1010, a clock
        // due at 1000 runs at its nominal time, and one due at 980 is 30 ms late and runs at 1010.
        m->s_time = t - c->c_due < g_state.slop.load() ? c->c_nominal : t;
    } else {
        c = nullptr;
    }
    critical_exit(m->s_lock);
    return c;
}

// Steps 6 and 7 of a poll: every-tick clocks, then due clocks and MIDI packets, throttled.
void sched_pollturns(t_scheduler *m, bool midi) {
    clock_fireall(m->s_everytick);
    // Read after the every-tick clocks have fired, so a time that one of them sets with
    // scheduler_settime holds for the turns below.
    const double t = m->s_time;
    // One turn takes at most one packet and one clock, so a throttle of 30 allows up to 30 of
    // each; what is left waits for the next poll. A throttle of 0 or less allows no turn.
    for (t_atom_long n = g_state.pollthrottle.load(); n > 0; --n) {
        // The clock of the turn before may have left its nominal time here, so each turn starts
        // again from the poll's time.
        m->s_time = t;
        bool work = midi && sched_miditurn(m, t);
        t_clock *c = sched_takedue(m, t);
        if (c) clock_fire(c);
        if (!c && !work) break;
    }
    m->s_time = t;
}

// The stop key, tested once per queue service.
void sched_stopkey() {
    if (g_state.suspended.load() || schedulerkey_hooks().app_disableschedstop() ||
        !schedulerkey_hooks().ctrlperiodkeydown())
        return;
    advise_hooks().ouchstring(SCHED_STOP_TEXT);
    // The flag goes up before the list is emptied, so a poll that starts in between drops the
    // clocks instead of firing them.
    g_state.stopped.store(1);
    sched_dropmain();
}

// The deferred report; the outlet is the call's owner, so freeing it drops the call.
void sched_sendsuspend(t_outlet *outlet, t_symbol *, short argc, t_atom *argv) {
    if (argc > 0) outlet_int(outlet, atom_getlong(argv));
}

// Takes 1 for a resume and 0 for a suspend, and sends that same value to the outlet; the suspended
// flag holds the opposite. The flag changes at once, the outlet hears of it through a deferred
// call.
void sched_reportsuspend(t_atom_long resumed) {
    if (runtime_debugging()) post(resumed ? "sched_resume" : "sched_suspend");
    g_state.suspended.store(resumed ? 0 : 1);
    auto *outlet = static_cast<t_outlet *>(g_suspendoutlet);
    if (!outlet) return;
    t_atom value;
    atom_setlong(&value, resumed);
    defer_low(outlet, as_method(sched_sendsuspend), nullptr, 1, &value);
}

} // namespace

// Returns the address, not the value, so the takeover record and the readers here share one
// setting.
char *app_overdrive() {
    static char overdrive = 0;
    return &overdrive;
}

void sched_init() {
    // The static initialiser makes the steps run once, and a second thread that calls meanwhile
    // waits until they are done.
    static const bool done = [] {
        scheduler_main();
        clock_initclass();
        g_takeover.t_overdrive = app_overdrive();
        gensym("##suspend##")->s_thing = reinterpret_cast<t_object *>(&g_suspendoutlet);
        // The number 1 stored in a pointer field, not an object; it must not be dereferenced.
        gensym("##_initialenable_##")->s_thing = reinterpret_cast<t_object *>(1);
        gensym("sched_start")->s_thing = method_asthing(as_method(sched_start));
        gensym("__takeover")->s_thing = reinterpret_cast<t_object *>(&g_takeover);
        sysqelem_initclass();
        setclock_initclass();
        gensym("sched_midipacket_scheduler")->s_thing =
            method_asthing(as_method(sched_midipacket_scheduler));
        gensym("sched_disablequeue")->s_thing = method_asthing(as_method(sched_disablequeue));
        return true;
    }();
    (void)done;
}

void sched_shutdown() {
    // The timer is stopped ahead of the MIDI layer, because polls read their input from that
    // layer.
    systimer_stop();
    if (midi_hooks().midilayer_exists()) midi_hooks().midilayer_shutdown();
}

void sched_poll(t_atom_long nomark, double *now) {
    t_scheduler *m = scheduler_main();
    if (!m || !now) return;
    if (g_state.stopped.load()) {
        sched_dropmain();
        return;
    }
    if (nomark == 0) sched_markthread();
    // A nonzero result means that another thread holds the region. This poll is then given up
    // instead of waiting, and the clocks stay listed for the next one.
    if (critical_tryenter(m->s_runlock)) return;
    g_state.resting.store(0);
    m->s_time = *now;
    evnum_incr();
    g_state.inpoll.store(1);
    // Whether MIDI waits is asked once per poll. If nothing waits at this point, packets that
    // arrive during the turns are left for the next poll.
    sched_pollturns(m, midi_hooks().midilayer_exists() && midi_hooks().midilayer_inputwaiting());
    g_state.inpoll.store(0);
    critical_exit(m->s_runlock);
}

void sched_dequeue() {
    // Disabling the queue skips the stop key test as well, since that test is part of the service.
    if (g_state.queuedisabled.load()) return;
    sched_stopkey();
    g_state.inqueue.store(1);
    evnum_incr();
    // The service fixes its count at the start, as the smaller of the throttle and the number
    // waiting. With a throttle of 10 and 14 waiting, 10 run and 4 stay; an element that sets
    // itself again while it runs goes to the tail and does not lengthen the pass.
    qelem_service(g_state.queuethrottle.load());
    g_state.inqueue.store(0);
}

t_atom_long sched_idledequeue(void) {
    g_state.inqueue.store(1);
    evnum_incr();
    // This counts the elements and runs none. The count stops at the throttle: at the starting
    // value of 10, twelve waiting elements count as 10 and give 0, nine give 1.
    return qelem_countwaiting(g_state.queuethrottle.load()) < SCHED_IDLE_QUEUE_LIMIT ? 1 : 0;
}

void sched_setpollthrottle(t_atom_long n, t_atom_long *old) {
    if (old) *old = g_state.pollthrottle.load();
    // Passing -1 reads the setting without changing it. Other values are stored unchecked.
    if (n != -1) g_state.pollthrottle.store(n);
}

void sched_setqueuethrottle(t_atom_long n, t_atom_long *old) {
    if (old) *old = g_state.queuethrottle.load();
    if (n == -1) return;
    // The value must fit a short: 40000 is reported and the old throttle stays in force.
    if (std::optional<short> throttle = narrow_checked<short>(n))
        g_state.queuethrottle.store(*throttle);
    else
        error("sched_setqueuethrottle: %ld is out of range", static_cast<long>(n));
}

void sched_suspend(void) {
    sched_reportsuspend(0);
}

void sched_resume(void) {
    sched_reportsuspend(1);
}

t_atom_long sched_disablequeue(t_atom_long on) {
    // Returns the previous setting in the same atomic step, so a caller can put it back later.
    return g_state.queuedisabled.exchange(on);
}

t_atom_long sched_isinpoll(void) {
    // The inpoll flag is one for the whole process, so it answers for the caller only while
    // neither overdrive nor a separately run scheduler is in play. Otherwise the calling thread's
    // own mark decides.
    if (!sched_overdrive() && !sched_isthreaded()) return g_state.inpoll.load();
    return isr();
}

short sched_isinqueue(void) {
    // The flag is shared by all threads, so the thread test keeps others from getting 1 while the
    // main thread is in its service.
    return g_state.inqueue.load() && systhread_ismainthread() ? 1 : 0;
}

t_atom_long isr(void) {
    return systhread_gettimermark() ? 1 : 0;
}

void sched_markthread() {
    // The mark is the thread's stack limit. A mark already present is kept, so repeated polls on
    // one thread set it once.
    if (!systhread_ismainthread() && !systhread_gettimermark())
        systhread_settimermark(systhread_getstacklimit());
}

void sched_set_takeover(t_atom_long on) {
    // Taking over stops the timer before its time is copied to the record; giving back sets the
    // timer before it is started. Either way time goes on from where the other side left it. A
    // call that asks for the state already in force does nothing.
    if (on && !g_state.takenover.load()) {
        if (sched_overdrive()) systimer_stop();
        sched_settime(systimer_now());
        g_state.takenover.store(1);
    } else if (!on && g_state.takenover.load()) {
        if (sched_overdrive()) {
            systimer_settime(sched_gettime());
            if (!systimer_isrunning()) systimer_start();
        }
        g_state.takenover.store(0);
    }
}

void sched_takeoverpoll(void) {
    if (!sched_overdrive()) return;
    double t = sched_gettime();
    // With the record at 2000 and the timer at 1850 they are 150 ms apart, so the timer is set to
    // 2000; at 1950 it is left alone. The poll runs at the record's time in both cases.
    if (std::fabs(systimer_now() - t) > SCHED_TAKEOVER_DRIFT) systimer_settime(t);
    sched_poll(0, &t);
}

void sched_overdrivechanged(t_atom_long newvalue, t_atom_long oldvalue) {
    // The negations compare on with off, so a change from 1 to 2 counts as none. Without a
    // takeover there is no time to hand over.
    if (!g_state.takenover.load() || !newvalue == !oldvalue) return;
    if (!newvalue) {
        systimer_settime(sched_gettime());
        if (!systimer_isrunning()) systimer_start();
    } else {
        systimer_stop();
        sched_settime(systimer_now());
    }
}

// The list is copied under its lock and posted after it.
void sched_dumpclocks(void) {
    t_scheduler *m = scheduler_main();
    if (!m) return;
    struct Line {
        double due, nominal;
        t_atom_long reserved;
    };
    std::vector<Line> lines;
    critical_enter(m->s_lock);
    for (t_clock *c = m->s_clocks; c; c = c->c_next)
        lines.push_back({c->c_due, c->c_nominal, c->c_reserved});
    critical_exit(m->s_lock);
    post("time %.4f", m->s_time);
    long number = 0;
    for (const Line &l : lines)
        post("%3ld: t %8.2f %8.2f %5ld", ++number, l.due, l.nominal, (long)l.reserved);
}

void sched_midipacket_scheduler(void *port, unsigned char *bytes, double time, t_atom_long count,
                                t_scheduler *s) {
    if (!s) s = scheduler_main();
    auto *p = static_cast<t_midiport *>(port);
    if (!p || !s) return;
    // The parse state belongs to the port and outlasts the packet, so status, channel and an open
    // sysex carry over to packets that begin with a data byte.
    t_midiparse &parse = p->m_parse;
    parse.p_bytes = bytes;
    parse.p_count = count;
    evnum_incr();
    s->s_time = time;
    if (!bytes || count <= 0) return;
    // Bytes from 0xF8 up are MIDI real-time messages, which may arrive in the middle of others.
    // Leaving here keeps the port's status and sysex state as they were.
    if (bytes[0] >= 0xF8) {
        midi_hooks().midiin_broadcastbytes(1, s, p, bytes, 1);
        return;
    }
    midi_hooks().midiin_broadcastbytes(2, s, p, bytes, count);
    if (bytes[0] & 0x80) {
        // For 0x93 the status becomes 1 and the channel is the port's offset plus 3. The status
        // byte is then stepped over so that the parse starts at the data, except for 0xF0 and
        // 0xF7, whose packets stay whole.
        parse.p_status = (bytes[0] >> 4) & 7;
        parse.p_channel = p->m_channeloffset + (bytes[0] & 0xF);
        if (bytes[0] == 0xF0 || bytes[0] == 0xF7) {
            parse.p_sysex = 1;
        } else {
            ++parse.p_bytes;
            --parse.p_count;
        }
    }
    midi_hooks().midiin_broadcastevent(bytes, p, s, &parse);
    if (!parse.p_sysex) return;
    midi_hooks().midiin_broadcastbytes(3, s, p, bytes, count);
    // The end byte clears the flag after the broadcast, so the packet that closes a sysex still
    // goes out as part of it. Without an end byte the flag stays set for the next packet.
    for (t_atom_long i = 0; i < count; ++i)
        if (bytes[i] == 0xF7) parse.p_sysex = 0;
}

t_atom_long sched_getpollthrottle() {
    return g_state.pollthrottle.load();
}

t_atom_long sched_getqueuethrottle() {
    return g_state.queuethrottle.load();
}

double sched_getslop() {
    return g_state.slop.load();
}

void sched_setslop(double ms) {
    g_state.slop.store(ms);
}

bool sched_isstopped() {
    return g_state.stopped.load() != 0;
}

void sched_clearstop() {
    g_state.stopped.store(0);
}

bool sched_issuspended() {
    return g_state.suspended.load() != 0;
}

double sched_gettime() {
    // The record's time is a plain double shared with another library, so it is read and written
    // through atomic_ref.
    return std::atomic_ref<double>(g_takeover.t_time).load();
}

void sched_settime(double t) {
    std::atomic_ref<double>(g_takeover.t_time).store(t);
}

// Negative infinity asks for a poll at once, because MIDI input or an every-tick clock is waiting;
// positive infinity means that nothing is due. Otherwise the head of the list gives the earliest
// due time.
double sched_nextdue() {
    constexpr double never = std::numeric_limits<double>::infinity();
    t_scheduler *m = scheduler_main();
    if (!m) return never;
    if (midi_hooks().midilayer_exists() && midi_hooks().midilayer_inputwaiting()) return -never;
    critical_enter(m->s_lock);
    double due = m->s_everytick ? -never : m->s_clocks ? m->s_clocks->c_due : never;
    critical_exit(m->s_lock);
    return due;
}

void sched_setresting(bool resting) {
    g_state.resting.store(resting ? 1 : 0);
}

double sched_resttime(double logical) {
    // During a poll the logical time is returned, so a running clock function sees the time that
    // its clock was given.
    if (!g_state.resting.load() || g_state.inpoll.load() || !systimer_isrunning()) return logical;
    return std::max(logical, systimer_gettimertime());
}

t_sched_takeover *sched_takeoverrecord() {
    return &g_takeover;
}
