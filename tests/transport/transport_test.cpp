// transport tests: the registry and the global transport, events run in tick order at the
// logical times the tempo gives, seeks, pause and resume, tempo and signature changes while
// events are pending, clock sources and their notifications; bars, beats and the anchor.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/console_capture.h"
#include "tests/transport/transport_test_support.h"
#include "vek_attr.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_sysmem.h"

namespace {

using schedtest::poll_at;
using schedtest::START;
using transporttest::Rec;
using transporttest::rec_run;
using transporttest::TransportFixture;

t_symbol *S(const char *s) {
    return gensym(s);
}

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class Transport : public TransportFixture {};

TEST_F(Transport, GlobalTransportIsInternalAndPublishesItsHostRecord) {
    t_itm *g = itm_getglobal();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(itm_getname(g), S("internal"));
    EXPECT_EQ(object_classname(g), S("itm"));
    // The record is published through the s_thing of a known symbol, which is how code without a
    // pointer to the transport can find it.
    auto *h = reinterpret_cast<t_plugsync_host *>(S("##plugsync_host##")->s_thing);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->h_itm, g);
    // The fields are read after this call, which brings them up to date with the transport.
    h->h_update(h);
    EXPECT_EQ(h->h_flags, 0x1e);
    EXPECT_EQ(h->h_numerator, 4);
    EXPECT_EQ(h->h_denominator, 4);
    EXPECT_FLOAT_EQ(h->h_beatquarters, 1.0f);
    // Compared with the attribute and not with a fixed number, since the global transport is not
    // made anew by this test.
    EXPECT_DOUBLE_EQ(h->h_tempo, object_attr_getfloat(&g->i_ob, S("tempo")));
    // 2646000 is 60 * 44100, so at a tempo of 120 a quarter would take 22050 samples.
    EXPECT_DOUBLE_EQ(h->h_samplesperquarter, 2646000.0 / h->h_tempo);
}

// A name is looked up within one scheduler, and a null scheduler finds x here. The last argument
// decides whether a missing transport is created (1) or null is returned (0), so the same name can
// stand for two transports on two schedulers.
TEST_F(Transport, NamesFindTheTransportOfTheirScheduler) {
    for (const char *name : {"", "<default>", "internal"})
        EXPECT_EQ(itm_getnamed(S(name), nullptr, nullptr, 0), itm_getglobal()) << name;
    EXPECT_EQ(itm_getnamed(itm_getname(x), nullptr, nullptr, 0), x);
    EXPECT_EQ(itm_getnamed(S(unique_name("nothere").c_str()), nullptr, nullptr, 0), nullptr);
    t_scheduler *other = scheduler_new();
    t_itm *apart = itm_getnamed(itm_getname(x), other, nullptr, 1);
    ASSERT_NE(apart, nullptr);
    EXPECT_NE(apart, x);
    EXPECT_EQ(apart->i_scheduler, other);
    EXPECT_EQ(itm_getnamed(itm_getname(x), other, nullptr, 0), apart);
    EXPECT_EQ(itm_getnamed(itm_getname(x), nullptr, nullptr, 0), x);
    // The test has taken no reference to this transport so far. Taking one and dropping it again
    // releases the transport while its scheduler still exists.
    itm_dereference(itm_reference(apart));
    object_free(other);
}

// An empty name gives the global transport, and a name gives the one registered under it.
TEST_F(Transport, ObjectsOutsideAHostUseTheMainSchedulersTransport) {
    t_object *o = schedtest::owner_new();
    EXPECT_EQ(itm_getfromarg(o, S("")), itm_getglobal());
    EXPECT_EQ(itm_getfromarg(o, itm_getname(x)), x);
    object_free(o);
}

TEST_F(Transport, SecondTransportKeepsItsOwnTempoAndPosition) {
    // The test holds its own reference to y for as long as it uses it, and gives it back at the
    // end.
    t_itm *y = itm_reference(itm_new(S(unique_name("tr2").c_str()), nullptr, nullptr));
    itm_settempo(y, 60);
    itm_resume(x);
    itm_resume(y);
    poll_at(START + 1000);
    // After 1000 ms, x at 0.96 ticks a millisecond stands at 960 and y at 0.48 stands at 480.
    EXPECT_NEAR(itm_getticks(x), 960, 1e-6);
    EXPECT_NEAR(itm_getticks(y), 480, 1e-6);
    EXPECT_DOUBLE_EQ(object_attr_getfloat(&x->i_ob, S("tempo")), 120);
    itm_dereference(y);
}

