// scheduler core tests: the poll throttle, the slop rule, a busy run lock, the stop key, the
// queue service's flags, the bound symbols and takeover record, dumps and MIDI dispatch.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "runtime/host/servicehooks.h"
#include "runtime/core/post_internal.h"
#include "runtime/time/systimer_internal.h"
#include "app/vekapp.h"
#include "objects/midi.h"
#include "tests/doubles/app_shell.h"
#include "app/vekapp_internal.h"
#include "tests/support/key_state.h"
#include "tests/runtime/sched_test_support.h"
#include "tests/support/console_capture.h"
#include "vek_class.h"
#include "vek_inout.h"
#include "vek_qelem.h"
#include "vek_symbol.h"
#include "vek_systhread.h"
#include "vek_systimer.h"

namespace {

using namespace schedtest;

using SchedTest = SchedFixture;

// One listener call the scheduler made: kind 1 to 3 for bytes, 0 for an event.
struct MidiListenerCall {
    t_atom_long kind;
    // A copy, because the listener gets only a pointer to bytes it does not own.
    std::vector<unsigned char> bytes;
    // This field and the two after it are filled for events only and stay 0 for byte calls.
    t_atom_long status;
    t_atom_long channel;
    char sysex;
};

// In the order of the calls, which the MIDI test checks; cleared whenever a recorder is set up.
std::vector<MidiListenerCall> g_midicalls;

void record_bytes(t_atom_long kind, struct scheduler *, t_midiport *, unsigned char *bytes,
                  t_atom_long count) {
    g_midicalls.push_back({kind, std::vector<unsigned char>(bytes, bytes + count), 0, 0, 0});
}

// Takes everything from the parse record, not from the raw packet, so the test sees what the
// parser made of it.
void record_event(unsigned char *, t_midiport *, struct scheduler *, t_midiparse *parse) {
    std::vector<unsigned char> copy(parse->p_bytes, parse->p_bytes + parse->p_count);
    g_midicalls.push_back({0, std::move(copy), parse->p_status, parse->p_channel, parse->p_sysex});
}

// Puts recorders in place of the MIDI listeners the scheduler calls, while it lives.
struct MidiListenerRecord {
    // Copied before the constructor body runs, so it holds the hooks as they were before the
    // recorders went in.
    MidiHooks saved = midi_hooks();
    MidiListenerRecord() {
        g_midicalls.clear();
        midi_hooks().midiin_broadcastbytes = record_bytes;
        midi_hooks().midiin_broadcastevent = record_event;
    }
    // Puts back just the two hooks that were replaced; a change to any other hook made in the
    // meantime stays.
    ~MidiListenerRecord() {
        midi_hooks().midiin_broadcastbytes = saved.midiin_broadcastbytes;
        midi_hooks().midiin_broadcastevent = saved.midiin_broadcastevent;
    }
};

TEST_F(SchedTest, FortyDueClocksFireThirtyInTheFirstPollAndTenInTheNext) {
    Log log;
    // Made at full size at once: each clock keeps a pointer to its tag, and a growing vector would
    // move them.
    std::vector<Tag> tags(40, Tag{&log, "x"});
    std::vector<t_clock *> clocks;
    for (Tag &t : tags) {
        clocks.push_back(tag_clock(&t));
        clock_fset(clocks.back(), START);
    }
    poll_at(START);
    // 30 is the default poll throttle. The remaining ten clocks are late but not lost, and fire in
    // the next poll.
    EXPECT_EQ(log.names.size(), 30u);
    poll_at(START + 1);
    EXPECT_EQ(log.names.size(), 40u);
    for (t_clock *x : clocks)
        object_free(x);
}

TEST_F(SchedTest, ALateClockSeesItsNominalTimeOnlyWithinTheSlop) {
    struct Case {
        double late;
        double seen; // relative to START
    };
    // The slop is 25 and the limit itself is outside: a clock 24.9 late sees its nominal time, one
    // exactly 25 late sees the real time.
    const Case cases[] = {{0, 0}, {20, 0}, {24.9, 0}, {25, 25}, {30, 30}};
    for (const Case &k : cases) {
        // The previous round moved the time past START, so the scheduler has to be set back first.
        reset();
        Log log;
        Tag t{&log, "x"};
        t_clock *x = tag_clock(&t);
        clock_fset(x, START);
        poll_at(START + k.late);
        ASSERT_EQ(log.times.size(), 1u) << k.late;
        EXPECT_DOUBLE_EQ(log.times[0], START + k.seen) << k.late;
        // The nominal time holds only while the clock's method runs; after the poll the scheduler
        // has the real time.
        EXPECT_DOUBLE_EQ(scheduler_main()->s_time, START + k.late) << k.late;
        object_free(x);
    }
}

TEST_F(SchedTest, ThrottleCanBeReadWithoutChangeAndZeroFiresNothing) {
    t_atom_long old = 0;
    // -1 asks for the current value and changes nothing.
    sched_setpollthrottle(-1, &old);
    EXPECT_EQ(old, 30);
    EXPECT_EQ(sched_getpollthrottle(), 30);
    sched_setpollthrottle(0, &old);
    Log log;
    Tag t{&log, "x"};
    t_clock *x = tag_clock(&t);
    clock_fset(x, START);
    poll_at(START);
    EXPECT_TRUE(log.names.empty());
    sched_setqueuethrottle(-1, &old);
    EXPECT_EQ(old, 10);
    object_free(x);
}

// The queue throttle is used as a 16-bit count: a value it cannot hold is refused, not wrapped.
TEST_F(SchedTest, QueueThrottleRefusesValuesOutOfRange) {
    const t_atom_long before = sched_getqueuethrottle();
    t_atom_long old = 0;
    // Cut to 16 bits, 70000 would become 4464 and -40000 would become 25536, both plausible
    // looking throttles.
    for (t_atom_long n : {t_atom_long{70000}, t_atom_long{-40000}}) {
        ConsoleCapture capture;
        sched_setqueuethrottle(n, &old);
        // The old value is delivered even when the new one is refused.
        EXPECT_EQ(old, before) << n;
        EXPECT_EQ(sched_getqueuethrottle(), before) << n;
        EXPECT_TRUE(
            capture.posted("sched_setqueuethrottle: " + std::to_string(n) + " is out of range"))
            << n;
    }
}

TEST_F(SchedTest, APollReturnsAtOnceWhileAnotherThreadHoldsTheRunLock) {
    Log log;
    Tag t{&log, "x"};
    t_clock *x = tag_clock(&t);
    clock_fset(x, START);
    std::promise<void> entered, release;
    std::thread holder([&] {
        critical_enter(nullptr); // the global region is the main scheduler's run lock
        entered.set_value();
        release.get_future().wait();
        critical_exit(nullptr);
    });
    // Waits until the lock is really held; otherwise the poll might get in first and fire the
    // clock.
    entered.get_future().wait();
    // Has to return without waiting: the lock is released only after this call, so a poll that
    // blocked here would hang the test.
    poll_at(START);
    EXPECT_TRUE(log.names.empty());
    release.set_value();
    holder.join();
    // The skipped poll left the clock in place, and it fires now that the lock is free.
    poll_at(START);
    EXPECT_EQ(log.names.size(), 1u);
    object_free(x);
}

TEST_F(SchedTest, StopKeyPostsOnceAServiceAndDropsClocksUntilResume) {
    Log log;
    Tag t{&log, "x"};
    t_clock *x = tag_clock(&t);
    clock_fset(x, START);
    t_atom_long ouches = app_record().ouchcount;
    app_setctrlperiodkey(true);
    // Each queue service posts the message once while the key is down, so two of them add 2 to the
    // count.
    sched_dequeue();
    sched_dequeue();
    EXPECT_EQ(app_record().ouchcount, ouches + 2);
    EXPECT_EQ(app_record().lastouch, "Choose Resume to restart the scheduler.");
    EXPECT_TRUE(sched_isstopped());
    // A null list pointer means that the clock is no longer scheduled.
    EXPECT_EQ(x->c_list, nullptr);
    app_setctrlperiodkey(false);

    // Setting a clock while the scheduler is stopped has no lasting effect: it does not fire and
    // ends up in no list.
    clock_fset(x, START);
    poll_at(START);
    EXPECT_TRUE(log.names.empty());
    EXPECT_EQ(x->c_list, nullptr);

    sched_clearstop();
    // Dropped clocks do not come back on resume; they have to be set again.
    clock_fset(x, START);
    poll_at(START);
    EXPECT_EQ(log.names.size(), 1u);
    object_free(x);
}

TEST_F(SchedTest, StopKeyIsDisarmedWhileSuspendedDisabledOrTheQueueIsOff) {
    struct Case {
        const char *name;
        void (*arm)();
        void (*disarm)();
    };
    const Case cases[] = {
        {"suspended", [] { sched_suspend(); }, [] { sched_resume(); }},
        {"disableschedstop", [] { *app_option("disableschedstop") = 1; },
         [] { *app_option("disableschedstop") = 0; }},
        {"queue disabled", [] { sched_disablequeue(1); }, [] { sched_disablequeue(0); }},
    };
    for (const Case &k : cases) {
        // Read anew for each case, so that only posts made under this condition count.
        t_atom_long ouches = app_record().ouchcount;
        k.arm();
        app_setctrlperiodkey(true);
        sched_dequeue();
        // The key is released before the condition is lifted, so no service can see the key down
        // while the stop key is armed again.
        app_setctrlperiodkey(false);
        k.disarm();
        EXPECT_EQ(app_record().ouchcount, ouches) << k.name;
        EXPECT_FALSE(sched_isstopped()) << k.name;
    }
}

std::atomic<int> g_queueruns{0};
std::atomic<short> g_inqueue{0};

void queue_probe(void *, t_symbol *, short, t_atom *) {
    ++g_queueruns;
    // Sampled from inside the queue service, since the answer is 0 again once the service has
    // returned.
    g_inqueue = sched_isinqueue();
}

TEST_F(SchedTest, QueueServiceRunsElementsUnlessDisabledAndReportsItself) {
    g_queueruns = 0;
    // Returns the previous setting: 0 here, and 1 when the queue is enabled again below.
    EXPECT_EQ(sched_disablequeue(1), 0);
    defer_low(nullptr, as_method(queue_probe), nullptr, 0, nullptr);
    // The element is not thrown away while the queue is off; the service after enabling runs it.
    sched_dequeue();
    EXPECT_EQ(g_queueruns.load(), 0);
    EXPECT_EQ(sched_disablequeue(0), 1);
    sched_dequeue();
    EXPECT_EQ(g_queueruns.load(), 1);
    EXPECT_EQ(g_inqueue.load(), 1);
    EXPECT_EQ(sched_isinqueue(), 0);
}

TEST_F(SchedTest, IdleDequeueSaysWhetherFewerThanTenElementsWait) {
    std::vector<t_qelem *> waiting;
    EXPECT_EQ(sched_idledequeue(), 1);
    // Ten is the limit itself: with ten elements waiting the answer changes from 1 to 0.
    for (int i = 0; i < 10; ++i) {
        waiting.push_back(qelem_new(nullptr, as_method(queue_probe)));
        qelem_set(waiting.back());
    }
    EXPECT_EQ(sched_idledequeue(), 0);
    // Freed while still waiting; the service that follows then clears what is left in the queue.
    for (t_qelem *q : waiting)
        qelem_free(q);
    sched_dequeue();
}

struct ThreadSeen {
    // -1 is neither of the answers expected below, so a probe that never ran cannot pass for a
    // result.
    std::atomic<t_atom_long> isr{-1};
    std::atomic<short> main{-1};
};

void thread_probe(ThreadSeen *seen) {
    seen->isr = isr();
    seen->main = systhread_ismainthread();
}

TEST_F(SchedTest, APollOffTheMainThreadMarksItAsASchedulerThread) {
    ThreadSeen seen;
    t_clock *x = clock_new_withscheduler(&seen, as_method(thread_probe), nullptr);
    clock_fset(x, START);
    // The clock's method runs on this thread. join makes sure that it has finished before the
    // results are read and the clock is freed.
    std::thread([] {
        double t = START;
        sched_poll(0, &t);
    }).join();
    EXPECT_EQ(seen.isr.load(), 1);
    EXPECT_EQ(seen.main.load(), 0);
    // The mark belongs to the polling thread; the main thread is not affected.
    EXPECT_EQ(isr(), 0);
    object_free(x);
}

TEST_F(SchedTest, StartUpBindsTheCoresSymbolsAndTheTakeoverRecord) {
    // The symbol carries the number 1 in its object pointer, so it may be compared but not
    // dereferenced.
    EXPECT_EQ(gensym("##_initialenable_##")->s_thing, reinterpret_cast<t_object *>(1));
    EXPECT_NE(gensym("##suspend##")->s_thing, nullptr);
    // Here the pointer is the address of a function, which has to be cast back to its type before
    // use.
    EXPECT_EQ(gensym("sched_disablequeue")->s_thing,
              reinterpret_cast<t_object *>(sched_disablequeue));
    EXPECT_EQ(gensym("sched_midipacket_scheduler")->s_thing,
              reinterpret_cast<t_object *>(sched_midipacket_scheduler));
    EXPECT_NE(gensym("sched_start")->s_thing, nullptr);
    // The symbol gives access to the same record that sched_takeoverrecord returns, not to a copy.
    auto *rec = reinterpret_cast<t_sched_takeover *>(gensym("__takeover")->s_thing);
    ASSERT_EQ(rec, sched_takeoverrecord());
    EXPECT_EQ(rec->t_poll, sched_takeoverpoll);
    EXPECT_DOUBLE_EQ(rec->t_rate1, 44.1);
    // The period is the reciprocal of the rate. Exact comparison works because both sides do the
    // same division.
    EXPECT_EQ(rec->t_period1, 1 / 44.1);
    EXPECT_DOUBLE_EQ(rec->t_rate2, 44.1);
    EXPECT_EQ(rec->t_period2, 1 / 44.1);
    EXPECT_NE(rec->t_sharedlong, nullptr);
    EXPECT_EQ(rec->t_reserved, 0);
    EXPECT_NE(rec->t_overdrive, nullptr);
}

TEST_F(SchedTest, TakeoverPollDoesNothingWithoutOverdrive) {
    Log log;
    Tag t{&log, "x"};
    t_clock *x = tag_clock(&t);
    clock_fset(x, START);
    // Past the clock's time, so the clock is due and only the missing overdrive keeps it from
    // firing.
    sched_takeoverrecord()->t_time = START + 5;
    sched_takeoverpoll();
    EXPECT_TRUE(log.names.empty());
    object_free(x);
}

TEST_F(SchedTest, TakenOverWithOverdriveTheLibraryPollsAtTheRecordsTime) {
    std::atomic_ref<char> overdrive(*app_overdrive()); // timer threads read it
    overdrive.store(1);
    t_sched_takeover *rec = sched_takeoverrecord();
    // Stops the library's own timer and sets the record's time near the current time; from then on
    // the polls come through t_poll.
    sched_set_takeover(1);
    EXPECT_EQ(systimer_isrunning(), 0);
    EXPECT_NEAR(rec->t_time, systimer_now(), 50);
    Log log;
    Tag t{&log, "x"};
    t_clock *x = tag_clock(&t);
    // The library polls at whatever time the record holds. Moving it forward by 5 and setting the
    // clock to the same value makes the clock due exactly then.
    rec->t_time += 5;
    clock_fset(x, rec->t_time);
    rec->t_poll();
    ASSERT_EQ(log.times.size(), 1u);
    EXPECT_DOUBLE_EQ(log.times[0], rec->t_time);
    // Giving control back starts the timer again, so the test stops it itself before it goes on.
    rec->t_settakeover(0);
    EXPECT_EQ(systimer_isrunning(), 1);
    systimer_stop();
    overdrive.store(0);
    object_free(x);
}

TEST_F(SchedTest, DumpPostsTheTimeAndEachClock) {
    Log log;
    Tag a{&log, "A"}, b{&log, "B"};
    t_clock *ca = tag_clock(&a), *cb = tag_clock(&b);
    // The second column shows the time given, 1010, and the first that time plus the extra 5,
    // which is 1015.
    clock_fset2(ca, START + 10, 5);
    // Set last but listed first: the dump goes by time, and 1002.50 comes before 1015.00.
    clock_fset(cb, START + 2.5);
    ConsoleCapture console;
    sched_dumpclocks();
    std::vector<PostedLine> lines = console.lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].text, "time 1000.0000");
    EXPECT_EQ(lines[1].text, "  1: t  1002.50  1002.50     0");
    EXPECT_EQ(lines[2].text, "  2: t  1015.00  1010.00     0");
    object_free(ca);
    object_free(cb);
}

