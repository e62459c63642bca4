// setclock tests: clients fired as the time passes, the update interval's bounds, followers,
// the fallback to the scheduler, time sources and the texts posted.
#include "tests/runtime/sched_test_support.h"

#include <cinttypes>
#include <cstdio>
#include <string>

#include "tests/support/console_capture.h"
#include "tests/support/unique_name.h"
#include "vek_atom.h"
#include "vek_inout.h"
#include "vek_setclock.h"
#include "vek_symbol.h"

using namespace schedtest;

namespace {

// What a client saw when it fired.
struct Client {
    t_setclock *base = nullptr;
    std::vector<double> seen; // the setclock's time during each call
    bool again = false;       // sets itself again at once
    t_clock *clock = nullptr;
};

// Reads the time through setclock_fgettime, so the same function serves a setclock and, with a
// null base, the scheduler.
void client_fire(Client *c, double) {
    c->seen.push_back(setclock_fgettime(c->base));
    if (c->again) setclock_fdelay(c->base, c->clock, 0);
}

// A receiver of floats.
struct Receiver {
    // Must stay first: object_alloc's result is cast to Receiver, and &r->ob is passed as the
    // object.
    t_object ob;
    double last;
    int count;
};

void receiver_float(Receiver *r, double f) {
    r->last = f;
    r->count++;
}

t_class *receiver_class() {
    // Built once on first use and shared afterwards. Its size is that of the whole Receiver, so
    // object_alloc leaves room for last and count.
    static t_class *c = [] {
        t_class *k = class_new("setclocktest_receiver", nullptr, nullptr,
                               static_cast<t_atom_long>(sizeof(Receiver)), nullptr, 0);
        class_addmethod(k, as_method(receiver_float), "float", ATOM_FLOAT, 0);
        return k;
    }();
    return c;
}

// Keeps the setclocks and clocks a test makes and frees them afterwards. A test that frees a
// setclock itself must take it out of made_ first, or it would be freed twice.
class SetclockTest : public SchedFixture {
  protected:
    void TearDown() override {
        // Newest first, so followers go before the master they joined and the name is not handed
        // on during cleanup. The clocks come after the setclocks, since freeing a setclock takes
        // its clients off its list.
        for (auto it = made_.rbegin(); it != made_.rend(); ++it)
            object_free(*it);
        for (t_clock *c : clocks_)
            object_free(c);
        SchedFixture::TearDown();
    }
    // A new setclock of the name with the optional mode and divisor.
    t_setclock *make(const std::string &name, const char *mode = nullptr, double divisor = 0) {
        t_atom av[3];
        short ac = 1;
        atom_setsym(av, gensym(name.c_str()));
        // The arguments are positional: a divisor needs a mode before it, and a divisor of 0 means
        // none is passed.
        if (mode) atom_setsym(av + ac++, gensym(mode));
        if (divisor != 0) atom_setfloat(av + ac++, divisor);
        auto *x =
            static_cast<t_setclock *>(object_new_typed(gensym("box"), gensym("setclock"), ac, av));
        // Creation can fail and give null, which must not reach object_free.
        if (x) made_.push_back(&x->s_ob);
        return x;
    }
    // The clock points at the caller's Client, a local that is gone by TearDown, so nothing may
    // fire during cleanup.
    t_clock *client(Client &c, t_setclock *base) {
        c.base = base;
        c.clock = clock_new(&c, as_method(client_fire));
        clocks_.push_back(c.clock);
        return c.clock;
    }
    // The value is sent as a float atom for every message, int included.
    void send(t_setclock *x, const char *msg, double v) {
        t_atom a;
        atom_setfloat(&a, v);
        typedmess(&x->s_ob, gensym(msg), 1, &a);
    }
    std::vector<t_object *> made_;
    std::vector<t_clock *> clocks_;
};

// In pass mode a float becomes the new time. Going from 100 to 250 fires the client set for 200,
// which sees 200 during its call; 250 is read only after the pass.
TEST_F(SetclockTest, PassModeFiresAClientAtItsTimeAndThenReadsTheNewTime) {
    t_setclock *x = make(unique_name("sc_pass"), "pass");
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->s_mode, SETCLOCK_PASS);
    Client c;
    setclock_fdelay(x, client(c, x), 200);
    send(x, "float", 100);
    EXPECT_TRUE(c.seen.empty());
    send(x, "float", 250);
    EXPECT_EQ(c.seen, std::vector<double>{200});
    EXPECT_EQ(setclock_fgettime(x), 250);
    EXPECT_EQ(setclock_gettime(x), 250);
    EXPECT_EQ(c.clock->c_list, nullptr);
}

