// queue element tests: one call per any number of sets, the order of the main queue, the
// throttle of a service, the event context of a run and purging by the owner.
#include "tests/runtime/qelem_test_support.h"

#include "vek_eventcontext.h"
#include "tests/support/console_capture.h"
#include "vek_symbol.h"

using namespace qelemtest;

namespace {

// Checks the main queue by running small elements and looking at the traces they leave. A Tag
// appends its name to a shared Log when sched_dequeue runs its element, so the log gives both the
// order and the number of runs. Other elements set, free or inspect themselves from inside their
// own function. The fixture drains the queue and restores the throttle around each test, since the
// queue is shared by the whole process; each test must still free the elements it made.
class QelemTest : public QueueFixture {};

using Names = std::vector<std::string>;

TEST_F(QelemTest, SetThreeTimesRunsOnce) {
    Log log;
    Tag a{&log, "a"};
    t_qelem *q = tag_qelem(&a);
    qelem_set(q);
    qelem_set(q);
    qelem_set(q);
    // q_set is a waiting mark and not a count: three sets leave it at 1, and the run clears it.
    EXPECT_EQ(q->q_set, 1);
    sched_dequeue();
    // The second service would expose a leftover entry by logging a again.
    sched_dequeue();
    EXPECT_EQ(log.names, Names{"a"});
    EXPECT_EQ(q->q_set, 0);
    qelem_free(q);
}

// Each case sets a, b, c in order, then applies one operation, then services the queue.
TEST_F(QelemTest, OperationsKeepTheQueueInOrder) {
    struct Case {
        const char *what;
        // Captureless lambdas convert to this plain function pointer, so a case can reach the
        // elements only through q.
        void (*op)(t_qelem **q); // q[0..2] are a, b, c; q[3] is d, unset
        Names expected;
    };
    const Case cases[] = {
        {"front moves a waiting element to the head",
         [](t_qelem **q) { qelem_front(q[2]); },
         {"c", "a", "b"}},
        {"front of an unset element inserts it",
         [](t_qelem **q) { qelem_front(q[3]); },
         {"d", "a", "b", "c"}},
        {"unset of the middle", [](t_qelem **q) { qelem_unset(q[1]); }, {"a", "c"}},
        {"unset of the tail, then a set appends behind a and b",
         [](t_qelem **q) {
             // With c gone, b is the tail, so d has to be linked behind b to run at all.
             qelem_unset(q[2]);
             qelem_set(q[3]);
         },
         {"a", "b", "d"}},
        {"front of the tail, then a set appends behind b",
         [](t_qelem **q) {
             qelem_front(q[2]);
             qelem_set(q[3]);
         },
         {"c", "a", "b", "d"}},
        {"the idle forms use the same queue",
         [](t_qelem **q) {
             // Taking a out leaves b, c; putting d in front gives d, b, c; setting a again appends
             // it, giving d, b, c, a. Mixing these with the plain sets above works only if both
             // forms share one queue.
             qelem_idleunset(q[0]);
             qelem_idlefront(q[3]);
             qelem_idleset(q[0]);
         },
         {"d", "b", "c", "a"}},
        {"unset of an unset element is harmless",
         [](t_qelem **q) { qelem_unset(q[3]); },
         {"a", "b", "c"}},
    };
    for (const Case &c : cases) {
        Log log;
        Tag tags[] = {{&log, "a"}, {&log, "b"}, {&log, "c"}, {&log, "d"}};
        t_qelem *q[4];
        for (int i = 0; i < 4; ++i)
            q[i] = tag_qelem(&tags[i]);
        for (int i = 0; i < 3; ++i)
            qelem_set(q[i]);
        c.op(q);
        sched_dequeue();
        EXPECT_EQ(log.names, c.expected) << c.what;
        for (t_qelem *e : q)
            qelem_free(e);
    }
}

TEST_F(QelemTest, OneServiceRunsAtMostTheQueueThrottle) {
    Log log;
    // Twelve is two more than the throttle of 10, so the first service leaves two for the second.
    // The vector gets its full size here because the elements keep pointers to the tags, which
    // growth would move.
    std::vector<Tag> tags(12, Tag{&log, "x"});
    std::vector<t_qelem *> qs;
    for (Tag &t : tags) {
        qs.push_back(tag_qelem(&t));
        qelem_set(qs.back());
    }
    sched_dequeue();
    EXPECT_EQ(log.names.size(), 10u);
    sched_dequeue();
    EXPECT_EQ(log.names.size(), 12u);
    for (t_qelem *q : qs)
        qelem_free(q);
}

struct Rearm {
    t_qelem *q;
    int runs;
    bool front;
};

// Puts its element back only on the first run. Without that limit the front form would use up the
// counted places of each service and the plain form would never let the queue empty.
void rearm_run(Rearm *r) {
    if (++r->runs > 1) return;
    if (r->front)
        qelem_front(r->q);
    else
        qelem_set(r->q);
}

// A service counts its elements first: an element that sets itself again runs in a later
// pass, one that puts itself in front runs again within the counted places.
TEST_F(QelemTest, AnElementSetByItsOwnFunctionRunsInALaterPassUnlessPutInFront) {
    struct Case {
        bool front;
        int runsafterone;
        Names othersafterone;
    };
    // The queue starts as r, b, so two places are counted. With a plain set, r runs and goes
    // behind b, then b runs: one run of r and b logged. With front, r runs, goes ahead of b and
    // takes the second place too: two runs and no b until the next service.
    for (const Case &c : {Case{false, 1, {"b"}}, Case{true, 2, {}}}) {
        Log log;
        Tag b{&log, "b"};
        // The element needs the address of r, so r is built with a null q that is filled in
        // afterwards.
        Rearm r{nullptr, 0, c.front};
        r.q = qelem_new(&r, as_method(rearm_run));
        t_qelem *qb = tag_qelem(&b);
        qelem_set(r.q);
        qelem_set(qb);
        sched_dequeue();
        EXPECT_EQ(r.runs, c.runsafterone) << "front " << c.front;
        EXPECT_EQ(log.names, c.othersafterone) << "front " << c.front;
        sched_dequeue();
        EXPECT_EQ(r.runs, 2) << "front " << c.front;
        EXPECT_EQ(log.names, Names{"b"}) << "front " << c.front;
        qelem_free(r.q);
        qelem_free(qb);
    }
}

struct FreeSelf {
    t_qelem *q;
    int runs;
};

// The count lives in the test's own FreeSelf, not in the element, so it can still be read once the
// element is gone.
void freeself_run(FreeSelf *f) {
    ++f->runs;
    qelem_free(f->q);
}

TEST_F(QelemTest, AnElementMayFreeItselfWhileItRuns) {
    FreeSelf f{nullptr, 0};
    f.q = qelem_new(&f, as_method(freeself_run));
    qelem_set(f.q);
    // The element is freed during this call, so the test must not free or read it afterwards.
    sched_dequeue();
    EXPECT_EQ(f.runs, 1);
}

struct ContextSeen {
    t_atom_long kind = 0;
    t_object *object = nullptr;
};

void context_run(ContextSeen *seen) {
    t_eventcontext *c = eventcontext_get();
    // A failed ASSERT returns from this function only, not from the test. The object then stays
    // null and the comparison in the test fails as well.
    ASSERT_NE(c, nullptr);
    seen->kind = c->kind;
    seen->object = c->object;
}

TEST_F(QelemTest, AnElementRunsInAQueueContextForItsOwnerThatEndsAfterIt) {
    ContextSeen seen;
    t_qelem *q = qelem_new(&seen, as_method(context_run));
    qelem_set(q);
    sched_dequeue();
    EXPECT_EQ(seen.kind, EVENTCONTEXT_QUEUE);
    // The owner given to qelem_new is reported as it is, even though this one is no real object;
    // the pointer is only compared here.
    EXPECT_EQ(seen.object, reinterpret_cast<t_object *>(&seen));
    EXPECT_EQ(eventcontext_get(), nullptr);
    qelem_free(q);
}

TEST_F(QelemTest, SetOwnerIsBoundAndMarksTheOwnersClass) {
    using setowner_fn = void (*)(t_qelem *, t_object *);
    // The function is reached through the symbol's s_thing, so the cast has to match its real
    // signature exactly.
    auto fn = reinterpret_cast<setowner_fn>(gensym("qelem_setowner")->s_thing);
    ASSERT_NE(fn, nullptr);
    t_object *owner = owner_new();
    t_qelem *q = qelem_new(nullptr, nullptr);
    fn(q, owner);
    EXPECT_EQ(q->q_purgeowner, owner);
    // The mark sits on the class, which owner_new shares between tests, so it outlasts this owner.
    EXPECT_TRUE(object_class(owner)->c_flags & CLASS_FLAG_PURGE);

    ConsoleCapture capture;
    // A zeroed word stands where an object header would be, so the call must refuse it and keep
    // the earlier purge owner.
    t_ptr_int notanobject = 0;
    fn(q, reinterpret_cast<t_object *>(&notanobject));
    EXPECT_TRUE(capture.posted("trying to set purgebit on non object"));
    EXPECT_EQ(q->q_purgeowner, owner);
    qelem_free(q);
    object_free(owner);
}

TEST_F(QelemTest, FreeingThePurgeOwnerTakesPlainElementsOutWithoutFreeingThem) {
    Log log;
    Tag a{&log, "a"}, b{&log, "b"}, c{&log, "c"};
    t_object *owner = owner_new();
    t_qelem *qa = tag_qelem(&a), *qb = tag_qelem(&b), *qc = tag_qelem(&c);
    // Only a and c are tied to the owner; b has no purge owner and must survive the purge between
    // them.
    qelem_setowner(qa, owner);
    qelem_setowner(qc, owner);
    qelem_set(qa);
    qelem_set(qb);
    qelem_set(qc);
    // Freeing the owner is what triggers the purge. The elements stay allocated, which is why qc
    // can be set again and all three are freed below.
    object_free(owner);
    EXPECT_EQ(qa->q_set, 0);
    EXPECT_EQ(qc->q_set, 0);
    EXPECT_EQ(qelem_countwaiting(ALL), 1);
    qelem_set(qc); // the tail was moved back to b
    sched_dequeue();
    EXPECT_EQ(log.names, (Names{"b", "c"}));
    qelem_free(qa);
    qelem_free(qb);
    qelem_free(qc);
}

TEST_F(QelemTest, PurgeOfANonObjectIsReported) {
    ConsoleCapture capture;
    t_ptr_int notanobject = 0;
    sched_purgequeue(reinterpret_cast<t_object *>(&notanobject));
    sched_purgequeue(nullptr);
    EXPECT_TRUE(capture.posted("trying to get purgebit on non object"));
    // One line in total: the non-object is reported, while null is passed over silently.
    EXPECT_EQ(capture.lines().size(), 1u);
}

TEST_F(QelemTest, FreeingASetElementTakesItOut) {
    Log log;
    Tag a{&log, "a"}, b{&log, "b"};
    t_qelem *qa = tag_qelem(&a), *qb = tag_qelem(&b);
    qelem_set(qa);
    qelem_set(qb);
    // b is still waiting here, so freeing it must also unlink it, or the service would run freed
    // memory. Freeing null is accepted.
    qelem_free(qb);
    qelem_free(nullptr);
    sched_dequeue();
    EXPECT_EQ(log.names, Names{"a"});
    qelem_free(qa);
}

} // namespace
