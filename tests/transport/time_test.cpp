// time value tests: an object's timing attribute set in every unit, printed back, following a
// tempo or signature change as fixed or tempo-relative values do; scheduling with quantize, the
// limiter, listen attributes, the transport attribute and bad input.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "tests/support/console_capture.h"
#include "tests/transport/transport_test_support.h"
#include "transport/time_internal.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_sysmem.h"

namespace {

using schedtest::poll_at;
using schedtest::START;
using transporttest::atoms_of;
using transporttest::text_of;
using transporttest::TransportFixture;

t_symbol *S(const char *s) {
    return gensym(s);
}

// Bounds the stored times but not the count: owner_tick goes on counting after the array is full,
// so calls can exceed this and must not be used as an index unchecked.
constexpr int kMaxCalls = 16;

// An object with the timing attribute "interval" and the listen attribute "intervalms".
struct Owner {
    // Stays the first member, since the pointer from object_alloc is used both as an Owner and,
    // through &ob, as the object.
    t_object ob;
    // Owned by this object and freed in owner_free. It stays null until time_new is called, which
    // one test relies on.
    t_time *interval;
    double intervalms;
    int calls;
    double times[kMaxCalls];
    int reschedules;
};

// Records the scheduler's logical time, not the time of the poll, so a call made late in a pass
// can still be compared exactly with its due time.
void owner_tick(Owner *o, t_atom_long) {
    if (o->calls < kMaxCalls) o->times[o->calls] = clock_fgettime();
    ++o->calls;
}

void owner_reschedule(Owner *o, t_time *) {
    ++o->reschedules;
}

void owner_free(Owner *o) {
    object_free(o->interval);
}

t_class *owner_class() {
    static t_class *c = nullptr;
    static std::once_flag once;
    std::call_once(once, [] {
        c = class_new("ttest_owner", nullptr, as_method(owner_free),
                      static_cast<t_atom_long>(sizeof(Owner)), nullptr, 0);
        // The name must match the one given to time_new later. This call also brings the
        // transport, lookahead, defer and eventlist attributes the tests use; none of them is
        // declared here by hand.
        class_time_addattr(c, "interval", "Interval", 0x8 | 0x20 | 0x100 | 0x200);
        // A plain float at a fixed offset. time_listen is given its name and writes the value's
        // length in milliseconds into it.
        class_addattr(c, attr_offset_new("intervalms", S("float64"), 0, nullptr, nullptr,
                                         offsetof(Owner, intervalms)));
        // Switching the transport attribute sends this message to the owner, so the counter shows
        // how often that happened.
        class_addmethod(c, as_method(owner_reschedule), "reschedule", ATOM_CCALL, 0);
        class_register(S("nobox"), c);
    });
    return c;
}

class TimeValues : public TransportFixture {
  protected:
    // The owners go before the fixture's own teardown because their values still refer to its
    // transport x.
    void TearDown() override {
        for (Owner *o : owners)
            object_free(o);
        TransportFixture::TearDown();
    }

    // A new owner whose value runs on this test's transport.
    Owner *owner(t_atom_long flags) {
        // The counters are not set here; the tests count on object_alloc handing them over as
        // zero.
        auto *o = static_cast<Owner *>(object_alloc(owner_class()));
        o->interval = time_new(&o->ob, S("interval"), as_method(owner_tick), flags);
        // A new value starts on the global transport, so it has to be moved to x, whose tempo and
        // position the test controls.
        object_attr_setsym(&o->ob, S("transport"), itm_getname(x));
        owners.push_back(o);
        return o;
    }

    static t_errcode set(Owner *o, const std::string &text) {
        std::vector<t_atom> av = atoms_of(text);
        return object_attr_setvalueof(&o->ob, S("interval"), static_cast<t_atom_long>(av.size()),
                                      av.data());
    }

    static std::string get(Owner *o) {
        t_atom_long ac = 0;
        t_atom *av = nullptr;
        // With a count of 0 and a null pointer the getter allocates the atoms itself, and the
        // caller must free them once the text is made.
        object_attr_getvalueof(&o->ob, S("interval"), &ac, &av);
        std::string text = text_of(ac, av);
        sysmem_freeptr(av);
        return text;
    }