TEST_F(SetclockTest, AddModeAddsAndClientsOfEqualTimeFireInTheOrderSet) {
    t_setclock *x = make(unique_name("sc_add"), "add");
    Client a, b;
    setclock_delay(x, client(a, x), 10);
    setclock_delay(x, client(b, x), 10);
    // The first 6 falls short of 10; the second brings the time to 12 and passes both clients,
    // which still see 10.
    send(x, "int", 6);
    send(x, "int", 6);
    EXPECT_EQ(setclock_fgettime(x), 12);
    EXPECT_EQ(a.seen, std::vector<double>{10});
    EXPECT_EQ(b.seen, std::vector<double>{10});
    send(x, "set", 3); // add mode: set replaces the time
    EXPECT_EQ(setclock_fgettime(x), 3);
}

// The interval starts at 5 and is held between 0.001 and 50000: 0 and -3 are raised to 0.001,
// 100000 is cut to 50000 and 20 is kept as given.
TEST_F(SetclockTest, TheUpdateIntervalIsKeptWithinItsBounds) {
    t_setclock *x = make(unique_name("sc_ft1"));
    EXPECT_EQ(x->s_interval, 5);
    struct Case {
        double given, kept;
    } cases[] = {{0, 0.001}, {-3, 0.001}, {100000, 50000}, {20, 20}};
    for (const Case &c : cases) {
        send(x, "ft1", c.given);
        EXPECT_EQ(x->s_interval, c.kept) << c.given;
    }
}

// The first setclock of a name becomes its master and takes the symbol's s_thing; a later one
// points to it through s_master and uses its time.
TEST_F(SetclockTest, AFollowersBangOutputsItsMastersTime) {
    std::string name = unique_name("sc_follow");
    t_setclock *m = make(name);
    t_setclock *f = make(name, "add");
    EXPECT_EQ(f->s_master, m);
    EXPECT_EQ(gensym(name.c_str())->s_thing, &m->s_ob);
    auto *r = static_cast<Receiver *>(object_alloc(receiver_class()));
    outlet_add(f->s_out, &r->ob);
    send(f, "float", 42); // passed to the master, a pass-mode setclock
    EXPECT_EQ(m->s_time, 42);
    typedmess(&f->s_ob, gensym("bang"), 0, nullptr);
    EXPECT_EQ(r->count, 1);
    EXPECT_EQ(r->last, 42);
    // f lives until TearDown, so the receiver leaves its outlet before it is freed.
    outlet_rm(f->s_out, &r->ob);
    object_free(r);
}

// The oldest follower inherits the name and keeps its own add mode, and the remaining follower is
// pointed at it. The last one freed clears the symbol.
TEST_F(SetclockTest, FreeingTheMasterHandsTheNameToItsFirstFollower) {
    std::string name = unique_name("sc_heir");
    t_setclock *m = make(name);
    t_setclock *f1 = make(name, "add");
    t_setclock *f2 = make(name);
    Client c;
    setclock_fdelay(m, client(c, m), 5);
    // m was made first, so it is the front entry; it is removed because the test frees it itself.
    made_.erase(made_.begin());
    object_free(m);
    EXPECT_EQ(c.clock->c_list, nullptr); // dropped: it never fires
    EXPECT_EQ(gensym(name.c_str())->s_thing, &f1->s_ob);
    EXPECT_EQ(f1->s_master, nullptr);
    EXPECT_EQ(f1->s_mode, SETCLOCK_ADD);
    EXPECT_EQ(f2->s_master, f1);
    made_.clear();
    object_free(f1);
    EXPECT_EQ(gensym(name.c_str())->s_thing, &f2->s_ob);
    object_free(f2);
    EXPECT_EQ(gensym(name.c_str())->s_thing, nullptr);
}

// With a null setclock the calls act on the main scheduler: a delay of 30 from START gives 1030,
// and the client sees that time when polled.
TEST_F(SetclockTest, WithoutASetclockTheCallsUseTheScheduler) {
    Client c;
    t_clock *k = client(c, nullptr);
    setclock_fdelay(nullptr, k, 30);
    EXPECT_EQ(k->c_nominal, START + 30);
    EXPECT_EQ(setclock_fgettime(nullptr), START);
    poll_at(START + 30);
    EXPECT_EQ(c.seen, std::vector<double>{START + 30});
    // Set once more so that the unset has a pending clock to remove.
    setclock_delay(nullptr, k, 5);
    setclock_unset(nullptr, k);
    EXPECT_EQ(k->c_list, nullptr);
}

// A delay of 0 set during the call is already due in the pass that is running. It has to wait for
// the next update, since firing it in the same pass would repeat without end.
TEST_F(SetclockTest, AClientThatSetsItselfAgainAtOnceWaitsForTheNextPass) {
    t_setclock *x = make(unique_name("sc_again"));
    Client c;
    c.again = true;
    setclock_fdelay(x, client(c, x), 1);
    send(x, "float", 5);
    EXPECT_EQ(c.seen.size(), 1u);
    send(x, "float", 6);
    EXPECT_EQ(c.seen.size(), 2u);
}