TEST_F(Transport, EventsRunInTickOrderAtTheirLogicalTimes) {
    Rec *late = event("late");
    Rec *first = event("first");
    Rec *second = event("second");
    itm_resume(x);
    // The latest event is filed first, so a run in filing order would fail. itmclock_delay counts
    // from the current position, while itmclock_set takes a tick on the transport.
    itmclock_delay(late->event, x, nullptr, 960, 0);
    itmclock_delay(first->event, x, nullptr, 480, 0);
    itmclock_delay(second->event, x, nullptr, 480, 0); // same tick: after the one set before
    // 480 ticks are due 500 ms after START; one millisecond before that nothing may have run.
    poll_at(START + 499);
    EXPECT_TRUE(names.empty());
    poll_at(START + 501);
    poll_at(START + 1001);
    // An ASSERT, because the lines below index into times and ticks.
    ASSERT_EQ(names, (std::vector<std::string>{"first", "second", "late"}));
    EXPECT_NEAR(times[0], START + 500, 1e-6);
    EXPECT_NEAR(times[2], START + 1000, 1e-6);
    EXPECT_DOUBLE_EQ(ticks[0], first->event->c_time); // the task sees its own tick as position
}

// The pass is armed for tick 480. The event at 482 is two ticks ahead and runs with it; the one at
// 484 is four ahead and waits for a pass of its own.
TEST_F(Transport, RegularEventsRunUpToThreeTicksEarly) {
    Rec *anchor = event("anchor");
    Rec *near = event("near");
    Rec *far = event("far");
    itm_resume(x);
    itmclock_set(anchor->event, x, nullptr, 480);
    itmclock_set(near->event, x, nullptr, 482);
    itmclock_set(far->event, x, nullptr, 484);
    poll_at(START + 501);
    EXPECT_EQ(names, (std::vector<std::string>{"anchor", "near"}));
    EXPECT_EQ(far->event->c_itm, x); // re-armed, not run
    // Tick 484 falls about 504.2 ms after START, so this poll is just late enough.
    poll_at(START + 505);
    EXPECT_EQ(names.back(), "far");
}

// The limit keeps one pass from running on without end. The event left over stays filed, but the
// clock is not armed for it, so it waits until something else arms the clock.
TEST_F(Transport, OnePassRunsAtMostThreeHundredEvents) {
    for (int i = 0; i < 301; ++i)
        event("e" + std::to_string(i));
    itm_resume(x);
    for (auto &r : recs)
        itmclock_set(r->event, x, nullptr, 10);
    poll_at(START + 100);
    EXPECT_EQ(names.size(), 300u);
    poll_at(START + 200);
    EXPECT_EQ(names.size(), 300u); // nothing re-armed the clock
    Rec *extra = event("extra");
    // Filing this event arms the clock again. It is due at the current position, about tick 192,
    // so the leftover from tick 10 runs before it.
    itmclock_delay(extra->event, x, nullptr, 0, 0);
    poll_at(START + 300);
    ASSERT_EQ(names.size(), 302u);
    EXPECT_EQ(names[300], "e300");
}

TEST_F(Transport, SeekRetimesRegularEvents) {
    struct Case {
        const char *name;
        double time;
        t_atom_long quantum;
        bool whilerunning;
        double after;
    };
    // The seek goes from 1000 to 5000. An event ahead keeps its distance: 1200 becomes 5200. One
    // behind goes to the new position if it was set while stopped, but keeps its distance if it
    // was set while running: 900 becomes 4900. With a quantum of 480 the event lands on 5280, the
    // first multiple after 5000, yet one just two ticks behind the new position stays at 4998.
    const Case cases[] = {
        {"later", 1200, 0, false, 5200},
        {"earlier, set stopped", 900, 0, false, 5000},
        {"earlier, set running", 900, 0, true, 4900},
        {"quantum", 1000, 480, false, 5280},
        {"quantum, just behind", 4998, 480, false, 4998},
    };
    std::vector<Rec *> events;
    for (const Case &c : cases) {
        Rec *r = event(c.name);
        // The transport runs just while the event is filed, which is what the event remembers. No
        // poll happens in between, so the position does not move.
        if (c.whilerunning) itm_resume(x);
        itmclock_set(r->event, x, nullptr, c.time);
        // Written straight into the event after filing, so the seek is what first makes use of it.
        r->event->c_quantum = c.quantum;
        if (c.whilerunning) itm_pause(x);
        events.push_back(r);
    }
    // The old position is passed in, and distances are counted from it, although the transport has
    // not been at 1000.
    itm_seek(x, 1000, 5000, 0);
    for (size_t i = 0; i < events.size(); ++i)
        EXPECT_DOUBLE_EQ(events[i]->event->c_time, cases[i].after) << cases[i].name;
    EXPECT_DOUBLE_EQ(itm_getticks(x), 5000);
}

