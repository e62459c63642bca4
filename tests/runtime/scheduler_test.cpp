// scheduler object tests: independent and chained schedulers, runs, shifting, finding an
// object's scheduler, purging, the threading answer, and the timed calls.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "tests/runtime/sched_test_support.h"
#include "tests/support/console_capture.h"
#include "vek_atom.h"
#include "vek_obex.h"
#include "vek_symbol.h"
#include "vek_systhread.h"

namespace {

using namespace schedtest;

using SchedulerTest = SchedFixture;

// A new scheduler holds time 0 until it is asked; the first scheduler_gettime stores the main time
// (START, 1000) in s_time as well as in the result.
TEST_F(SchedulerTest, NewSchedulerAdoptsTheMainTimeWhenFirstRead) {
    t_scheduler *s = scheduler_new();
    // The field is read directly because scheduler_gettime would already have replaced the 0.
    EXPECT_EQ(s->s_time, 0);
    double t = 0;
    scheduler_gettime(s, &t);
    EXPECT_DOUBLE_EQ(t, START);
    EXPECT_DOUBLE_EQ(s->s_time, START);
    object_free(s);
}

// The first run goes from 100 to 115 and fires A at its nominal 110, though the offset of 5 makes
// it due at 115. A function sees its own clock's time, while the scheduler ends at the target.
TEST_F(SchedulerTest, RunFiresByNominalTimeOnceAndEndsAtTheTarget) {
    t_scheduler *s = scheduler_new();
    scheduler_settime(s, 100);
    Log log;
    Tag a{&log, "A"}, b{&log, "B"};
    t_clock *ca = tag_clock(&a, s), *cb = tag_clock(&b, s);
    clock_fset2(ca, 110, 5); // an offset does not delay a scheduler run
    clock_fset(cb, 130);
    scheduler_run(s, 115);
    // A second run to the same target must find A off the list, so the log still holds one name.
    scheduler_run(s, 115);
    EXPECT_EQ(log.names, std::vector<std::string>{"A"});
    EXPECT_DOUBLE_EQ(log.times[0], 110);
    EXPECT_DOUBLE_EQ(s->s_time, 115);
    EXPECT_EQ(scheduler_current(), nullptr);
    scheduler_run(s, 200); // the slop compares the time before the run (115) with 130
    // The target 200 is 70 past B's time, more than the slop of 25 set by the fixture, yet B must
    // see 130 and not a later time. The size is asserted because the next line indexes times[1].
    ASSERT_EQ(log.times.size(), 2u);
    EXPECT_DOUBLE_EQ(log.times[1], 130);
    // The clocks go before their scheduler; one that outlives it needs its c_scheduler pointed
    // elsewhere before it is freed.
    object_free(ca);
    object_free(cb);
    object_free(s);
}

// Chaining hands the pending clocks to the main list, and unchaining brings back only those still
// pending: A fires from a main poll in between, B returns and fires from scheduler_run.
TEST_F(SchedulerTest, ChainingMovesPendingClocksToTheMainListAndBack) {
    t_scheduler *s = scheduler_new();
    // Both schedulers stand at START, so START + 10 and START + 20 mean the same moment on either
    // list.
    scheduler_settime(s, START);
    Log log;
    Tag a{&log, "A"}, b{&log, "B"};
    t_clock *ca = tag_clock(&a, s), *cb = tag_clock(&b, s);
    clock_fset2(ca, START + 10, 3);
    clock_fset(cb, START + 20);
    EXPECT_EQ(scheduler_setchaintoglobal(s, 1), 0);
    EXPECT_EQ(scheduler_getchaintoglobal(s), 1);
    EXPECT_EQ(s->s_clocks, nullptr);
    EXPECT_EQ(ca->c_list, &scheduler_main()->s_clocks);
    // The due time drops from 1013 to 1010, so the poll at START + 10 is enough to fire A.
    EXPECT_DOUBLE_EQ(ca->c_due, START + 10); // set again without the offset
    poll_at(START + 10);
    EXPECT_EQ(log.names, std::vector<std::string>{"A"});
    EXPECT_DOUBLE_EQ(log.times[0], START + 10);

    scheduler_setchaintoglobal(s, 0);
    // The main list is empty here because A has fired and the fixture dropped everything older.
    EXPECT_EQ(scheduler_main()->s_clocks, nullptr);
    EXPECT_EQ(s->s_clocks, cb);
    scheduler_run(s, START + 20);
    EXPECT_EQ(log.names, (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(scheduler_setchaintoglobal(nullptr, 1), VEK_ERR_INVALID_PTR);
    object_free(ca);
    object_free(cb);
    object_free(s);
}

TEST_F(SchedulerTest, ChainedSchedulerReadsTheMainTime) {
    t_scheduler *s = scheduler_new();
    scheduler_settime(s, 5);
    scheduler_setchaintoglobal(s, 1);
    double t = 0;
    scheduler_gettime(s, &t);
    EXPECT_DOUBLE_EQ(t, START);
    object_free(s);
}

// Time, nominal and due all move by 5.5, so the offset of 1 between nominal (20 to 25.5) and due
// (21 to 26.5) survives, which it does not when chaining.
TEST_F(SchedulerTest, ShiftMovesTheTimeAndTheOwnClocks) {
    t_scheduler *s = scheduler_new();
    scheduler_settime(s, 10);
    Log log;
    Tag a{&log, "A"};
    t_clock *ca = tag_clock(&a, s);
    clock_fset2(ca, 20, 1);
    scheduler_shift(s, 5.5);
    EXPECT_DOUBLE_EQ(s->s_time, 15.5);
    EXPECT_DOUBLE_EQ(ca->c_nominal, 25.5);
    EXPECT_DOUBLE_EQ(ca->c_due, 26.5);
    object_free(ca);
    object_free(s);
}

// A scheduler counts only while it is not chained to the main one, so the answer changes on
// creation, chaining, unchaining and freeing.
TEST_F(SchedulerTest, ThreadingAnswerCountsIndependentSchedulers) {
    EXPECT_EQ(sched_isthreaded(), 0);
    t_scheduler *s = scheduler_new();
    EXPECT_EQ(sched_isthreaded(), 1);
    scheduler_setchaintoglobal(s, 1);
    EXPECT_EQ(sched_isthreaded(), 0);
    // Made independent again so that object_free has a counted scheduler to take off.
    scheduler_setchaintoglobal(s, 0);
    object_free(s);
    EXPECT_EQ(sched_isthreaded(), 0);
}

TEST_F(SchedulerTest, FreeingASchedulerUnsetsItsClocksAndItsCurrentSlot) {
    t_scheduler *s = scheduler_new();
    Log log;
    Tag a{&log, "A"};
    t_clock *ca = tag_clock(&a, s);
    // The clock must be pending, or c_list would be null with or without the free.
    clock_delay(ca, 10);
    scheduler_set(s);
    object_free(s);
    EXPECT_EQ(ca->c_list, nullptr);
    EXPECT_EQ(scheduler_get(), scheduler_main());
    ca->c_scheduler = scheduler_main(); // its scheduler is gone; free it as a main clock
    object_free(ca);
}

// The search looks in the object's own extras under #S, then in the patcher stored under #P, and
// falls back to the main scheduler. A scheduler found through the patcher is then kept in the
// object's own extras.
TEST_F(SchedulerTest, ObjectFindsItsSchedulerInItsExtrasOrItsPatchers) {
    t_scheduler *s = scheduler_new();
    t_object *patcher = owner_new();
    t_object *x = owner_new();
    // This fallback answer must not stick to x, since the same question has to give s once the
    // patcher is linked.
    EXPECT_EQ(scheduler_fromobject(x), scheduler_main());
    EXPECT_EQ(scheduler_fromobject(nullptr), scheduler_main());
    object_obex_storeflags(patcher, gensym("#S"), &s->s_ob, 2);
    object_obex_store(x, gensym("#P"), patcher);
    EXPECT_EQ(scheduler_fromobject(x), s);
    t_object *cached = nullptr;
    object_obex_lookup(x, gensym("#S"), &cached);
    EXPECT_EQ(cached, &s->s_ob);
    object_free(x);
    object_free(patcher);
    // Storing s under #S did not hand it to the patcher: s_owner was not set, so it is freed here
    // by itself.
    object_free(s);
}

TEST_F(SchedulerTest, FreeingTheOwnerOfASchedulerFreesTheScheduler) {
    t_object *owner = owner_new();
    t_scheduler *s = scheduler_new();
    // With s_owner set to the object that holds it, the scheduler is freed along with that object,
    // so no object_free(s) follows; it would be a second free.
    s->s_owner = owner;
    object_obex_storeflags(owner, gensym("#S"), &s->s_ob, 2);
    EXPECT_EQ(sched_isthreaded(), 1);
    object_free(owner);
    EXPECT_EQ(sched_isthreaded(), 0); // the scheduler count is back
}

TEST_F(SchedulerTest, PurgeRefusesNonObjects) {
    Log log;
    ConsoleCapture console;
    // A Log has no object header, so the purge has to notice this and post its complaint instead
    // of purging.
    scheduler_purgeclocks(scheduler_main(), reinterpret_cast<t_object *>(&log));
    EXPECT_TRUE(console.posted("trying to get purgebit on non object"));
}

TEST_F(SchedulerTest, AuxiliaryRunCopiesTheMainTimeWithoutClocks) {
    scheduler_runauxiliary(); // nothing without one
    // With true the auxiliary scheduler is made if there is none; with false the existing one is
    // returned.
    t_scheduler *aux = scheduler_auxiliary(true);
    ASSERT_EQ(aux, scheduler_auxiliary(false));
    scheduler_runauxiliary();
    EXPECT_DOUBLE_EQ(aux->s_time, START);
    Log log;
    Tag a{&log, "A"};
    t_clock *ca = tag_clock(&a, aux);
    clock_fset(ca, START + 3);
    // The main time is set by hand, without a poll, so only the auxiliary run can fire the clock:
    // it catches up to 1003, exactly when the clock is due.
    scheduler_settime(scheduler_main(), START + 3);
    scheduler_runauxiliary();
    EXPECT_EQ(log.names, std::vector<std::string>{"A"});
    object_free(ca);
}

// Timed calls.
struct CallLog {
    std::atomic<int> calls{0};
    std::atomic<short> onmain{-1};
    t_symbol *sel = nullptr;
    // -1 means not called yet, because 0 is a real count that the deferred test expects.
    short argc = -1;
    t_atom_long first = 0;
};

CallLog g_calls;

// It gets only the owner and the message, so it records into a global. argv is read only when argc
// is above 0, as some tests pass null for it.
void timed_call(t_object *, t_symbol *s, short argc, t_atom *argv) {
    g_calls.sel = s;
    g_calls.argc = argc;
    g_calls.first = argc > 0 ? atom_getlong(argv) : 0;
    g_calls.onmain = systhread_ismainthread();
    // Counted last, so a reader that sees the new count also sees the fields written before it.
    ++g_calls.calls;
}

void calls_reset() {
    g_calls.calls = 0;
    g_calls.onmain = -1;
    g_calls.sel = nullptr;
    g_calls.argc = -1;
    g_calls.first = 0;
}

TEST_F(SchedulerTest, TimedCallsRunOnceAtTheirTimeWithCopiedAtoms) {
    struct Case {
        const char *name;
        void (*start)(t_object *, t_atom *);
        double when; // relative to START
    };
    const Case cases[] = {
        {"schedule past",
         [](t_object *o, t_atom *a) {
             // 900 is an absolute time already 100 behind START, so the call is due at once.
             schedule(o, as_method(timed_call), 900, gensym("go"), 1, a);
         },
         0},
        {"schedulef",
         [](t_object *o, t_atom *a) {
             schedulef(o, as_method(timed_call), START + 7.5, gensym("go"), 1, a);
         },
         7.5},
        {"schedule_delay negative",
         [](t_object *o, t_atom *a) {
             // A negative delay counts as 0 and does not reach back before START.
             schedule_delay(o, as_method(timed_call), -4, gensym("go"), 1, a);
         },
         0},
        {"schedule_fdelay",
         [](t_object *o, t_atom *a) {
             schedule_fdelay(o, as_method(timed_call), 3, gensym("go"), 1, a);
         },
         3},
    };
    for (const Case &k : cases) {
        // Each case polls past its call (schedulef ends at 1008.5), so the time must go back to
        // START for the next one.
        reset();
        calls_reset();
        t_object *owner = owner_new();
        t_atom arg;
        atom_setlong(&arg, 42);
        k.start(owner, &arg);
        atom_setlong(&arg, 0); // the call keeps its own copy
        // Polls half a unit early, at 1007 for schedulef, to show the call waits. Calls due at
        // START skip this, as the poll would lie before START.
        if (k.when > 0) {
            poll_at(START + k.when - 0.5);
            EXPECT_EQ(g_calls.calls.load(), 0) << k.name;
        }
        poll_at(START + k.when);
        // A second, later poll shows that the call does not repeat.
        poll_at(START + k.when + 1);
        EXPECT_EQ(g_calls.calls.load(), 1) << k.name;
        EXPECT_EQ(g_calls.sel, gensym("go")) << k.name;
        EXPECT_EQ(g_calls.argc, 1) << k.name;
        EXPECT_EQ(g_calls.first, 42) << k.name;
        object_free(owner);
    }
}

TEST_F(SchedulerTest, FreeingTheOwnerDropsItsPendingTimedCalls) {
    calls_reset();
    t_object *owner = owner_new();
    schedule_delay(owner, as_method(timed_call), 5, gensym("go"), 0, nullptr);
    schedule_fdefer(owner, as_method(timed_call), 5, gensym("go"), 0, nullptr);
    // Shows that something was pending, without which the empty list after the free would prove
    // nothing.
    EXPECT_NE(scheduler_main()->s_clocks, nullptr);
    object_free(owner);
    EXPECT_EQ(scheduler_main()->s_clocks, nullptr);
    poll_at(START + 10);
    // The queue is serviced too, because a deferred call could be waiting there and not on the
    // clock list.
    sched_dequeue();
    EXPECT_EQ(g_calls.calls.load(), 0);
}

// The poll already runs on the main thread, so the deferred call needs no sched_dequeue.
TEST_F(SchedulerTest, DeferredTimedCallRunsAtOnceOnTheMainThread) {
    calls_reset();
    t_object *owner = owner_new();
    schedule_defer(owner, as_method(timed_call), 0, gensym("go"), 0, nullptr);
    poll_at(START);
    EXPECT_EQ(g_calls.calls.load(), 1);
    EXPECT_EQ(g_calls.onmain.load(), 1);
    EXPECT_EQ(g_calls.argc, 0);
    object_free(owner);
}

TEST_F(SchedulerTest, DeferredTimedCallFiredOnTheTimerThreadRunsInTheNextQueueService) {
    calls_reset();
    t_object *owner = owner_new();
    schedule_defer(owner, as_method(timed_call), 2, gensym("go"), 0, nullptr);
    // Polls from another thread, passing 0 where poll_at passes 1. The join lets the poll finish
    // before the checks.
    std::thread([] {
        double t = START + 2;
        sched_poll(0, &t);
    }).join();
    EXPECT_EQ(g_calls.calls.load(), 0);
    // The clock has fired and left the list, so the call now waits in the queue for the main
    // thread.
    EXPECT_EQ(scheduler_main()->s_clocks, nullptr);
    sched_dequeue();
    EXPECT_EQ(g_calls.calls.load(), 1);
    EXPECT_EQ(g_calls.onmain.load(), 1);
    object_free(owner);
}

} // namespace