TEST_F(SchedTest, SuspendAndResumePostOnlyWhileDebugging) {
    ConsoleCapture console;
    sched_suspend();
    sched_resume();
    EXPECT_TRUE(console.lines().empty());
    runtime_setdebugging(1);
    // The same pair of calls as above, which posted nothing with debugging off.
    sched_suspend();
    EXPECT_TRUE(sched_issuspended());
    sched_resume();
    runtime_setdebugging(0);
    EXPECT_FALSE(sched_issuspended());
    EXPECT_TRUE(console.posted("sched_suspend"));
    EXPECT_TRUE(console.posted("sched_resume"));
}

std::vector<t_atom_long> g_received;

void receiver_int(t_object *, t_atom_long n) {
    g_received.push_back(n);
}

TEST_F(SchedTest, SuspendAndResumeAreSentOutOfTheStoredOutletFromTheQueue) {
    // Static, so the class is made once however often the test runs in one process.
    static t_class *receiver_class = [] {
        t_class *c = class_new("schedtest_receiver", nullptr, nullptr,
                               static_cast<t_atom_long>(sizeof(t_object)), nullptr, 0);
        class_addmethod(c, as_method(receiver_int), "int", ATOM_LONG, 0);
        return c;
    }();
    g_received.clear();
    t_object *owner = owner_new();
    auto *receiver = static_cast<t_object *>(object_alloc(receiver_class));
    t_outlet *outlet = outlet_construct(owner, nullptr);
    ASSERT_EQ(outlet_add(outlet, receiver), 0);
    // The symbol holds the address of a slot for an outlet, not an outlet. The slot is emptied
    // again before the owner is freed, so it does not keep a stale pointer.
    auto *slot = reinterpret_cast<void **>(gensym("##suspend##")->s_thing);
    *slot = outlet;
    sched_suspend();
    // Suspending only queues the message; the outlet sends it when the queue is serviced.
    EXPECT_TRUE(g_received.empty());
    // Serviced between the two calls so that each value is seen by itself: 0 for suspend, then 1
    // for resume.
    sched_dequeue();
    sched_resume();
    sched_dequeue();
    *slot = nullptr;
    EXPECT_EQ(g_received, (std::vector<t_atom_long>{0, 1}));
    object_free(owner);
    object_free(receiver);
}

