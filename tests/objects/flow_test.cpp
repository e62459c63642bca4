// flow-control object tests: gate, switch, grab, swap and fswap, stripnote and bangbang.
#include <gtest/gtest.h>

#include "objects/creators.h"
#include "runtime/core/class_internal.h"
#include "tests/objects/objects_test_support.h"
#include "tests/support/console_capture.h"
#include "vek.h"

namespace {

using Log = std::vector<std::string>;

// The outlet count is held between 1 and 100: 0 and -2 give 1, 500 gives 100. The open outlet is
// held between 0 and that count, so 5 of 3 becomes 3 and -4 becomes 0. A bang into the left inlet
// sends the open outlet's number.
TEST(GateTest, CreationArgumentsSetOutletsAndTheOpenOutlet) {
    struct Case {
        t_atom_long count, state;
        t_atom_long outlets;
        t_atom_long open; // what bang reports
    };
    const Case cases[] = {{0, 0, 1, 0},     {3, 5, 3, 3},  {3, -4, 3, 0},
                          {500, 7, 100, 7}, {-2, 1, 1, 1}, {2, 2, 2, 2}};
    for (const Case &c : cases) {
        Probe gate(gate_new(c.count, c.state));
        ASSERT_NE(gate.object(), nullptr);
        EXPECT_EQ(outlet_count(gate.object()), c.outlets) << c.count;
        EXPECT_EQ(inlet_count(gate.object()), 2);
        gate.bang();
        EXPECT_EQ(gate.take(), Log{"o0 int " + std::to_string(c.open)})
            << c.count << " " << c.state;
    }
}

TEST(GateTest, TheDataInletPassesEveryMessageToTheOpenOutletOnly) {
    Probe gate(gate_new(3, 0));
    ConsoleCapture capture;
    gate.sendint(1, 7);
    gate.send(1, "list", {along(1), afloat(2.5)});
    gate.bang(1);
    // take() hands over what was recorded since the last call, so each block of this test checks
    // just its own messages.
    EXPECT_EQ(gate.take(), Log{}); // closed: nothing, and nothing reported
    EXPECT_TRUE(capture.lines().empty());

    // The gate numbers its outlets from 1 and the probe from 0, so state 2 shows up as "o1".
    gate.sendint(0, 2);
    gate.sendint(1, 7);
    gate.send(1, "foo", {asym("bar")});
    gate.sendfloat(1, 1.5);
    EXPECT_EQ(gate.take(), (Log{"o1 int 7", "o1 foo bar", "o1 float 1.5"}));

    // Unlike the creation argument, where -4 closes the gate, a negative number sent later does
    // open it.
    gate.sendint(0, -2); // a negative number opens the first outlet
    gate.bang(1);
    gate.sendint(0, 99); // beyond the count: the last
    gate.bang(1);
    gate.sendfloat(0, 1.9); // truncated
    gate.bang(1);
    // Closes the gate, so the last of the four bangs is lost and three lines remain.
    gate.sendint(0, 0);
    gate.bang(1);
    EXPECT_EQ(gate.take(), (Log{"o0 bang", "o2 bang", "o0 bang"}));
}

TEST(GateTest, AssistTellsWhichOutletIsOpen) {
    Probe gate(gate_new(2, 2));
    EXPECT_EQ(gate.assist(1, 0), " 0 Closes gate, Non-zero Opens Gate Outlet");
    EXPECT_EQ(gate.assist(1, 1), " Incoming Gated Messages");
    EXPECT_EQ(gate.assist(2, 0), "Gate Output 1 (Currently Closed)");
    EXPECT_EQ(gate.assist(2, 1), "Gate Output 2 (Currently Open)");
    // Starts at 0, so the 1 expected below can come only from the object's answer.
    char cold = 0;
    object_method(gate.object(), gensym("inletinfo"), nullptr, nullptr, &cold);
    EXPECT_EQ(cold, 1); // the left inlet only sets the state
}

// The old-style class is set up on the first creation only; later gates share it.
TEST(GateTest, ASecondGateReusesItsClass) {
    Probe first(gate_new(1, 0));
    Probe second(gate_new(2, 0));
    t_class *c = object_class(first.object());
    ASSERT_NE(c, nullptr);
    // Compared by pointer: both gates and the lookup under "box" must lead to the same class, not
    // just to one of the same name.
    EXPECT_EQ(object_class(second.object()), c);
    EXPECT_EQ(class_findregistered(gensym("box"), gensym("gate"), false), c);
    EXPECT_TRUE(class_is_box(c));
}

// Inlets are the inputs plus one for the control inlet. The inputs are held between 2 and 100, so
// 0 and 1 give 3 inlets and 300 gives 101; a state above the count becomes the count, as 9 of 4
// becomes 4.
TEST(SwitchTest, CreationArgumentsSetInletsAndTheOpenInput) {
    struct Case {
        t_atom_long count, state, inlets, open;
    };
    const Case cases[] = {{0, 0, 3, 0}, {1, 0, 3, 0}, {2, 2, 3, 2}, {4, 9, 5, 4}, {300, 1, 101, 1}};
    for (const Case &c : cases) {
        Probe sw(switch_new(c.count, c.state));
        EXPECT_EQ(inlet_count(sw.object()), c.inlets) << c.count;
        EXPECT_EQ(outlet_count(sw.object()), 1);
        sw.bang();
        EXPECT_EQ(sw.take(), Log{"o0 int " + std::to_string(c.open)}) << c.count;
    }
}

TEST(SwitchTest, OnlyTheSelectedInputReachesTheOutlet) {
    Probe sw(switch_new(3, 0));
    ConsoleCapture capture;
    // Each inlet gets ten times its own number, so the value that arrives tells which input let it
    // through: "int 20" can only be input 2.
    for (t_atom_long inlet = 1; inlet <= 3; ++inlet)
        sw.sendint(inlet, inlet * 10);
    EXPECT_EQ(sw.take(), Log{}); // state 0 passes nothing, quietly
    EXPECT_TRUE(capture.lines().empty());

    sw.sendint(0, -2); // the absolute value selects
    for (t_atom_long inlet = 1; inlet <= 3; ++inlet)
        sw.sendint(inlet, inlet * 10);
    // 50 selects input 3, so the first "foo" below, sent to input 2, is dropped and the second
    // passes.
    sw.sendint(0, 50); // beyond the count: the last
    sw.send(2, "foo");
    sw.send(3, "foo");
    // The absolute value of INT32_MIN does not fit in 32 bits, which is why this number needs a
    // case of its own.
    sw.sendint(0, static_cast<t_atom_long>(INT32_MIN)); // no absolute value: the largest
    sw.send(3, "bar");
    EXPECT_EQ(sw.take(), (Log{"o0 int 20", "o0 foo", "o0 bar"}));
    EXPECT_EQ(sw.assist(1, 3), "Switch Input 3 (Currently Open)");
    EXPECT_EQ(sw.assist(1, 1), "Switch Input 1 (Currently Closed)");
    EXPECT_EQ(sw.assist(1, 0), "0 Turns switch Off, Non-zero Selects Input");
    EXPECT_EQ(sw.assist(2, 0), "Output if Open Input Receives Anything");
}

// The left value leaves by the right outlet first, then the stored right value by the left outlet.
// The name fixes the kind of the former and the argument the kind of the latter: fswap with
// argument 3 turns 2 into "float 2" but sends "int 3". A missing or symbol argument counts as
// integer 0.
TEST(SwapTest, OutputsRightToLeftInTheKindsOfTheirValues) {
    struct Case {
        const char *name;
        std::vector<t_atom> args;
        const char *selector; // into the left inlet
        t_atom in;
        Log out;
    };
    const Case cases[] = {
        {"fswap", {along(3)}, "int", along(2), {"o1 float 2", "o0 int 3"}},
        {"swap", {afloat(1.5)}, "float", afloat(2.7), {"o1 int 2", "o0 float 1.5"}},
        {"swap", {}, "int", along(-4), {"o1 int -4", "o0 int 0"}},
        {"swap", {asym("x")}, "int", along(1), {"o1 int 1", "o0 int 0"}},
        {"fswap", {afloat(0.25)}, "float", afloat(-1.5), {"o1 float -1.5", "o0 float 0.25"}},
    };
    for (const Case &c : cases) {
        // The cases are const, so each run hands swap_new a copy whose data it may take as a plain
        // pointer.
        std::vector<t_atom> args = c.args;
        Probe swap(swap_new(gensym(c.name), static_cast<t_ptr_int>(args.size()), args.data()));
        swap.send(0, c.selector, {c.in});
        EXPECT_EQ(swap.take(), c.out) << c.name;
    }
}

TEST(SwapTest, TheRightInletSetsTheLeftOutletsValue) {
    Probe swap(swap_new(gensym("swap"), 0, nullptr));
    swap.sendint(1, 9);
    // Neither message to the right inlet causes output. The 4.8 replaces the 9 as 4, and the bang
    // sends it after the left value, still 0.
    swap.sendfloat(1, 4.8); // an integer swap's right value stays an integer
    swap.bang();
    EXPECT_EQ(swap.take(), (Log{"o1 int 0", "o0 int 4"}));
    // The float argument makes the right value a float, and it stays one when the integer 6
    // replaces it.
    t_atom one = afloat(1.0);
    Probe fswap(swap_new(gensym("fswap"), 1, &one));
    fswap.sendint(1, 6); // a float inlet takes an integer as a float
    fswap.bang();
    EXPECT_EQ(fswap.take(), (Log{"o1 float 0", "o0 float 6"}));
    EXPECT_EQ(swap.assist(1, 0), " Sets Value for Right Outlet, Causes Output");
    EXPECT_EQ(swap.assist(2, 1), " Value From Left Inlet");
}

TEST(SwapTest, ExtraArgumentsAreWarnedAbout) {
    // The capture has to exist before the swap, because the warning is posted during creation. The
    // object is made all the same and uses the first argument.
    ConsoleCapture capture;
    std::vector<t_atom> args = {along(1), along(2)};
    Probe swap(swap_new(gensym("swap"), 2, args.data()));
    EXPECT_TRUE(capture.posted("swap: too many arguments"));
    swap.bang();
    EXPECT_EQ(swap.take(), (Log{"o1 int 0", "o0 int 1"}));
}

// The right inlet stores the velocity and the left one triggers. Both 60 at the start and 62 at
// the end meet velocity 0 and are dropped; the notes between them go out with velocity 64, 61.7 as
// 61.
TEST(StripnoteTest, NoteOffsAreDroppedAndNoteOnsSendVelocityFirst) {
    Probe strip(stripnote_new());
    strip.sendint(0, 60); // velocity 0 at start
    strip.sendint(1, 64);
    strip.sendint(0, 60);
    strip.sendfloat(0, 61.7);
    strip.sendfloat(1, 0.4); // truncated to 0
    strip.sendint(0, 62);
    EXPECT_EQ(strip.take(), (Log{"o1 int 64", "o0 int 60", "o1 int 64", "o0 int 61"}));
    EXPECT_EQ(strip.assist(2, 1), " Velocity if Note-on Message");
}

TEST(BangbangTest, BangsEveryOutletRightToLeftForAnyMessage) {
    struct Case {
        t_atom_long count, outlets;
    };
    // Counts below 1 fall back to 2 outlets, 1 is kept as it is, and 50 is cut to 40.
    for (const Case &c : {Case{0, 2}, Case{-3, 2}, Case{1, 1}, Case{3, 3}, Case{50, 40}}) {
        Probe b(bangbang_new(c.count));
        EXPECT_EQ(outlet_count(b.object()), c.outlets) << c.count;
        b.send(0, "foo", {along(1)});
        Log expected;
        // Built from the highest outlet down, because the order of the bangs is part of what is
        // checked.
        for (t_atom_long i = c.outlets - 1; i >= 0; --i)
            expected.push_back("o" + std::to_string(i) + " bang");
        EXPECT_EQ(b.take(), expected) << c.count;
    }
    Probe b(bangbang_new(3));
    for (const char *selector : {"int", "float", "bang", "list"}) {
        b.send(0, selector,
               selector == std::string("bang") ? std::vector<t_atom>{}
                                               : std::vector<t_atom>{along(1)});
        EXPECT_EQ(b.take().size(), 3u) << selector;
    }
    EXPECT_EQ(b.assist(2, 2), "First bang Output");
    EXPECT_EQ(b.assist(2, 1), "bang Output After Right Outlet");
    EXPECT_EQ(b.assist(2, 0), "Last bang Output");
}

// The object a grab reaches answers on its own outlet; the grab's outlets carry the answer
// instead of that outlet's connections.
struct Echo {
    // Must stay the first member: object_alloc's result is used as a t_object and cast back to
    // Echo.
    t_object ob;
};

// Doubles the number so that the answer can be told from the message: 21 comes back as 42. The
// answer leaves through the outlet, not as a return value, since the outlet is what a grab takes
// over.
void *echo_int(Echo *x, t_atom_long n) {
    outlet_int(outlet_nth(&x->ob, 0), n * 2);
    return nullptr;
}

void *echo_anything(Echo *x, t_symbol *s, t_ptr_int argc, t_atom *argv) {
    outlet_anything(outlet_nth(&x->ob, 0), s, static_cast<short>(argc), argv);
    return nullptr;
}

// The class is made once and shared. The caller owns the object and must free it with object_free.
t_object *echo_new() {
    static t_class *c = [] {
        t_class *k = class_new("grabtest_echo", nullptr, nullptr, sizeof(Echo), nullptr, 0);
        class_addmethod(k, as_method(echo_int), "int", ATOM_LONG, 0);
        class_addmethod(k, as_method(echo_anything), "anything", ATOM_LISTARGS, 0);
        return k;
    }();
    auto *x = static_cast<t_object *>(object_alloc(c));
    outlet_construct(x, nullptr);
    return x;
}

// Without a name the grab outlet stands rightmost; the result outlets are at most as many as one
// grab call can lend.
TEST(GrabTest, CreationArgumentsSetTheResultOutlets) {
    struct Case {
        t_atom_long count;
        const char *name;
        t_atom_long outlets;
    };
    // A grab without a name has one outlet more than its results: 3 gives 4, and 1000 is cut to 60
    // and gives 61. Counts below 1 become 1. A named grab has no such extra outlet, so 2 stays 2.
    const Case cases[] = {
        {0, "", 2}, {3, "", 4}, {-5, "", 2}, {1000, "", 61}, {2, "grabtest_x", 2}};
    for (const Case &c : cases) {
        Probe grab(grab_new(c.count, gensym(c.name)));
        EXPECT_EQ(outlet_count(grab.object()), c.outlets) << c.count << " " << c.name;
        EXPECT_EQ(grab.assist(1, 0), "Message to Send to Object");
    }
}

TEST(GrabTest, TheGrabOutletsTargetAnswersIntoTheGrab) {
    Probe grab(grab_new(0, gensym("")));
    ASSERT_EQ(outlet_count(grab.object()), 2); // one result outlet, then the grab outlet
    t_object *echo = echo_new();
    // Stands for the echo's ordinary connection. It must stay silent while the grab is calling and
    // hear the echo again afterwards.
    IoNode *downstream = io_node("objects_probe", IO_ALL, "downstream");
    outlet_add(outlet_nth(echo, 0), &downstream->ob);
    outlet_add(outlet_nth(grab.object(), 1), echo);
    grab.sendint(0, 21);
    grab.send(0, "foo", {along(1)});
    // The probe's own node on the grab outlet, connected first, hears each message last.
    EXPECT_EQ(grab.take(), (Log{"o0 int 42", "o1 int 21", "o0 foo 1", "o1 foo 1"}));
    // Called directly, not through the grab, so 5 * 2 = 10 goes to the downstream node. This shows
    // that the echo's outlet is given back once the grab's call has ended.
    echo_int(reinterpret_cast<Echo *>(echo), 5); // outside a grab the connections are its own
    EXPECT_EQ(grab.take(), Log{"downstream int 10"});
    EXPECT_EQ(grab.assist(2, 0), "Result of Remote Message");
    EXPECT_EQ(grab.assist(2, 1), "Connect to Object That Will Receive Message");
    object_free(echo);
    object_free(downstream);
}

TEST(GrabTest, ANamedGrabCallsTheObjectBoundToTheName) {
    t_atom_long n = 3;
    Probe grab(grab_new(1, gensym("grabtest_named")));
    ASSERT_EQ(outlet_count(grab.object()), 1);
    // The name is looked up for each message, not at creation: nothing happens now, yet the same
    // grab reaches the echo as soon as the name is bound below.
    grab.sendint(0, n); // bound to nothing: nothing happens
    EXPECT_EQ(grab.take(), Log{});
    t_object *echo = echo_new();
    gensym("grabtest_named")->s_thing = echo;
    grab.sendint(0, n);
    EXPECT_EQ(grab.take(), Log{"o0 int 6"});
    gensym("grabtest_renamed")->s_thing = echo;
    // The old name is unbound before the renamed grab is used, so the answer 8 can come only
    // through the new one.
    gensym("grabtest_named")->s_thing = nullptr;
    grab.send(0, "set", {asym("grabtest_renamed")});
    grab.sendint(0, 4);
    EXPECT_EQ(grab.take(), Log{"o0 int 8"});
    // The symbol would otherwise keep pointing at the echo after it is freed.
    gensym("grabtest_renamed")->s_thing = nullptr;
    object_free(echo);
}

} // namespace