// Records the run first and then seeks from inside the running pass, which changes the ticks of
// events that pass has yet to look at.
void seek_to_start(Rec *r) {
    rec_run(r);
    itm_seek(r->itm, itm_getticks(r->itm), 0, 0);
}

TEST_F(Transport, TaskThatSeeksEndsThePass) {
    Rec *seeker = event("seeker");
    Rec *other = event("other");
    // Swaps in the seeking task while the event still passes its Rec as the argument.
    seeker->event->c_task = as_method(seek_to_start);
    itm_resume(x);
    itmclock_set(seeker->event, x, nullptr, 480);
    // At 481 this event is close enough to run in the same pass as 480, so its absence afterwards
    // shows that the seek ended the pass.
    itmclock_set(other->event, x, nullptr, 481);
    poll_at(START + 501);
    EXPECT_EQ(names, (std::vector<std::string>{"seeker"}));
    // The seek from 480 to 0 moves 481 to 1, which is due about a millisecond after the seek.
    EXPECT_DOUBLE_EQ(other->event->c_time, 1); // moved with the seek and re-armed by it
    poll_at(START + 503);
    EXPECT_EQ(names, (std::vector<std::string>{"seeker", "other"}));
}

TEST_F(Transport, TempoChangeMovesPendingEventsInSchedulerTime) {
    Rec *a = event("a");
    Rec *b = event("b");
    itm_resume(x);
    itmclock_set(a->event, x, nullptr, 960);
    itmclock_set(b->event, x, nullptr, 1440);
    poll_at(START + 250); // position 240
    // The position must not jump at the change: the ticks passed so far keep the old tempo, and
    // just the remaining ones take the new one.
    EXPECT_EQ(itm_settempo(x, 60), VEK_ERR_NONE);
    EXPECT_NEAR(itm_getticks(x), 240, 1e-6);
    poll_at(START + 1749); // 720 ticks left at 0.48 a millisecond
    EXPECT_TRUE(names.empty());
    poll_at(START + 1751);
    poll_at(START + 2751);
    ASSERT_EQ(names, (std::vector<std::string>{"a", "b"}));
    EXPECT_NEAR(times[0], START + 1750, 1e-6);
    // At the change 1440 - 240 = 1200 ticks are left, which take 2500 ms at tempo 60, counted from
    // START + 250.
    EXPECT_NEAR(times[1], START + 2750, 1e-6);
}

// The first 500 ms use up 480 of the 960 ticks. The 4500 ms of pause do not count, so the other
// 480 ticks end 500 ms after the resume at START + 5000.
TEST_F(Transport, PauseHoldsThePositionAndResumeRunsOn) {
    Rec *a = event("a");
    itm_resume(x);
    itmclock_set(a->event, x, nullptr, 960);
    poll_at(START + 500);
    itm_pause(x);
    EXPECT_EQ(itm_getstate(x), 0);
    poll_at(START + 5000);
    EXPECT_TRUE(names.empty());
    EXPECT_NEAR(itm_getticks(x), 480, 1e-6);
    itm_resume(x);
    poll_at(START + 5501);
    ASSERT_EQ(names, (std::vector<std::string>{"a"}));
    EXPECT_NEAR(times[0], START + 5500, 1e-6);
}

// A tempo of zero or below is refused both through the function and through the attribute, with
// the same message, and the old tempo stays in force.
TEST_F(Transport, BadTempoIsRefusedWithItsMessage) {
    for (double bad : {0.0, -5.0}) {
        ConsoleCapture console;
        EXPECT_NE(itm_settempo(x, bad), VEK_ERR_NONE);
        EXPECT_TRUE(console.posted("cannot set master clock tempo negative or zero")) << bad;
        EXPECT_DOUBLE_EQ(object_attr_getfloat(&x->i_ob, S("tempo")), 120);
    }
    ConsoleCapture console;
    object_attr_setfloat(&x->i_ob, S("tempo"), -1);
    EXPECT_TRUE(console.posted("cannot set master clock tempo negative or zero"));
    EXPECT_DOUBLE_EQ(object_attr_getfloat(&x->i_ob, S("tempo")), 120);
}