// The rate is the interval divided by the divisor, 5 / 2 = 2.5, and is worked out again when the
// interval changes: 10 / 2 = 5.
TEST_F(SetclockTest, MulModeAdvancesByTheRateAtEachUpdate) {
    t_setclock *x = make(unique_name("sc_mul"), "mul", 2);
    EXPECT_EQ(x->s_time, START);
    EXPECT_EQ(x->s_rate, 2.5);
    ASSERT_NE(x->s_own->c_list, nullptr); // started at once
    // The own clock is due at START, so this poll makes the first step to 1002.5; the next comes
    // one interval later, at 1005.
    poll_at(START);
    EXPECT_EQ(x->s_time, START + 2.5);
    poll_at(START + 5);
    EXPECT_EQ(x->s_time, START + 5);
    send(x, "ft1", 10);
    EXPECT_EQ(x->s_rate, 5);
}

// A mul setclock can take its updates from another setclock: the clock message moves its own clock
// from the scheduler to the driver's client list.
TEST_F(SetclockTest, ASourceSetclockDrivesTheOwnClock) {
    t_setclock *driver = make(unique_name("sc_driver"));
    t_setclock *x = make(unique_name("sc_driven"), "mul");
    t_atom a;
    atom_setsym(&a, driver->s_name);
    typedmess(&x->s_ob, gensym("clock"), 1, &a);
    EXPECT_EQ(x->s_source, driver);
    EXPECT_EQ(x->s_own->c_list, &driver->s_clients);
    double before = x->s_time;
    send(driver, "float", 1);
    // No divisor was given, so one update adds the whole interval of 5, however far the driver
    // itself moved (here 1).
    EXPECT_EQ(x->s_time, before + 5);
    EXPECT_EQ(x->s_own->c_nominal, 0 + 5); // again after the interval from when it fired
    // Now the driver is asked to follow x, which it already drives. The loop is refused with a
    // message and s_source stays null.
    atom_setsym(&a, x->s_name);
    ConsoleCapture capture;
    typedmess(&driver->s_ob, gensym("clock"), 1, &a);
    EXPECT_EQ(driver->s_source, nullptr);
    EXPECT_TRUE(capture.postedContaining("would drive itself"));
    made_.erase(made_.begin());
    object_free(driver);
    EXPECT_EQ(x->s_source, nullptr);
    // Losing its source does not stop x: its own clock goes back to the main scheduler's list.
    EXPECT_EQ(x->s_own->c_list, &scheduler_main()->s_clocks);
}

// A name that is not a symbol gives no object at all, while an unknown mode or a name already in
// use still gives one, only with mode 0 or without a master.
TEST_F(SetclockTest, RefusalsPostTheirTexts) {
    ConsoleCapture capture;
    t_atom av[1];
    atom_setlong(av, 3);
    EXPECT_EQ(object_new_typed(gensym("box"), gensym("setclock"), 1, av), nullptr);
    EXPECT_TRUE(capture.posted("setclock: bad arguments"));
    t_setclock *x = make(unique_name("sc_mode"), "warp");
    EXPECT_EQ(x->s_mode, 0);
    EXPECT_TRUE(capture.posted("setclock: no mode warp"));
    std::string taken = unique_name("sc_taken");
    // Binds the name to an object that is not a setclock; the new setclock must leave that binding
    // alone.
    gensym(taken.c_str())->s_thing = &scheduler_main()->s_ob;
    t_setclock *y = make(taken);
    EXPECT_TRUE(capture.posted(taken + " in use"));
    EXPECT_EQ(y->s_master, nullptr);
    EXPECT_EQ(gensym(taken.c_str())->s_thing, &scheduler_main()->s_ob);
    // Cleared by hand, since the test made the binding. The name now stands for nothing, so the
    // clock message below is refused.
    gensym(taken.c_str())->s_thing = nullptr;
    t_setclock *z = make(unique_name("sc_src"));
    atom_setsym(av, gensym(taken.c_str()));
    typedmess(&z->s_ob, gensym("clock"), 1, av);
    EXPECT_TRUE(capture.posted(taken + " not a setclock"));
}

TEST_F(SetclockTest, DblclickPostsTheTimeAndEachClientWithItsWholeFunctionPointer) {
    std::string name = unique_name("sc_dbl");
    t_setclock *x = make(name);
    Client c;
    setclock_fdelay(x, client(c, x), 7);
    ConsoleCapture capture;
    object_method(&x->s_ob, gensym("dblclick"));
    char fun[32];
    // PRIxPTR prints the pointer at its full width, so the expected text would not match a posted
    // value cut to 32 bits.
    std::snprintf(fun, sizeof fun, "%" PRIxPTR,
                  reinterpret_cast<uintptr_t>(reinterpret_cast<void *>(c.clock->c_fn)));
    EXPECT_TRUE(
        capture.posted("setclock " + name + " at 0.0000: 0 time 7.0000 fun " + fun + " owner "));
}

} // namespace
