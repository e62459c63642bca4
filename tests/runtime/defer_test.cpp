// deferral tests: at once on the main thread, through the queue from other threads, copied
// atoms, front order, and calls dropped or kept when their owner is freed.
#include "tests/runtime/qelem_test_support.h"

#include <thread>

#include "runtime/time/sysqelem_internal.h"
#include "vek_eventcontext.h"
#include "tests/support/console_capture.h"
#include "vek_atom.h"
#include "vek_symbol.h"
#include "vek_systhread.h"
#include "vek_systimer.h"

using namespace qelemtest;

namespace {

// What one deferred call saw.
struct Call {
    void *owner;
    t_symbol *sel;
    short argc;
    // Compared as an address and never read through after the call: once a queued call is over,
    // the atoms it was given need not exist any more.
    t_atom *argv;
    std::vector<t_atom_long> values; // the long atoms, read during the call
    bool onmain;
    // Both context fields keep 0 and null when no event context is set during the call.
    t_atom_long contextkind;
    t_object *contextobject;
};

// No lock guards this list. The calls are expected on the main thread, and the one test that
// starts a second thread joins it before reading.
std::vector<Call> g_calls;

void record_call(void *owner, t_symbol *sel, short argc, t_atom *argv) {
    // The initialisers follow the field order of Call, so a field added in the middle of the
    // struct has to be added here too.
    Call c{owner, sel, argc, argv, {}, systhread_ismainthread() != 0, 0, nullptr};
    for (short i = 0; i < argc; ++i)
        c.values.push_back(atom_getlong(argv + i));
    if (t_eventcontext *e = eventcontext_get()) {
        c.contextkind = e->kind;
        c.contextobject = e->object;
    }
    g_calls.push_back(c);
}

const method RECORD = as_method(record_call);

class DeferTest : public QueueFixture {
  protected:
    // The base fixture is set up first and the record cleared last, so a test starts with no calls
    // whatever came before it.
    void SetUp() override {
        QueueFixture::SetUp();
        g_calls.clear();
    }
};

TEST_F(DeferTest, OnTheMainThreadDeferAndMediumCallAtOnce) {
    using defer_call = void *(*)(void *, method, t_symbol *, short, t_atom *);
    t_atom av[1];
    atom_setlong(av, 7);
    int owner = 0;
    // A null result means the call has already been made; the tests that queue a call expect a
    // non-null one.
    for (defer_call fn : {defer, defer_medium}) {
        g_calls.clear();
        EXPECT_EQ(fn(&owner, RECORD, gensym("go"), 1, av), nullptr);
        ASSERT_EQ(g_calls.size(), 1u);
        EXPECT_EQ(g_calls[0].owner, &owner);
        EXPECT_EQ(g_calls[0].sel, gensym("go"));
        EXPECT_EQ(g_calls[0].argv, av); // nothing to copy for a call made at once
        EXPECT_EQ(qelem_countwaiting(ALL), 0);
    }
}

// Twelve defers and one defer_medium make 13 waiting calls. The first service runs 10 and the
// second the other 3, so index 12 is the medium call, recognised by its argc of 0.
TEST_F(DeferTest, FromAnotherThreadDeferRunsAtTheNextServiceTenAtATime) {
    std::thread other([] {
        for (t_atom_long i = 0; i < 12; ++i) {
            // This atom dies at the end of each pass, long before the service, so the values
            // checked below can come only from a copy.
            t_atom a;
            atom_setlong(&a, i);
            EXPECT_NE(defer(nullptr, RECORD, gensym("n"), 1, &a), nullptr);
        }
        EXPECT_NE(defer_medium(nullptr, RECORD, gensym("n"), 0, nullptr), nullptr);
    });
    // Joining first puts all 13 calls in the queue before the first service, which makes the
    // counts 10 and 13 exact.
    other.join();
    EXPECT_TRUE(g_calls.empty());
    sched_dequeue();
    ASSERT_EQ(g_calls.size(), 10u);
    sched_dequeue();
    ASSERT_EQ(g_calls.size(), 13u);
    for (t_atom_long i = 0; i < 12; ++i) {
        EXPECT_TRUE(g_calls[i].onmain);
        EXPECT_EQ(g_calls[i].values, std::vector<t_atom_long>{i});
    }
    EXPECT_EQ(g_calls[12].argc, 0);
}

TEST_F(DeferTest, QueuedCallsCopyTheAtomsAndPassNullForNone) {
    t_atom av[2];
    atom_setlong(av, 1);
    atom_setlong(av + 1, 2);
    defer_low(nullptr, RECORD, gensym("a"), 2, av);
    // A count of 0 with an array, and below a count of 3 without one, both arrive as argc 0 and a
    // null argv.
    defer_low(nullptr, RECORD, gensym("b"), 0, av);
    defer_low(nullptr, RECORD, gensym("c"), 3, nullptr);
    // Changed after queueing and before the service: the first call must still see 1, not 99.
    atom_setlong(av, 99);
    sched_dequeue();
    ASSERT_EQ(g_calls.size(), 3u);
    EXPECT_EQ(g_calls[0].values, (std::vector<t_atom_long>{1, 2}));
    EXPECT_NE(g_calls[0].argv, av);
    for (int i = 1; i < 3; ++i) {
        EXPECT_EQ(g_calls[i].argc, 0);
        EXPECT_EQ(g_calls[i].argv, nullptr);
    }
}

// Each front call goes ahead of what already waits: low, then first low, then second first low.
TEST_F(DeferTest, TwoFrontCallsRunInTheReverseOrder) {
    defer_low(nullptr, RECORD, gensym("low"), 0, nullptr);
    defer_front(nullptr, RECORD, gensym("first"), 0, nullptr);
    defer_front(nullptr, RECORD, gensym("second"), 0, nullptr);
    sched_dequeue();
    ASSERT_EQ(g_calls.size(), 3u);
    EXPECT_EQ(g_calls[0].sel, gensym("second"));
    EXPECT_EQ(g_calls[1].sel, gensym("first"));
    EXPECT_EQ(g_calls[2].sel, gensym("low"));
}

TEST_F(DeferTest, ACallRunsInAQueueContextNamingItsOwner) {
    t_object *owner = owner_new();
    defer_low(owner, RECORD, gensym("go"), 0, nullptr);
    sched_dequeue();
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].contextkind, EVENTCONTEXT_QUEUE);
    EXPECT_EQ(g_calls[0].contextobject, owner);
    object_free(owner);
}