TEST_F(Transport, SameTempoTwiceDoesNothingTheSecondTime) {
    itm_resume(x);
    poll_at(START + 100);
    itm_settempo(x, 90);
    // A tempo change takes a new reference time. The poll that follows moves the scheduler on by
    // 100 ms, so a second change would give a different number here.
    double reftime = x->i_reftime;
    poll_at(START + 200);
    itm_settempo(x, 90);
    EXPECT_DOUBLE_EQ(x->i_reftime, reftime);
}

TEST_F(Transport, AttributesReadTheClockSource) {
    EXPECT_DOUBLE_EQ(object_attr_getfloat(&x->i_ob, S("sr")), 44100);
    // The sampling rate can be read but not set through the attribute.
    EXPECT_NE(object_attr_setfloat(&x->i_ob, S("sr"), 48000), VEK_ERR_NONE);
    EXPECT_EQ(object_attr_getsym(&x->i_ob, S("clocksource")), S("internal"));
    EXPECT_EQ(object_attr_getchar(&x->i_ob, S("externalsync")), 0);
}

// An outside clock source whose answers a test sets.
struct Outside {
    double ticks = 0;
    t_atom_long state = 0;
};
// Global because the callbacks receive just the source and the transport, with no pointer for the
// test's own data. It outlives a test, so each use must reset it.
Outside g_outside;

void outside_ticks(t_itm_clocksource *, t_itm *, double *out) {
    *out = g_outside.ticks;
}

t_atom_long outside_state(t_itm_clocksource *, t_itm *) {
    return g_outside.state;
}

TEST_F(Transport, OutsideClockSourceDrivesTheTransport) {
    t_symbol *name = S(unique_name("outside").c_str());
    t_itm_clocksource *src = itm_clocksource_getnamed(name, 1);
    ASSERT_NE(src, nullptr);
    EXPECT_EQ(itm_clocksource_getnamed(name, 0), src);
    t_itm *y = itm_reference(itm_new(S(unique_name("follower").c_str()), nullptr, name));
    EXPECT_DOUBLE_EQ(object_attr_getfloat(&y->i_ob, S("tempo")), 127); // a new record's tempo
    EXPECT_EQ(object_attr_getchar(&y->i_ob, S("externalsync")), 1);
    // The callbacks are put in after y has been attached to the source, so they are looked up when
    // needed and not copied at creation.
    src->c_getticks = outside_ticks;
    src->c_getstate = outside_state;
    g_outside = {};
    // Pause and resume do not reach an outside source, so the state goes on following its answer,
    // which is 0.
    itm_pause(y);
    itm_resume(y); // the internal clock only
    EXPECT_EQ(itm_getstate(y), 0);
    // Changing the answers is not enough by itself; the notification below tells the transport
    // that its source has a new state.
    g_outside = {1000, 1};
    double d = 1;
    object_notify(src, S("updatestate"), &d);
    EXPECT_EQ(itm_getstate(y), 1);
    EXPECT_DOUBLE_EQ(itm_getticks(y), 1000);
    t_itm_timesigdata sig{3, 4, 0, 1};
    // The source passes its signature on as data of the notification, and the transport takes it
    // over.
    object_notify(src, S("timesigchanged"), &sig);
    EXPECT_EQ(y->i_numerator, 3);
    t_atom_long count = 0;
    t_symbol **all = nullptr;
    itm_getclocksources(&count, &all);
    EXPECT_NE(std::find(all, all + count, name), all + count);
    // The array was allocated for the caller; the symbols in it are not freed.
    sysmem_freeptr(all);
    // "default" is accepted as a name for the internal clock and reads back as "internal". It also
    // takes y off the outside source before y is released.
    object_attr_setsym(&y->i_ob, S("clocksource"), S("default"));
    EXPECT_EQ(object_attr_getsym(&y->i_ob, S("clocksource")), S("internal"));
    itm_dereference(y);
}

