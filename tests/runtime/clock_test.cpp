// clock tests: firing order for equal times, negative delays, offsets that delay firing but not
// the logical time, unsetting, freeing, every-tick clocks, the event context and purge owners.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <numeric>
#include <random>

#include "vek_eventcontext.h"
#include "tests/runtime/sched_test_support.h"
#include "tests/support/console_capture.h"
#include "vek_symbol.h"

namespace {

using namespace schedtest;

using ClockTest = SchedFixture;

// Equal due times fire first set, first fired. Setting a clock that is already in the list takes
// it out and puts it behind the others of its time.
TEST_F(ClockTest, ClocksForTheSameTimeFireInSetOrderAndResettingMovesBehind) {
    Log log;
    Tag a{&log, "A"}, b{&log, "B"}, c{&log, "C"};
    t_clock *ca = tag_clock(&a), *cb = tag_clock(&b), *cc = tag_clock(&c);
    for (t_clock *x : {ca, cb, cc})
        clock_fset(x, START + 10);
    poll_at(START + 10);
    EXPECT_EQ(log.names, (std::vector<std::string>{"A", "B", "C"}));

    // The second round compares the whole log again, so the names of the first must go.
    log.names.clear();
    for (t_clock *x : {ca, cb, cc})
        clock_fset(x, START + 20);
    // cb is already waiting at START + 20 between ca and cc. Setting it to the very same time
    // still counts as a new setting, so the order turns from A, B, C into A, C, B.
    clock_fset(cb, START + 20);
    poll_at(START + 20);
    EXPECT_EQ(log.names, (std::vector<std::string>{"A", "C", "B"}));
    for (t_clock *x : {ca, cb, cc})
        object_free(x);
}

// Many clocks: the list keeps time order, set order at equal times, and unsetting anywhere.
struct Numbered {
    // Points at a vector shared by the numbered clocks of one test, which has to outlive the polls
    // that fire them.
    std::vector<int> *fired;
    int number;
};

void numbered_fire(Numbered *n) {
    n->fired->push_back(n->number);
}

TEST_F(ClockTest, TenThousandClocksFireInTimeThenSetOrderAndUnsetHalfNeverFires) {
    constexpr int COUNT = 10000;
    // A fixed seed repeats the same sets and unsets from run to run, so a failure can be
    // reproduced.
    std::mt19937 gen(7);
    // Slots run from 0 to 2500, which is 2501 possible times for 10000 clocks, or about four
    // clocks to a time.
    std::uniform_int_distribution<int> slot(0, COUNT / 4); // many clocks share a time
    std::vector<int> fired;
    // Sized once and never grown: each clock is given the address of its element, and a
    // reallocation would leave those pointers dangling.
    std::vector<Numbered> owners(COUNT);
    std::vector<t_clock *> clocks(COUNT);
    std::vector<double> times(COUNT);
    for (int i = 0; i < COUNT; ++i) {
        owners[i] = {&fired, i};
        clocks[i] = clock_new(&owners[i], as_method(numbered_fire));
        // Times lie between START + 1 (slot 0) and START + 626 (slot 2500, since 2500 * 0.25 =
        // 625). Equal slots give exactly equal doubles, so ties are real ties.
        times[i] = START + 1 + slot(gen) * 0.25;
        clock_fset(clocks[i], times[i]);
    }
    // The first half of a shuffled permutation names 5000 different clocks, so none is unset twice
    // and the removals are scattered over the list.
    std::vector<int> order(COUNT);
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.end(), gen);
    std::vector<bool> unset(COUNT, false);
    for (int k = 0; k < COUNT / 2; ++k) {
        clock_unset(clocks[order[k]]);
        unset[order[k]] = true;
    }
    // Clocks were set in index order, so ascending indices are the set order. The stable sort by
    // time keeps that order among equal times, which an ordinary sort would not promise.
    std::vector<int> expected;
    for (int i = 0; i < COUNT; ++i)
        if (!unset[i]) expected.push_back(i);
    std::stable_sort(expected.begin(), expected.end(),
                     [&](int a, int b) { return times[a] < times[b]; });

