// routing object tests: route and routepass, messfilt and select, each driven by a table of
// messages and what their outlets send.
#include <gtest/gtest.h>

#include "objects/creators.h"
#include "tests/objects/objects_test_support.h"
#include "vek.h"

namespace {

using Log = std::vector<std::string>;
using Atoms = std::vector<t_atom>;

// One row's message: `inlet` counts from 0 at the left, and a message without arguments, such as
// "bang", has an empty `atoms`.
struct Message {
    t_atom_long inlet;
    const char *selector;
    Atoms atoms;
};

// The messages of `in` all go to one object in turn, so a row can first change an argument through
// a right inlet and then test the change. `out` is the log of the whole row, not of its last
// message alone.
struct Case {
    const char *name; // the creator's name
    Atoms args;
    std::vector<Message> in;
    Log out;
};

using Creator = void *(*)(t_symbol *, t_ptr_int, t_atom *);

// Both the lines and their order are compared, so a row also fixes which outlet fires first when
// several do.
void run(Creator creator, const Case &c) {
    // A copy is needed because the case is const while the creator takes a pointer to atoms it may
    // write to.
    Atoms args = c.args;
    // The name travels as a symbol because one creator answers to several names: route_new makes
    // both "route" and "routepass", which treat a match differently.
    Probe p(creator(gensym(c.name), static_cast<t_ptr_int>(args.size()), args.data()));
    // A failed ASSERT leaves only this function, so the calling loop still goes on to its next
    // row.
    ASSERT_NE(p.object(), nullptr);
    for (const Message &m : c.in)
        p.send(m.inlet, m.selector, m.atoms);
    EXPECT_EQ(p.take(), c.out);
}

// What follows the matched first item decides the form of the output: two numbers leave as a list,
// a single one as "int" or "float", a leading symbol as a message of that name, and nothing at all
// as "bang". "routepass" sends the input whole instead. Input that matches no argument leaves by
// the last outlet.
TEST(RouteTest, MessagesGoToEveryMatchingOutletFromTheFirstArgument) {
    // Plain numbers match only arguments of their own type: "float 1." misses the argument 1 and
    // leaves by o1, and "int 2" misses 2.0. The first item of a list is compared by value, so the
    // list 1. 2 does match 1 and sends "int 2". Without arguments the object acts as if it had the
    // single argument 0.
    const Case cases[] = {
        // Two equal arguments both fire, the left one first.
        {"route",
         {along(1), along(1)},
         {{0, "list", {along(1), along(2)}}},
         {"o0 int 2", "o1 int 2"}},
        {"route", {asym("foo")}, {{0, "foo", {along(1), along(2)}}}, {"o0 list 1 2"}},
        {"route", {asym("foo")}, {{0, "foo", {asym("bar"), along(3)}}}, {"o0 bar 3"}},
        {"route", {asym("foo")}, {{0, "foo", {}}}, {"o0 bang"}},
        {"route", {asym("foo")}, {{0, "foo", {afloat(2.5)}}}, {"o0 float 2.5"}},
        {"routepass", {asym("foo")}, {{0, "foo", {along(1), along(2)}}}, {"o0 foo 1 2"}},
        {"route", {asym("list")}, {{0, "list", {along(1), along(2)}}}, {"o0 list 1 2"}},
        {"route", {asym("list")}, {{0, "foo", {along(1)}}}, {"o1 foo 1"}},
        {"route", {along(1)}, {{0, "int", {along(1)}}}, {"o0 bang"}},
        {"route", {along(1)}, {{0, "float", {afloat(1.0)}}}, {"o1 float 1"}},
        {"route", {along(1)}, {{0, "list", {afloat(1.0), along(2)}}}, {"o0 int 2"}},
        {"route", {afloat(1.5)}, {{0, "list", {afloat(1.5)}}}, {"o0 bang"}},
        {"route", {afloat(1.5)}, {{0, "float", {afloat(1.5)}}}, {"o0 bang"}},
        {"route", {afloat(2.0)}, {{0, "int", {along(2)}}}, {"o1 int 2"}},
        {"routepass", {along(3)}, {{0, "int", {along(3)}}}, {"o0 int 3"}},
        {"routepass", {afloat(0.5)}, {{0, "float", {afloat(0.5)}}}, {"o0 float 0.5"}},
        {"route",
         {asym("int"), asym("float")},
         {{0, "int", {along(4)}}, {0, "float", {afloat(4.5)}}},
         {"o0 int 4", "o1 float 4.5"}},
        {"route", {}, {{0, "int", {along(0)}}, {0, "int", {along(1)}}}, {"o0 bang", "o1 int 1"}},
        {"route", {asym("bang")}, {{0, "bang", {}}}, {"o0 bang"}},
        {"routepass", {asym("bang")}, {{0, "bang", {}}}, {"o0 bang"}},
        {"route", {asym("a")}, {{0, "list", {asym("a"), along(1), along(2)}}}, {"o0 list 1 2"}},
        {"route", {asym("a")}, {{0, "list", {}}}, {}}, // an empty list does nothing
        {"route", {asym("a")}, {{0, "b", {along(1)}}}, {"o1 b 1"}},
        {"route", {along(1)}, {{0, "list", {along(5), along(6)}}}, {"o1 list 5 6"}},
        // A right inlet replaces its argument without output.
        {"route",
         {along(1), along(2)},
         {{2, "int", {along(7)}}, {0, "int", {along(7)}}},
         {"o1 bang"}},
        {"route", {along(1)}, {{1, "foo", {}}, {0, "foo", {along(3)}}}, {"o0 int 3"}},
        {"route",
         {along(1)},
         {{1, "list", {afloat(0.5), along(9)}}, {0, "float", {afloat(0.5)}}},
         {"o0 bang"}},
    };
    for (const Case &c : cases) {
        // Rows have no title of their own, so the expected log names the failing one; the trace
        // ends with each turn of the loop.
        SCOPED_TRACE(::testing::PrintToString(c.out));
        run(route_new, c);
    }
}

TEST(RouteTest, AssistNamesTheArgumentsAndHelpNameTheCreator) {
    Atoms args = {asym("foo"), along(3)};
    Probe route(route_new(gensym("routepass"), 2, args.data()));
    // One outlet for each of the two arguments, and one more for input that matches neither.
    EXPECT_EQ(outlet_count(route.object()), 3);
    // The left inlet takes the input and each argument has an inlet of its own, so the argument at
    // index i is set through inlet i + 1.
    EXPECT_EQ(inlet_count(route.object()), 3);
    EXPECT_EQ(route.assist(2, 0), "Outputs if Input Matches foo");
    EXPECT_EQ(route.assist(2, 1), "Outputs if Input Matches 3");
    EXPECT_EQ(route.assist(2, 2), "Input if Input Doesn't Match");
    EXPECT_EQ(route.assist(1, 0), "Number or list to be Routed");
    // Inlet 2 belongs to the second argument, 3, whereas outlet 1 is the one that reports it.
    EXPECT_EQ(route.assist(1, 2), "Change Selector for Match 3");
    char name[512] = "";
    object_method(route.object(), gensym("helpname"), name);
    EXPECT_STREQ(name, "routepass");
    Probe plain(route_new(gensym("route"), 0, nullptr));
    // The buffer still holds "routepass" here, so the next check passes only if the method writes
    // the name anew.
    object_method(plain.object(), gensym("helpname"), name);
    EXPECT_STREQ(name, "route");
    // Both names share one class, so the help name has to come from the single object and not from
    // its class.
    EXPECT_EQ(object_class(plain.object()), object_class(route.object()));
}

// The order is the reverse of route's: with two equal arguments o1 fires before o0. A message
// matched by its own name loses that name, so "foo 4" leaves as "int 4" and a bare "foo" as
// "bang", while rejected messages keep theirs.
TEST(MessfiltTest, MatchingOutletsFireRightToLeftWithTheInput) {
    const Case cases[] = {
        {"messfilt",
         {asym("int"), asym("int")},
         {{0, "int", {along(5)}}},
         {"o1 int 5", "o0 int 5"}},
        {"messfilt", {asym("float")}, {{0, "float", {afloat(0.5)}}}, {"o0 float 0.5"}},
        {"messfilt", {asym("bang")}, {{0, "bang", {}}}, {"o0 bang"}},
        {"messfilt", {asym("list")}, {{0, "list", {along(1), along(2)}}}, {"o0 list 1 2"}},
        {"messfilt", {asym("foo")}, {{0, "foo", {}}}, {"o0 bang"}},
        {"messfilt", {asym("foo")}, {{0, "foo", {asym("bar"), along(1)}}}, {"o0 bar 1"}},
        {"messfilt", {asym("foo")}, {{0, "foo", {along(4)}}}, {"o0 int 4"}},
        {"messfilt", {asym("foo")}, {{0, "foo", {along(4), along(5)}}}, {"o0 list 4 5"}},
        {"messfilt", {asym("foo")}, {{0, "int", {along(4)}}}, {"o1 int 4"}},
        // A number argument matches nothing.
        {"messfilt", {along(3)}, {{0, "int", {along(3)}}}, {"o1 int 3"}},
        // Without arguments every message passes through the reject outlet unchanged.
        {"messfilt",
         {},
         {{0, "foo", {along(1)}}, {0, "float", {afloat(2.5)}}, {0, "bang", {}}},
         {"o0 foo 1", "o0 float 2.5", "o0 bang"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.out));
        run(messfilt_new, c);
    }
}

TEST(MessfiltTest, ElevenArgumentsMakeTenMatchOutlets) {
    // One argument more than the object has match outlets for.
    Atoms args(11, asym("int"));
    Probe m(messfilt_new(gensym("messfilt"), 11, args.data()));
    // Ten match outlets and the reject outlet make 11; the eleventh argument gets none.
    EXPECT_EQ(outlet_count(m.object()), 11);
    EXPECT_EQ(m.assist(2, 0), "Message Arguments if Message is int");
    EXPECT_EQ(m.assist(2, 10), "Message to be Routed");
    EXPECT_EQ(m.assist(1, 0), "Input Message if Message Doesn\xD5t Match");
    t_atom number = along(2);
    Probe n(messfilt_new(gensym("messfilt"), 1, &number));
    // A number names no message, so the text ends right after "is ".
    EXPECT_EQ(n.assist(2, 0), "Message Arguments if Message is ");
}

// Unlike route, a second equal argument stays silent: with foo foo only o0 fires. A match sends
// just a bang and drops the rest of the message, while an unmatched bang leaves as "symbol bang".
TEST(SelectTest, TheFirstMatchingArgumentBangsItsOutlet) {
    // Loose matching compares whole numbers: 1.5 is cut to 1 and meets the argument 1, and after a
    // number at a right inlet 1.2 meets 1.5 because both become 1. Before that, the argument 1.5
    // takes only 1.5, so 1 and 1.25 both go to the last outlet.
    const Case cases[] = {
        {"select", {along(1)}, {{0, "float", {afloat(1.5)}}}, {"o0 bang"}},
        {"select", {afloat(1.5)}, {{0, "int", {along(1)}}}, {"o1 int 1"}},
        // A number at a right inlet makes matching loose for good.
        {"select",
         {afloat(1.5), along(7)},
         {{2, "int", {along(8)}}, {0, "int", {along(1)}}},
         {"o0 bang"}},
        {"select",
         {afloat(1.5), along(7)},
         {{2, "float", {afloat(8)}}, {0, "float", {afloat(1.2)}}},
         {"o0 bang"}},
        {"select", {afloat(1.5)}, {{0, "float", {afloat(1.5)}}}, {"o0 bang"}},
        {"select", {afloat(1.5)}, {{0, "float", {afloat(1.25)}}}, {"o1 float 1.25"}},
        {"select", {asym("foo"), asym("foo")}, {{0, "symbol", {asym("foo")}}}, {"o0 bang"}},
        {"select", {asym("foo"), asym("foo")}, {{0, "foo", {along(1)}}}, {"o0 bang"}},
        {"select", {asym("foo"), asym("foo")}, {{0, "symbol", {asym("bar")}}}, {"o2 symbol bar"}},
        {"select", {asym("foo")}, {{0, "bang", {}}}, {"o1 symbol bang"}},
        {"select", {asym("bang")}, {{0, "bang", {}}}, {"o0 bang"}},
        {"select", {asym("foo")}, {{0, "bar", {along(2)}}}, {"o1 bar 2"}},
        {"select", {along(3), along(4)}, {{0, "int", {along(4)}}}, {"o1 bang"}},
        // Without arguments: the integer 0, loosely.
        {"select",
         {},
         {{0, "int", {along(0)}}, {0, "float", {afloat(0.5)}}, {0, "int", {along(1)}}},
         {"o0 bang", "o0 bang", "o1 int 1"}},
        // Right inlets replace arguments; "in1" replaces the first.
        {"select",
         {along(1), along(2)},
         {{1, "symbol", {asym("x")}}, {0, "symbol", {asym("x")}}},
         {"o0 bang"}},
        {"select", {along(1), along(2)}, {{2, "bang", {}}, {0, "bang", {}}}, {"o1 bang"}},
        {"select", {along(1), along(2)}, {{1, "foo", {}}, {0, "foo", {}}}, {"o0 bang"}},
        {"select", {along(1)}, {{0, "in1", {along(9)}}, {0, "int", {along(9)}}}, {"o0 bang"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.out));
        run(select_new, c);
    }
}

TEST(SelectTest, AssistAndInletInfo) {
    // An integer, a float and a symbol, since the assist text shows each type in its own way.
    Atoms args = {along(3), afloat(0.5), asym("foo")};
    Probe sel(select_new(gensym("sel"), 3, args.data()));
    EXPECT_EQ(outlet_count(sel.object()), 4);
    EXPECT_EQ(inlet_count(sel.object()), 4);
    EXPECT_EQ(sel.assist(2, 0), "bang if Input Matches 3");
    // Floats are shown with six decimals, so 0.5 reads 0.500000.
    EXPECT_EQ(sel.assist(2, 1), "bang if Input Matches 0.500000");
    EXPECT_EQ(sel.assist(2, 2), "bang if Input Matches foo");
    EXPECT_EQ(sel.assist(2, 3), "Input if Input Doesn't Match");
    EXPECT_EQ(sel.assist(1, 0), "Value to be Tested");
    EXPECT_EQ(sel.assist(1, 3), "Set Value (foo) to Match");
    char cold = 0;
    // The second null pointer is the inlet number 0, as the method's arguments are passed untyped.
    // The left inlet must leave the flag at 0.
    object_method(sel.object(), gensym("inletinfo"), nullptr, nullptr, &cold);
    EXPECT_EQ(cold, 0);
    // The inlet number 1 is passed in the shape of a pointer; a right inlet reports itself as cold
    // by setting the flag to 1.
    object_method(sel.object(), gensym("inletinfo"), nullptr, reinterpret_cast<void *>(1), &cold);
    EXPECT_EQ(cold, 1);
}

} // namespace