// Permanent events are not moved by the seek to 100. The pass there runs those at most one tick
// behind: 99.5 is half a tick late and runs, 98.5 is one and a half late and is passed over.
TEST_F(Transport, PermanentEventsRunWithinOneTickOfThePass) {
    Rec *skipped = event("skipped", true);
    Rec *near = event("near", true);
    Rec *due = event("due", true);
    itmclock_set(skipped->event, x, nullptr, 98.5);
    itmclock_set(near->event, x, nullptr, 99.5);
    itmclock_set(due->event, x, nullptr, 100);
    itm_seek(x, 0, 100, 0);
    itm_resume(x);
    poll_at(START + 10);
    EXPECT_EQ(names, (std::vector<std::string>{"near", "due"}));
    EXPECT_EQ(due->event->c_itm, x); // permanent events stay filed
}

TEST_F(Transport, DumpNamesTheOwnersOfEvents) {
    t_object *o = schedtest::owner_new();
    // A regular event with an owner; the one after it is permanent and has none, so both lists and
    // both ways of naming an owner are printed.
    t_itmclock *e = itmclock_new(o, nullptr, nullptr, 0, 0);
    t_itmclock *orphan = itmclock_new(nullptr, nullptr, nullptr, 0, 1);
    itmclock_set(e, x, nullptr, 1000);
    itmclock_set(orphan, x, nullptr, 20);
    ConsoleCapture console;
    itm_dump(x);
    std::string n = itm_getname(x)->s_name;
    EXPECT_EQ(console.texts(),
              (std::vector<std::string>{n + " regular list:", "schedtest_owner 1000.00",
                                        n + " permanent list:", "<no owner> 20.00"}));
    object_free(e);
    object_free(orphan);
    object_free(o);
}

// ---- bars, beats and the time signature

struct BbuCase {
    t_atom_long n, d;
    double ticks;
    t_atom_long bars, beats;
    double units;
    // True for a position, where bars and beats count from 1; false for a length, where they count
    // from 0. Tick 1920 in 4/4 is 2.1.0 as a position and 1.0.0 as a length.
    bool position;
};

TEST(TransportBars, TicksAndBarsBeatsUnitsBothWays) {
    // These tests run without the fixture, so the ticks per quarter have to be set here for the
    // table to hold.
    itm_setresolution(480);
    // A beat is 1920 / d ticks. In 7/16 that is 120 and a bar is 840, so 1000 leaves 160: beat 2
    // and 40 units. In 6/8 a bar is 1440, so 2160 leaves 720, three beats of 240, which is bar 2
    // beat 4.
    const BbuCase cases[] = {
        {4, 4, 1920, 2, 1, 0, true},    {4, 4, 1920, 1, 0, 0, false},
        {4, 4, 2000, 2, 1, 80, true},   {4, 4, 3120, 2, 3, 240, true},
        {4, 4, 3120, 1, 2, 240, false}, {6, 8, 2160, 2, 4, 0, true},
        {6, 8, 1500, 2, 1, 60, true},   {3, 4, 0, 1, 1, 0, true},
        {7, 16, 1000, 2, 2, 40, true},  {5, 4, 2400, 1, 0, 0, false},
    };
    for (const BbuCase &c : cases) {
        t_atom_long bars = 0, beats = 0;
        double units = 0, back = 0;
        itm_tickstobarbeatunits_timesig(c.n, c.d, c.ticks, &bars, &beats, &units, c.position);
        EXPECT_EQ(bars, c.bars) << c.n << "/" << c.d << " " << c.ticks;
        EXPECT_EQ(beats, c.beats) << c.n << "/" << c.d << " " << c.ticks;
        EXPECT_DOUBLE_EQ(units, c.units) << c.n << "/" << c.d << " " << c.ticks;
        // Converts the results just computed, not the table's entries, so the two functions are
        // checked as inverses.
        itm_barbeatunitstoticks_timesig(c.n, c.d, bars, beats, units, &back, c.position);
        EXPECT_DOUBLE_EQ(back, c.ticks) << c.n << "/" << c.d << " " << c.ticks;
    }
}

TEST(TransportBars, PositionsAroundBarOne) {
    struct Case {
        t_atom_long bar, beat;
        double ticks;
    };
    // Bar 0 is read as bar 1, so both give tick 0, and bar -1 is the bar right before bar 1.
    for (const Case &c : {Case{1, 1, 0}, Case{2, 1, 1920}, Case{0, 1, 0}, Case{-1, 1, -1920}}) {
        double ticks = 0;
        itm_barbeatunitstoticks_timesig(4, 4, c.bar, c.beat, 0, &ticks, 1);
        EXPECT_DOUBLE_EQ(ticks, c.ticks) << c.bar << "." << c.beat;
    }
}