    // A single poll has to fire all 5000 remaining clocks, so the throttle is first set to COUNT.
    sched_setpollthrottle(COUNT, nullptr);
    poll_at(START + 1 + COUNT);
    EXPECT_EQ(fired, expected);
    for (t_clock *x : clocks) {
        // Holds for both halves: a clock that fired and a clock that was unset are equally in no
        // list.
        EXPECT_EQ(x->c_list, nullptr);
        object_free(x);
    }
    EXPECT_EQ(scheduler_main()->s_clocks, nullptr);
}

// Random sets, resets and unsets against a model ordered by (time, order of setting).
TEST_F(ClockTest, RandomSetsResetsAndUnsetsFireInTheModelsOrder) {
    constexpr int COUNT = 2000;
    std::mt19937 gen(3);
    std::uniform_int_distribution<int> pick(0, COUNT - 1), slot(0, 200), op(0, 3);
    std::vector<int> fired;
    std::vector<Numbered> owners(COUNT);
    std::vector<t_clock *> clocks(COUNT);
    for (int i = 0; i < COUNT; ++i) {
        owners[i] = {&fired, i};
        clocks[i] = clock_new(&owners[i], as_method(numbered_fire));
    }
    // The step number grows with each set, so the map's own ordering is the expected firing order.
    // If clock 5 is set at step 10 and clock 8 at step 12 for the same time, setting 5 again at
    // step 20 makes the order 8, 5.
    std::map<std::pair<double, int>, int> model; // (time, set order) to clock
    // A second value of -1 marks a clock that is not set; real steps start at 0.
    std::vector<std::pair<double, int>> keyof(COUNT, {0, -1});
    for (int step = 0; step < 20 * COUNT; ++step) {
        int i = pick(gen);
        // Both branches below end the old setting, so its entry goes first. Left in, a reset clock
        // would be expected to fire twice.
        if (keyof[i].second >= 0) model.erase(keyof[i]);
        // About one step in four unsets, and the picked clock may not be set at all, which has to
        // be harmless.
        if (op(gen) == 0) {
            clock_unset(clocks[i]);
            keyof[i] = {0, -1};
            continue;
        }
        double t = START + 1 + slot(gen);
        clock_fset(clocks[i], t);
        keyof[i] = {t, step};
        model[keyof[i]] = i;
    }
    std::vector<int> expected;
    for (const auto &entry : model)
        expected.push_back(entry.second);
    sched_setpollthrottle(COUNT, nullptr);
    // The latest possible time is START + 201, so this one poll covers the whole model.
    poll_at(START + 1000);
    EXPECT_EQ(fired, expected);
    for (t_clock *x : clocks)
        object_free(x);
}

TEST_F(ClockTest, NegativeDelaysFireAtTheNextPoll) {
    struct Case {
        const char *name;
        void (*set)(t_clock *);
        // The two calls differ here: clock_delay raises -5 to 0 and is due at START, while
        // clock_fdelay keeps it and is due at START - 5. Either way a poll at START finds the
        // clock due.
        double due; // relative to START
    };
    const Case cases[] = {
        {"clock_delay", [](t_clock *x) { clock_delay(x, -5); }, 0},
        {"clock_fdelay", [](t_clock *x) { clock_fdelay(x, -5); }, -5},
    };
    for (const Case &k : cases) {
        Log log;
        Tag t{&log, k.name};
        t_clock *x = tag_clock(&t);
        k.set(x);
        EXPECT_DOUBLE_EQ(x->c_due, START + k.due) << k.name;
        poll_at(START);
        EXPECT_EQ(log.names.size(), 1u) << k.name;
        EXPECT_EQ(x->c_list, nullptr) << k.name;
        object_free(x);
    }
}