    // Polls to just before and just after due: the owner is called once more, exactly at due.
    static void expect_call_at(Owner *o, double due) {
        // The count before the call is also the index at which owner_tick will store the next
        // time.
        int before = o->calls;
        poll_at(due - 1);
        EXPECT_EQ(o->calls, before);
        poll_at(due + 1);
        // Has to be an ASSERT: without a new call, times[before] would hold no recorded time. It
        // leaves this helper but not the calling test.
        ASSERT_EQ(o->calls, before + 1);
        EXPECT_NEAR(o->times[before], due, 1e-6);
    }

    std::vector<Owner *> owners;
};

// A quarter lasts 60000 / tempo milliseconds: 500 at 120, 1000 at 60 and 250 at 240.
TEST_F(TimeValues, ValueFiresAfterItsTimeAtTheTempo) {
    struct Case {
        double tempo;
        double ms;
    };
    for (const Case &c : {Case{120, 500}, Case{60, 1000}, Case{240, 250}}) {
        Owner *o = owner(0x10);
        ASSERT_EQ(set(o, "4n"), VEK_ERR_NONE);
        itm_settempo(x, c.tempo);
        itm_resume(x);
        time_schedule(o->interval, nullptr);
        SCOPED_TRACE(c.tempo);
        expect_call_at(o, clock_fgettime() + c.ms);
        // Stops the transport so that the next round sets its tempo and schedules from a standing
        // position.
        itm_pause(x);
    }
}

TEST_F(TimeValues, EachUnitPrintsBackAndFollowsTheTempoAsItsKindDoes) {
    struct Case {
        const char *text;
        t_atom_long flags;
        const char *printed;
        double ms120, ms60;
        bool fixed;
    };
    // At 120 a millisecond is 0.96 ticks, so 480 ticks last 500 ms, and 1000 ms at 60. With flag
    // 1, 2.1.0 is a position: bar 2 beat 1 is tick 1920, or 2000 ms. Flag 2 turns 500 ms into 480
    // ticks, which then follow the tempo; flag 4 turns 4n into 500 ms, which then do not. 2 hz is
    // a period of 500 ms, and 22050 samples are half a second at 44100.
    const Case cases[] = {
        {"500 ms", 0, "500. ms", 500, 500, true},
        {"4n", 0, "4n notevalues", 500, 1000, false},
        {"480 ticks", 0, "480. ticks", 500, 1000, false},
        {"2.1.0", 1, "2 1 0 bbu", 2000, 4000, false},
        {"2 1 0 bars.beats.units", 1, "2 1 0 bars.beats.units", 2000, 4000, false},
        {"2 hz", 0, "2. hz", 500, 500, true},
        {"0:0:1", 0, "0 0 1 0 hh:mm:ss", 1000, 1000, true},
        {"22050 samples", 0, "22050. samples", 500, 500, true},
        {"500 ms", 2, "480. ticks", 500, 1000, false},
        {"250", 2, "250. ticks", 500 * 250 / 480.0, 1000 * 250 / 480.0, false},
        {"4n", 4, "500. ms", 500, 500, true},
    };
    for (const Case &c : cases) {
        // The round before left the tempo at 60. It must be 120 before the value is set, because
        // flags 2 and 4 convert at the tempo of that moment.
        itm_settempo(x, 120);
        Owner *o = owner(c.flags);
        ASSERT_EQ(set(o, c.text), VEK_ERR_NONE) << c.text;
        EXPECT_EQ(get(o), c.printed) << c.text;
        EXPECT_EQ(time_isfixedunit(o->interval) != 0, c.fixed) << c.text;
        EXPECT_DOUBLE_EQ(time_getms(o->interval), c.ms120) << c.text;
        itm_settempo(x, 60);
        EXPECT_DOUBLE_EQ(time_getms(o->interval), c.ms60) << c.text;
        EXPECT_EQ(get(o), c.printed) << c.text;
    }
}

TEST_F(TimeValues, ListenAttributeMirrorsTheValueInMilliseconds) {
    Owner *relative = owner(0);
    Owner *fixed = owner(0);
    set(relative, "4n");
    set(fixed, "250 ms");
    // The values were set before listening began, so the attribute has to be filled by this call
    // and not by the next change.
    time_listen(relative->interval, S("intervalms"), 0);
    time_listen(fixed->interval, S("intervalms"), 0);
    EXPECT_DOUBLE_EQ(relative->intervalms, 500);
    EXPECT_DOUBLE_EQ(fixed->intervalms, 250);
    // Nothing touches the values themselves here; the tempo change alone must reach the listener.
    itm_settempo(x, 60);
    EXPECT_DOUBLE_EQ(relative->intervalms, 1000);
    EXPECT_DOUBLE_EQ(fixed->intervalms, 250);
    set(relative, "8n");
    // 8n is 240 ticks, and at 60 a millisecond is 0.48 ticks, which gives 500 ms.
    EXPECT_DOUBLE_EQ(relative->intervalms, 500);
}

TEST_F(TimeValues, QuantizeMovesTheEventToAMultiple) {
    struct Case {
        const char *value, *quantum;
        double position, due;
    };
    // The due tick is position plus value, moved to a multiple of the quantum that is not behind
    // the position. 1000 + 1920 = 2920 goes down to 2880, while 100 + 480 = 580 goes up to 1920,
    // as the multiple below it is 0. A quantum of 0 leaves 1480 as it is.
    const Case cases[] = {
        {"480 ticks", "1n", 1000, 1920},
        {"480 ticks", "1n", 100, 1920},
        {"1920 ticks", "480 ticks", 1000, 2880},
        {"480 ticks", "0 ticks", 1000, 1480},
    };
    for (const Case &c : cases) {
        Owner *o = owner(0x10);
        set(o, c.value);
        // Belongs to the test: owner_free releases just the interval, so this value is freed at
        // the end of the round.
        t_time *q = time_new(&o->ob, S("quantize"), nullptr, 0);
        std::vector<t_atom> av = atoms_of(c.quantum);
        time_setvalue(q, nullptr, static_cast<t_atom_long>(av.size()), av.data());
        itm_seek(x, itm_getticks(x), c.position, 0);
        time_schedule(o->interval, q);
        // Reads the tick at which the event is filed, so the transport need not run.
        EXPECT_DOUBLE_EQ(o->interval->t_event->c_time, c.due) << c.value << " at " << c.position;
        time_stop(o->interval);
        // A null c_itm shows that the event is no longer filed with a transport.
        EXPECT_EQ(o->interval->t_event->c_itm, nullptr);
        object_free(q);
    }
}

TEST_F(TimeValues, LimiterCallsOncePerInterval) {
    struct Case {
        const char *value;
        double interval;
    };
    for (const Case &c : {Case{"100 ms", 100}, Case{"4n", 500}}) {
        Owner *o = owner(0x30);
        set(o, c.value);
        itm_resume(x);
        double now = clock_fgettime();
        // The first request calls at once; the next two fall inside the interval and are merged
        // into one call at its end, so three requests give two calls.
        for (int i = 0; i < 3; ++i)
            time_schedule_limit(o->interval, nullptr);
        EXPECT_EQ(o->calls, 1) << c.value;
        SCOPED_TRACE(c.value);
        expect_call_at(o, now + c.interval);
        itm_pause(x);
    }
}

TEST_F(TimeValues, TransportAttributeNamesAndSwitchesTheTransport) {
    // Made by hand because owner() would already have created the value and switched its
    // transport, the two steps under test.
    auto *plain = static_cast<Owner *>(object_alloc(owner_class()));
    EXPECT_EQ(time_getnamed(&plain->ob, S("interval")), nullptr);
    EXPECT_EQ(object_attr_getsym(&plain->ob, S("transport")), S(""));
    plain->interval = time_new(&plain->ob, S("interval"), as_method(owner_tick), 0x10);
    EXPECT_EQ(time_getnamed(&plain->ob, S("interval")), plain->interval);
    EXPECT_EQ(object_attr_getsym(&plain->ob, S("transport")), S("internal"));
    EXPECT_EQ(time_getitm(plain->interval), itm_getglobal());
    object_attr_setsym(&plain->ob, S("transport"), itm_getname(x));
    EXPECT_EQ(object_attr_getsym(&plain->ob, S("transport")), itm_getname(x));
    EXPECT_EQ(time_getitm(plain->interval), x);
    // Creating the value sends no reschedule; the one counted comes from the switch to x.
    EXPECT_EQ(plain->reschedules, 1);
    object_free(plain);
}

TEST_F(TimeValues, CompanionAttributes) {
    Owner *o = owner(0);
    object_attr_setfloat(&o->ob, S("lookahead"), 12);
    // The field holds the negated attribute, and the getter turns the sign back.
    EXPECT_DOUBLE_EQ(o->interval->t_lookahead, -12);
    EXPECT_DOUBLE_EQ(object_attr_getfloat(&o->ob, S("lookahead")), 12);
    object_attr_setlong(&o->ob, S("defer"), 1);
    EXPECT_EQ(o->interval->t_defer, 1);
    object_attr_setsym(&o->ob, S("eventlist"), S("verse"));
    EXPECT_EQ(object_attr_getsym(&o->ob, S("eventlist")), S("verse"));
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    class_attr_attr_getvalueof(owner_class(), S("interval"), S("units"), &ac, &av);
    EXPECT_EQ(text_of(ac, av), "ms hh:mm:ss ticks bars.beats.units notevalues hz samples");
    sysmem_freeptr(av);
}

TEST_F(TimeValues, BadInputPostsAnErrorAndKeepsTheValue) {
    Owner *o = owner(0x10);
    set(o, "4n");
    for (const char *bad : {"5 furlongs", "abc", "1 x 2"}) {
        // A fresh capture for each input, so a message from the round before cannot satisfy the
        // check.
        ConsoleCapture console;
        EXPECT_NE(set(o, bad), VEK_ERR_NONE) << bad;
        EXPECT_TRUE(console.posted("interval: not a time value; the value is unchanged")) << bad;
        EXPECT_EQ(get(o), "4n notevalues") << bad;
        EXPECT_DOUBLE_EQ(time_getticks(o->interval), 480) << bad;
    }
    // The selector alone carries the value, with no atoms behind it.
    EXPECT_EQ(time_setvalue(o->interval, S("8n"), 0, nullptr), VEK_ERR_NONE); // a selector leads
    EXPECT_EQ(get(o), "8n notevalues");
}

// A 4/4 bar has 1920 ticks and a 3/4 bar 1440. Two bars as a length go from 3840 to 2880 ticks, or
// 3000 ms at 120; the start of bar 2 as a position goes from 1920 to 1440, which is reached after
// 1500 ms.
TEST_F(TimeValues, SignatureChangeRecomputesBarsBeatsUnits) {
    Owner *listening = owner(0);
    set(listening, "2.0.0");
    EXPECT_DOUBLE_EQ(time_getticks(listening->interval), 3840);
    time_listen(listening->interval, S("intervalms"), 0);
    Owner *permanent = owner(0x10 | 0x80 | 0x1);
    set(permanent, "2.1.0");
    // The event is filed by setting the value; time_schedule is not called for it.
    EXPECT_DOUBLE_EQ(permanent->interval->t_event->c_time, 1920);
    itm_settimesignature(x, 3, 4);
    EXPECT_DOUBLE_EQ(time_getticks(listening->interval), 2880);
    EXPECT_DOUBLE_EQ(listening->intervalms, 3000);
    EXPECT_DOUBLE_EQ(permanent->interval->t_event->c_time, 1440);
    itm_resume(x);
    expect_call_at(permanent, clock_fgettime() + 1500);
}

TEST_F(TimeValues, PhaseFollowsThePosition) {
    Owner *o = owner(0);
    set(o, "4n");
    itm_seek(x, 0, 600, 0);
    double phase = -1, slope = -1, at = -1;
    time_getphase(o->interval, &phase, &slope, &at);
    // 600 ticks are 1.25 quarters, and the phase is the fraction left over.
    EXPECT_DOUBLE_EQ(phase, 0.25);
    EXPECT_DOUBLE_EQ(slope, 0); // stopped
    EXPECT_DOUBLE_EQ(at, 600);
    itm_resume(x);
    time_getphase(o->interval, &phase, &slope, &at);
    EXPECT_DOUBLE_EQ(slope, 1.0 / 22050); // 500 ms at 44100 Hz
}

} // namespace