TEST_F(Transport, SignatureChangeMovesTheAnchor) {
    struct Case {
        char reset;
        double later;
        t_atom_long bar, beat;
        t_atom_long anchorbar, anchorbeat;
    };
    // In 4/4, tick 2400 is bar 2 beat 2. With the reset, a new bar 3 begins there, and one 3/4 bar
    // of 1440 ticks later it is bar 4. Without it the count goes on from 2.2 in 3/4: beats 2 and 3
    // take 960 ticks, and then bar 3 begins.
    for (const Case &c : {Case{1, 2400 + 3 * 480, 4, 1, 3, 1}, Case{0, 2400 + 960, 3, 1, 2, 2}}) {
        t_itm *y = itm_reference(itm_new(S(unique_name("sig").c_str()), nullptr, nullptr));
        object_attr_setchar(&y->i_ob, S("resetbarcount"), c.reset);
        itm_seek(y, 0, 2400, 0);
        itm_settimesignature(y, 3, 4);
        EXPECT_EQ(y->i_anchorbar, c.anchorbar);
        EXPECT_EQ(y->i_anchorbeat, c.anchorbeat);
        EXPECT_DOUBLE_EQ(y->i_anchorticks, 2400);
        t_atom_long bar = 0, beat = 0;
        double units = -1;
        itm_tickstobarbeatunits(y, c.later, &bar, &beat, &units, 1);
        EXPECT_EQ(bar, c.bar) << int(c.reset);
        EXPECT_EQ(beat, c.beat) << int(c.reset);
        EXPECT_DOUBLE_EQ(units, 0);
        double back = 0;
        // The way back has to start from the same anchor, or ticks after the change would not
        // return to their value.
        itm_barbeatunitstoticks(y, bar, beat, units, &back, 1);
        EXPECT_DOUBLE_EQ(back, c.later);
        itm_dereference(y);
    }
}

TEST_F(Transport, SignatureInputIsCheckedAndSameSignatureIsQuiet) {
    t_atom_long n = 0, d = 0;
    itm_settimesignature(x, 5, 0); // a denominator of 0 counts as 1
    itm_gettimesignature(x, &n, &d);
    EXPECT_EQ(n, 5);
    EXPECT_EQ(d, 1);
    // A numerator of zero or below and a negative denominator are refused; the message shows the
    // numbers as they were passed, and 5/1 stays in force.
    const std::pair<t_atom_long, t_atom_long> bads[] = {{0, 4}, {-3, 4}, {4, -4}};
    for (const auto &bad : bads) {
        ConsoleCapture console;
        itm_settimesignature(x, bad.first, bad.second);
        EXPECT_TRUE(console.posted("bad time signature " + std::to_string(bad.first) + "/" +
                                   std::to_string(bad.second)));
        itm_gettimesignature(x, &n, &d);
        EXPECT_EQ(n, 5);
        EXPECT_EQ(d, 1);
    }
    // Cleared by hand, because the change to 5/1 above may have left it set; it must then stay 0
    // when the same signature comes again.
    x->i_timesigchanged = 0;
    itm_settimesignature(x, 5, 1);
    EXPECT_EQ(x->i_timesigchanged, 0);
}

TEST_F(Transport, NextUnitAndNextBeat) {
    struct Case {
        double position;
        t_atom_long n, d;
        double unit, next, nextbeat;
    };
    // Both results are distances in ticks, not positions, and are 0 when the position lies on a
    // boundary. From 1000 the next multiple of 480 is 1440, which is 440 away; in 6/8 a beat is
    // 240 ticks, so the next one at 1200 is 200 away.
    const Case cases[] = {
        {1000, 4, 4, 480, 440, 440},
        {960, 4, 4, 480, 0, 0},
        {1000, 6, 8, 480, 440, 200},
        {0, 4, 4, 120, 0, 0},
    };
    for (const Case &c : cases) {
        itm_settimesignature(x, c.n, c.d);
        itm_seek(x, itm_getticks(x), c.position, 0);
        EXPECT_DOUBLE_EQ(itm_nextunit(x, c.unit), c.next) << c.position;
        EXPECT_DOUBLE_EQ(itm_nextbeat(x), c.nextbeat) << c.position;
    }
}

} // namespace