TEST_F(ClockTest, OffsetDelaysFiringButNotTheLogicalTime) {
    Log log;
    Tag t{&log, "x"};
    t_clock *x = tag_clock(&t);
    // The delay of 10 gives the nominal time and the offset of 5 is added for the due time alone,
    // so the clock waits until START + 15.
    clock_fdelay2(x, 10, 5);
    EXPECT_DOUBLE_EQ(x->c_nominal, START + 10);
    EXPECT_DOUBLE_EQ(x->c_due, START + 15);
    poll_at(START + 14.9);
    EXPECT_TRUE(log.names.empty());
    poll_at(START + 15);
    ASSERT_EQ(log.times.size(), 1u);
    // The function sees the nominal time as its logical time, although the poll stood at START +
    // 15.
    EXPECT_DOUBLE_EQ(log.times[0], START + 10);
    object_free(x);
}

TEST_F(ClockTest, AbsoluteSetsKeepTheirNominalAndDueTimes) {
    Log log;
    Tag t{&log, "x"};
    t_clock *x = tag_clock(&t);
    clock_set(x, 1234);
    EXPECT_DOUBLE_EQ(x->c_nominal, 1234);
    EXPECT_DOUBLE_EQ(x->c_due, 1234);
    clock_fset2(x, 1500.5, 2.5);
    EXPECT_DOUBLE_EQ(x->c_nominal, 1500.5);
    EXPECT_DOUBLE_EQ(x->c_due, 1503);
    // c_list holds the address of the list's head pointer, so it tells which list the clock is in;
    // null means none.
    EXPECT_EQ(x->c_list, &scheduler_main()->s_clocks);
    object_free(x);
}

TEST_F(ClockTest, UnsettingAnUnsetClockOrTwiceDoesNothing) {
    Log log;
    Tag a{&log, "A"}, b{&log, "B"};
    t_clock *ca = tag_clock(&a), *cb = tag_clock(&b);
    clock_unset(ca);
    clock_delay(ca, 5);
    clock_delay(cb, 5);
    clock_unset(ca);
    clock_unset(ca);
    EXPECT_EQ(ca->c_list, nullptr);
    poll_at(START + 5);
    // B firing shows that the repeated unsets of A left the rest of the list intact.
    EXPECT_EQ(log.names, std::vector<std::string>{"B"});
    object_free(ca);
    object_free(cb);
}

TEST_F(ClockTest, FreeingASetClockTakesItOutOfTheList) {
    Log log;
    Tag a{&log, "A"}, b{&log, "B"};
    t_clock *ca = tag_clock(&a), *cb = tag_clock(&b);
    clock_delay(ca, 5);
    clock_delay(cb, 5);
    object_free(ca);
    // ca was set first for the same time and so headed the list; freeing it must move the head on
    // to cb.
    EXPECT_EQ(scheduler_main()->s_clocks, cb);
    poll_at(START + 5);
    EXPECT_EQ(log.names, std::vector<std::string>{"B"});
    object_free(cb);
}

TEST_F(ClockTest, EveryTickClockFiresAtEveryPollBeforeDueClocksUntilUnset) {
    Log log;
    Tag tick{&log, "tick"}, due{&log, "due"};
    t_clock *ct = tag_clock(&tick), *cd = tag_clock(&due);
    clock_everytime_set(ct);
    clock_delay(cd, 0);
    poll_at(START);
    poll_at(START + 1);
    clock_unset(ct);
    poll_at(START + 2);
    // The first poll gives tick, then due; the second gives tick alone, as the due clock fires
    // once; the third gives nothing after the unset.
    EXPECT_EQ(log.names, (std::vector<std::string>{"tick", "due", "tick"}));
    object_free(ct);
    object_free(cd);
}

struct SelfSetter {
    t_clock *clock = nullptr;
    int fired = 0;
};