TEST_F(DeferTest, FreeingTheOwnerDropsItsPendingCalls) {
    t_object *owner = owner_new();
    t_object *other = owner_new();
    defer_low(owner, RECORD, gensym("low"), 0, nullptr);
    defer_front(owner, RECORD, gensym("front"), 0, nullptr);
    defer_low(other, RECORD, gensym("kept"), 0, nullptr);
    // Deferring for an owner leaves the purge flag on its class. It is looked at before the free,
    // while the owner can still be asked for its class.
    EXPECT_TRUE(object_class(owner)->c_flags & CLASS_FLAG_PURGE);
    object_free(owner);
    EXPECT_EQ(qelem_countwaiting(ALL), 1);
    sched_dequeue();
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].sel, gensym("kept"));
    object_free(other);
}

// With this selector the entry stays queued even when the owner is freed, so one is waiting in
// both cases. The service then makes one call for the live owner and none for the freed one.
TEST_F(DeferTest, AnIdlePriorityCallOutlivesThePurgeAndRunsOnlyForALiveOwner) {
    struct Case {
        bool freeowner;
        size_t calls;
    };
    for (const Case c : {Case{false, 1}, Case{true, 0}}) {
        g_calls.clear();
        t_object *owner = owner_new();
        defer_front(owner, RECORD, gensym("idlepriority"), 0, nullptr);
        if (c.freeowner) object_free(owner);
        EXPECT_EQ(qelem_countwaiting(ALL), 1) << "freed " << c.freeowner;
        sched_dequeue();
        EXPECT_EQ(g_calls.size(), c.calls) << "freed " << c.freeowner;
        if (!c.freeowner) object_free(owner);
    }
}

// The call is still queued and counted, with a non-null result; it is dropped at the service, not
// when it is deferred.
TEST_F(DeferTest, ANonObjectOwnerIsReportedAndItsCallDropped) {
    ConsoleCapture capture;
    int notanobject = 0;
    EXPECT_NE(defer_low(&notanobject, RECORD, gensym("go"), 0, nullptr), nullptr);
    EXPECT_TRUE(capture.posted("trying to set purgebit on non object"));
    EXPECT_EQ(qelem_countwaiting(ALL), 1);
    sched_dequeue();
    EXPECT_TRUE(g_calls.empty());
}

// The system-queue form waits for the refresh interval and is never purged.
class DeferSysTest : public DeferTest {
  protected:
    // Moves the timer two refresh intervals past the present, so the wait for the interval is over
    // when the service runs.
    static void service() {
        systimer_settime(systimer_now() + 2 * sysqelem_getinterval());
        sysqelem_service();
    }
    void SetUp() override {
        DeferTest::SetUp();
        sysqelem_initclass();
        service();
    }
};

TEST_F(DeferSysTest, ASystemQueueCallRunsInTheSystemQueueService) {
    t_object *owner = owner_new();
    t_atom a;
    atom_setlong(&a, 5);
    EXPECT_NE(defer_sys_low(owner, RECORD, gensym("sys"), 1, &a), nullptr);
    // The call is not among the ordinary waiting elements, so sched_dequeue below leaves it alone.
    EXPECT_EQ(qelem_countwaiting(ALL), 0);
    sched_dequeue();
    EXPECT_TRUE(g_calls.empty());
    service();
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].owner, owner);
    EXPECT_EQ(g_calls[0].values, std::vector<t_atom_long>{5});
    object_free(owner);
}

TEST_F(DeferSysTest, ASystemQueueCallOfAFreedOwnerIsDroppedWhenItRuns) {
    t_object *owner = owner_new();
    defer_sys_low(owner, RECORD, gensym("sys"), 0, nullptr);
    object_free(owner);
    service();
    EXPECT_TRUE(g_calls.empty());
}

} // namespace