TEST_F(SchedTest, MidiPacketsReachTheListenersByKind) {
    struct Case {
        std::vector<unsigned char> bytes;
        std::vector<t_atom_long> kinds; // listener calls in order; 0 is the event
        t_atom_long status, channel;
        std::vector<unsigned char> eventbytes;
    };
    // Status is the high four bits less 8, and channel the low four bits plus the port's offset of
    // 2. So 0x93 gives 9 - 8 = 1 and 3 + 2 = 5, and 0xF0 gives 7 and 2. The single byte 0xF8
    // produces no event, while the 0xF0 packet gives an event with all four bytes and then a
    // closing call of kind 3.
    const Case cases[] = {
        {{0xF8}, {1}, 0, 0, {}},
        {{0x93, 60, 100}, {2, 0}, 1, 5, {60, 100}},
        {{0xF0, 1, 2, 0xF7}, {2, 0, 3}, 7, 2, {0xF0, 1, 2, 0xF7}},
    };
    for (const Case &k : cases) {
        MidiListenerRecord record;
        t_midiport port{};
        port.m_channeloffset = 2;
        std::vector<unsigned char> bytes = k.bytes;
        t_scheduler *s = scheduler_new();
        sched_midipacket_scheduler(&port, bytes.data(), 1234.5, (t_atom_long)bytes.size(), s);
        // The packet's time stamp becomes the time of the scheduler it is handled in.
        EXPECT_DOUBLE_EQ(s->s_time, 1234.5);
        std::vector<MidiListenerCall> calls = g_midicalls;
        // Stops the test when the counts differ, because the loop below indexes k.kinds by the
        // position of the call.
        ASSERT_EQ(calls.size(), k.kinds.size());
        for (size_t i = 0; i < calls.size(); ++i) {
            EXPECT_EQ(calls[i].kind, k.kinds[i]);
            // Byte calls carry no status or channel, so only the event is compared any further.
            if (calls[i].kind != 0) continue;
            EXPECT_EQ(calls[i].status, k.status);
            EXPECT_EQ(calls[i].channel, k.channel);
            EXPECT_EQ(calls[i].bytes, k.eventbytes);
        }
        EXPECT_EQ(port.m_parse.p_sysex, 0); // a closing 0xF7 ends system exclusive
        object_free(s);
    }
    sched_midipacket_scheduler(nullptr, nullptr, 0, 0, nullptr); // no port: nothing
}

} // namespace