void self_set(SelfSetter *s) {
    // The count is raised before the test, so firings 1 and 2 set the clock again and firing 3
    // leaves it unset. Without the limit it would keep coming due within the same poll.
    if (++s->fired < 3) clock_delay(s->clock, 0);
}

TEST_F(ClockTest, AFunctionMaySetItsOwnClockAgainWithinThePoll) {
    SelfSetter s;
    s.clock = clock_new_withscheduler(&s, as_method(self_set), nullptr);
    clock_delay(s.clock, 0);
    poll_at(START);
    EXPECT_EQ(s.fired, 3);
    EXPECT_EQ(s.clock->c_list, nullptr);
    object_free(s.clock);
}

struct ContextSeen {
    t_atom_long kind = 0;
    t_object *object = nullptr;
};

void context_fire(ContextSeen *seen) {
    t_eventcontext *c = eventcontext_get();
    // With no current context the kind is recorded as -1 instead of reading through a null
    // pointer.
    seen->kind = c ? c->kind : -1;
    seen->object = c ? c->object : nullptr;
}

TEST_F(ClockTest, FunctionRunsInASchedulerContextForItsOwner) {
    ContextSeen seen;
    t_clock *x = clock_new_withscheduler(&seen, as_method(context_fire), nullptr);
    clock_delay(x, 0);
    poll_at(START);
    EXPECT_EQ(seen.kind, EVENTCONTEXT_SCHEDULER);
    EXPECT_EQ(seen.object, reinterpret_cast<t_object *>(&seen));
    // The context lasts no longer than the call: once the poll is over there is none.
    EXPECT_EQ(eventcontext_get(), nullptr);
    object_free(x);
}

TEST_F(ClockTest, SetOwnerMarksTheOwnersClassAndRefusesNonObjects) {
    using setowner_fn = void (*)(t_clock *, t_object *);
    // The function is reached through its symbol's s_thing, so the compiler cannot check the
    // signature; setowner_fn has to match it by hand.
    auto setowner = reinterpret_cast<setowner_fn>(gensym("clock_setowner")->s_thing);
    ASSERT_NE(setowner, nullptr);
    Log log;
    Tag t{&log, "x"};
    t_clock *x = tag_clock(&t);
    ConsoleCapture console;
    // A Tag is a plain struct and not an object, so the call posts a message and leaves
    // c_purgeowner null.
    setowner(x, reinterpret_cast<t_object *>(&t));
    EXPECT_TRUE(console.posted("trying to set purgebit on non object"));
    EXPECT_EQ(x->c_purgeowner, nullptr);

    t_object *owner = owner_new();
    setowner(x, owner);
    EXPECT_EQ(x->c_purgeowner, owner);
    // The flag sits on the class, so it is not confined to this one owner.
    EXPECT_TRUE(object_class(owner)->c_flags & CLASS_FLAG_PURGE);
    clock_delay(x, 0);
    object_free(owner); // the purge takes the clock out
    EXPECT_EQ(x->c_list, nullptr);
    poll_at(START);
    EXPECT_TRUE(log.names.empty());
    // The purge unset the clock but did not free it, so the test still owns it.
    object_free(x);
}

TEST_F(ClockTest, GetTimeFollowsTheCurrentSchedulerElseTheMainOne) {
    double out = 0;
    clock_getftime(&out);
    EXPECT_DOUBLE_EQ(out, START);
    t_scheduler *s = scheduler_new();
    scheduler_settime(s, 77);
    t_scheduler *previous = scheduler_set(s);
    EXPECT_EQ(previous, scheduler_main());
    EXPECT_DOUBLE_EQ(clock_fgettime(), 77);
    // Back to the main scheduler before s is freed, so that no freed scheduler stays current.
    scheduler_set(nullptr);
    EXPECT_DOUBLE_EQ(clock_fgettime(), START);
    object_free(s);
}

} // namespace
