// inlet tests: the owner's chain, typed forwarding and its errors, the connection check, the
// extras the first inlet carries, and the default list and float handling.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "runtime/messaging/inout_internal.h"
#include "tests/runtime/inout_test_support.h"
#include "tests/support/console_capture.h"

namespace {

t_symbol *S(const char *s) {
    return gensym(s);
}

class InletTest : public ::testing::Test {
  protected:
    // io_log() is one static vector shared by all the nodes, so records left by an earlier test
    // would spoil the exact comparisons made here.
    void SetUp() override { io_log().clear(); }
};

// inlet_construct puts the new inlet ahead of those already there, while inlet_append puts it
// last. So b, made first, ends up behind a, and the order becomes object, a, b, c.
TEST_F(InletTest, ConstructPrependsAndAppendAppends) {
    IoNode *x = io_node("inlettest_chain", IO_ALL, "x");
    t_object *o = &x->ob;
    EXPECT_EQ(inlet_count(o), 1);
    t_inlet *b = inlet_construct(nullptr, o, o, nullptr);
    t_inlet *a = inlet_construct(nullptr, o, o, nullptr);
    t_inlet *c = inlet_append(o, o, nullptr, nullptr);
    EXPECT_EQ(inlet_count(o), 4);
    // Index 0 stands for the object itself, which takes messages as its own leftmost inlet; the
    // inlets made for it start at index 1.
    EXPECT_EQ(inlet_nth(o, 0), reinterpret_cast<t_inlet *>(o));
    EXPECT_EQ(inlet_nth(o, 1), a);
    EXPECT_EQ(inlet_nth(o, 2), b);
    EXPECT_EQ(inlet_nth(o, 3), c);
    EXPECT_EQ(inlet_nth(o, 4), nullptr);
    EXPECT_EQ(inlet_nth(o, -1), nullptr);
    EXPECT_EQ(a->i_owner, o);
    // The flag takes the object itself out of the count, 4 becoming 3. It belongs to the class,
    // which node_class keeps for later nodes of this name and method set, so it is put back at
    // once.
    object_class(o)->c_noinlet = 1;
    EXPECT_EQ(inlet_count(o), 3);
    object_class(o)->c_noinlet = 0;
    // With b gone, c moves up from index 3 to index 2.
    inlet_delete(b);
    EXPECT_EQ(inlet_nth(o, 2), c);
    object_free(o);
}

// An inlet typed T with the target's method M for selector sel: each message passes to M
// converted, or is refused with the owner's error.
TEST_F(InletTest, TypedInletsForwardOrRefuse) {
    // A null type makes an untyped inlet. A null received means that the log must stay empty, and
    // a null error that nothing may be posted to the console.
    struct Case {
        const char *type;
        const char *selector;
        const char *message; // "bang", "int", "float", "list", "fixfix" or another selector
        const char *received;
        const char *error;
    };
    // The first five rows show an untyped inlet passing messages on unchanged. In the typed rows
    // numbers convert: 7.5 into the int inlet arrives as "in2 7", and 7 into the float inlet as
    // "ft1 7", because %g prints 7.0 without a fraction.
    const Case cases[] = {
        {nullptr, nullptr, "int", "x int 7", nullptr},
        {nullptr, nullptr, "float", "x float 7.5", nullptr},
        {nullptr, nullptr, "bang", "x bang", nullptr},
        {nullptr, nullptr, "list", "x list 7 7.5", nullptr},
        {nullptr, nullptr, "foo", "x foo 7 7.5", nullptr},
        {"int", "in2", "int", "x in2 7", nullptr},
        {"int", "in2", "float", "x in2 7", nullptr},
        {"float", "ft1", "float", "x ft1 7.5", nullptr},
        {"float", "ft1", "int", "x ft1 7", nullptr},
        {"bang", "bang", "bang", "x bang", nullptr},
        {"list", "list", "list", "x list 7 7.5", nullptr},
        {"foo", "anything", "foo", "x foo 7 7.5", nullptr},
        {"int", "in2", "bang", nullptr, "inlet: bang: wrong message int"},
        {"bang", "bang", "int", nullptr, "inlet: int: wrong message or type bang"},
        {"bang", "bang", "float", nullptr, "inlet: float: wrong message or type bang"},
        {"int", "in2", "fixfix", nullptr, "inlet: fixfix: wrong message or type int"},
        {"int", "in2", "list", nullptr, "inlet: list: wrong message or type"},
        {"int", "in2", "foo", nullptr, "inlet: wrong message or type"},
    };
    // IO_ALL has neither "ft1" nor "in2", the methods named by the float and int inlets, so they
    // are added to the set.
    IoNode *x = io_node("inlettest_typed", IO_ALL | IO_FT1 | IO_IN2, "x");
    t_atom args[2];
    atom_setlong(&args[0], 7);
    atom_setfloat(&args[1], 7.5);
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.type ? c.type : "untyped") + " <- " + c.message);
        // A fresh inlet per case keeps one row from affecting the next; the selector comes first
        // and the type last.
        t_inlet *in = inlet_construct(c.selector ? S(c.selector) : nullptr, &x->ob, &x->ob,
                                      c.type ? S(c.type) : nullptr);
        auto *io = reinterpret_cast<t_object *>(in);
        io_log().clear();
        // The capture starts after the inlet is made, so the lines it holds come from the one
        // message sent below.
        ConsoleCapture capture;
        // Numbers go with one atom and a bang with none. Any other selector gets both atoms, so
        // "foo" reaches the node as "foo 7 7.5".
        std::string m = c.message;
        if (m == "int")
            typedmess(io, S("int"), 1, &args[0]);
        else if (m == "float")
            typedmess(io, S("float"), 1, &args[1]);
        else if (m == "bang")
            typedmess(io, S("bang"), 0, nullptr);
        else
            typedmess(io, S(c.message), 2, args);
        if (c.received)
            EXPECT_EQ(io_log(), std::vector<std::string>{c.received});
        else
            EXPECT_TRUE(io_log().empty());
        if (c.error) {
            // This is an ASSERT because the checks after it read lines()[0], which would be out of
            // bounds if nothing had been posted.
            ASSERT_EQ(capture.lines().size(), 1u);
            EXPECT_EQ(capture.lines()[0].text, c.error);
            EXPECT_EQ(capture.lines()[0].kind, 1);
            // The error names the owner as its object, not the inlet that refused the message.
            EXPECT_EQ(capture.lines()[0].object, &x->ob);
        } else {
            EXPECT_TRUE(capture.lines().empty());
        }
        inlet_delete(in);
    }
    object_free(x);
}

// Both the typed and the untyped inlet must deliver the two longs in order and with their signs,
// so the same record appears twice.
TEST_F(InletTest, FixfixPassesBothLongs) {
    IoNode *x = io_node("inlettest_fixfix", IO_ALL | IO_FIXFIX, "x");
    t_inlet *typed = inlet_construct(S("fixfix"), &x->ob, &x->ob, S("fixfix"));
    t_inlet *untyped = inlet_construct(nullptr, &x->ob, &x->ob, nullptr);
    t_atom ab[2];
    atom_setlong(&ab[0], 3);
    atom_setlong(&ab[1], -4);
    typedmess(reinterpret_cast<t_object *>(typed), S("fixfix"), 2, ab);
    typedmess(reinterpret_cast<t_object *>(untyped), S("fixfix"), 2, ab);
    EXPECT_EQ(io_log(), (std::vector<std::string>{"x fixfix 3 -4", "x fixfix 3 -4"}));
    object_free(x);
}

// An answer of 0 accepts the connection and 1 refuses it. Int and float inlets take each other's
// type and lists, but a list inlet refuses an int or a float, and no typed inlet but the bang's
// own kind is offered a bang here except int, which refuses it.
TEST_F(InletTest, CheckinAcceptsTheConvertibleTypes) {
    struct Case {
        const char *inlet;
        const char *outlet;
        t_atom_long answer;
    };
    const Case cases[] = {
        {nullptr, "bang", 0}, {"int", "int", 0},    {"float", "int", 0}, {"int", "float", 0},
        {"int", "list", 0},   {"float", "list", 0}, {"list", "int", 1},  {"bang", "int", 1},
        {"int", "bang", 1},   {"list", "float", 1}, {"foo", "list", 1},  {"foo", "foo", 0},
    };
    IoNode *x = io_node("inlettest_checkin", IO_ALL, "x");
    for (const Case &c : cases) {
        t_inlet *in = inlet_construct(nullptr, &x->ob, &x->ob, c.inlet ? S(c.inlet) : nullptr);
        EXPECT_EQ(inlet_checkin(in, S(c.outlet)), c.answer)
            << (c.inlet ? c.inlet : "untyped") << " <- " << c.outlet;
        inlet_delete(in);
    }
    object_free(x);
}

// An object whose extras live in its inlet chain keeps them through inlets coming and going.
TEST_F(InletTest, TheFirstInletCarriesTheOwnersExtras) {
    IoNode *x = io_node("inlettest_extras", IO_ALL, "x");
    t_object *o = &x->ob;
    t_object *value = &io_node("inlettest_extras", IO_ALL, "v")->ob;
    // The value is stored with flag 1, which leaves it to the test; it is freed by hand after its
    // owner at the end.
    object_obex_storeflags(o, S("k"), value, 1);
    // The object has no inlet yet, so storing the extra puts a placeholder of class obex_container
    // at the head of the chain.
    ASSERT_NE(o->o_inlet, nullptr);
    EXPECT_TRUE(object_classname_compare(o->o_inlet, S("obex_container")));
    EXPECT_EQ(inlet_count(o), 0); // an object holding only the placeholder counts none
    EXPECT_EQ(inlet_nth(o, 0), nullptr);

    t_inlet *a = inlet_construct(nullptr, o, o, nullptr);
    // The first real inlet takes the placeholder's position and its extras. The count goes from 0
    // straight to 2, since the object itself is counted again beside the new inlet.
    EXPECT_EQ(o->o_inlet, a);
    EXPECT_EQ(inlet_count(o), 2);
    t_inlet *b = inlet_append(o, o, nullptr, nullptr);
    EXPECT_EQ(inlet_nth(o, 2), b);
    t_object *found = nullptr;
    object_obex_lookup(o, S("k"), &found);
    EXPECT_EQ(found, value);

    // Deleting the head hands the extras to b, the next inlet. Deleting b as well leaves no inlet
    // to hold them, so a placeholder comes back.
    inlet_delete(a);
    EXPECT_EQ(o->o_inlet, b);
    inlet_delete(b);
    EXPECT_TRUE(object_classname_compare(o->o_inlet, S("obex_container")));
    // Clearing found first keeps the pointer from the previous lookup from passing as a new
    // result.
    found = nullptr;
    object_obex_lookup(o, S("k"), &found);
    EXPECT_EQ(found, value);

    // inlet_append must replace a lone placeholder just as inlet_construct does; the null i_next
    // shows that the placeholder was not left behind c.
    t_inlet *c = inlet_append(o, o, nullptr, nullptr);
    EXPECT_EQ(o->o_inlet, c);
    EXPECT_EQ(c->i_next, nullptr);
    found = nullptr;
    object_obex_lookup(o, S("k"), &found);
    EXPECT_EQ(found, value);
    object_free(o);
    object_free(value);
}

// A placeholder followed by inlets (a chain the runtime never makes itself): appending keeps
// those inlets, and the first of them takes the extras.
TEST_F(InletTest, AppendAfterAPlaceholderWithInletsKeepsThemAndReports) {
    IoNode *x = io_node("inlettest_badplaceholder", IO_ALL, "x");
    t_object *o = &x->ob;
    // The object stores itself as the value, and flag 1 keeps it from being freed a second time
    // through its own extras.
    object_obex_storeflags(o, S("k"), o, 1);
    t_inlet *placeholder = o->o_inlet;
    // Allocating the inlet directly skips the linking that inlet_construct does, so the owner, the
    // target and the placeholder's next pointer are set by hand.
    auto *stray = static_cast<t_inlet *>(object_alloc(inlet_initclass()));
    stray->i_owner = o;
    stray->i_target = o;
    placeholder->i_next = stray;

    ConsoleCapture capture;
    t_inlet *added = inlet_append(o, o, nullptr, nullptr);
    EXPECT_TRUE(capture.posted("inlettest_badplaceholder: inlet obex_container should be only "
                               "inlet, but is not"));
    // The placeholder is gone, the stray inlet heads the chain with the extras, and the new inlet
    // follows it.
    EXPECT_EQ(o->o_inlet, stray);
    EXPECT_EQ(stray->i_next, added);
    t_object *found = nullptr;
    object_obex_lookup(o, S("k"), &found);
    EXPECT_EQ(found, o);
    object_free(o);
}

TEST_F(InletTest, DeleteAsksThePatcherToFreeTheCords) {
    IoNode *x = io_node("inlettest_cords", IO_ALL, "x");
    t_object *patcher = io_patcher();
    // This node needs no methods, because the patcher's record uses only its class name.
    t_object *box = &io_node("inlettest_box", 0, "box")->ob;
    // inlet_delete reaches the patcher and the box through these two extras of the owner; they are
    // what the recorded call shows.
    object_obex_store(&x->ob, S("#P"), patcher);
    object_obex_store(&x->ob, S("#B"), box);
    t_inlet *in = inlet_append(&x->ob, &x->ob, nullptr, nullptr);
    // The text is built before the deletion, while the inlet pointer is still valid, and uses %p
    // as patcher_freelines does so that the two strings match. Comparing the whole log also shows
    // that the patcher is called exactly once.
    char expected[160];
    snprintf(expected, sizeof expected, "patcher freelines inlettest_box %p %p", nullptr,
             (void *)in);
    inlet_delete(in);
    EXPECT_EQ(io_log(), std::vector<std::string>{expected});
    object_free(x);
    object_free(box);
    object_free(patcher);
}

TEST_F(InletTest, FreeingAnInletMissingFromTheChainIsABug) {
    IoNode *x = io_node("inlettest_missing", IO_ALL, "x");
    t_inlet *in = inlet_construct(nullptr, &x->ob, &x->ob, nullptr);
    // Emptying the chain by hand leaves the inlet with an owner that no longer lists it, so
    // freeing it has nothing to unlink and reports that.
    x->ob.o_inlet = nullptr;
    ConsoleCapture capture;
    object_free(in);
    EXPECT_TRUE(capture.posted("inlet: inlettest_missing: didn't find it"));
    object_free(x);
}

// stdlist with (1, 2.5, foo) on an object without a list method and two inlets.
TEST_F(InletTest, StdlistSpreadsOverTheInletsAndEndsWithTheObject) {
    // Without IO_LIST or IO_ANYTHING the node cannot take the list whole, so stdlist has to hand
    // out the atoms one by one.
    IoNode *x = io_node("inlettest_spread", IO_INT | IO_FLOAT | IO_FT1 | IO_IN2, "x");
    // inlet_append takes the type before the selector, the reverse of their order in
    // inlet_construct.
    inlet_append(&x->ob, &x->ob, S("float"), S("ft1"));
    inlet_append(&x->ob, &x->ob, S("int"), S("in2"));
    t_atom av[3];
    atom_setlong(&av[0], 1);
    atom_setfloat(&av[1], 2.5);
    atom_setsym(&av[2], S("foo"));
    stdlist(&x->ob, S("list"), 3, av);
    // 2.5 goes to the float inlet, foo is dropped at the int inlet, and the object gets its own
    // atom, 1, last.
    EXPECT_EQ(io_log(), (std::vector<std::string>{"x ft1 2.5", "x int 1"}));

    io_log().clear();
    atom_setfloat(&av[0], 4.5);
    atom_setlong(&av[1], 2);
    atom_setlong(&av[2], 3);
    stdlist(&x->ob, S("list"), 3, av);
    // Now each atom fits: the inlets receive theirs in chain order, 2 as "ft1" and 3 as "in2", and
    // 4.5 reaches the object's float method after them.
    EXPECT_EQ(io_log(), (std::vector<std::string>{"x ft1 2", "x in2 3", "x float 4.5"}));

    io_log().clear();
    // An empty list sends nothing, and neither does a lone symbol, for which this node has no
    // method.
    stdlist(&x->ob, S("list"), 0, av);
    atom_setsym(&av[0], S("dropped"));
    stdlist(&x->ob, S("list"), 1, av);
    EXPECT_TRUE(io_log().empty());
    object_free(x);
}

// IO_ALL includes "list", so the whole list goes to that method and the float inlet receives
// nothing.
TEST_F(InletTest, StdlistPrefersTheListMethod) {
    IoNode *x = io_node("inlettest_haslist", IO_ALL, "x");
    inlet_append(&x->ob, &x->ob, S("float"), S("ft1"));
    t_atom av[2];
    atom_setlong(&av[0], 1);
    atom_setlong(&av[1], 2);
    stdlist(&x->ob, S("list"), 2, av);
    EXPECT_EQ(io_log(), std::vector<std::string>{"x list 1 2"});
    object_free(x);
}

// A node with only an int method gets the float converted: -2.7 becomes -2, where rounding down
// would give -3.
TEST_F(InletTest, StdfloatTruncatesTowardZero) {
    IoNode *x = io_node("inlettest_stdfloat", IO_INT, "x");
    stdfloat(&x->ob, -2.7);
    stdfloat(&x->ob, 3.9);
    EXPECT_EQ(io_log(), (std::vector<std::string>{"x int -2", "x int 3"}));
    // With neither a float nor an int method the value is dropped silently, without an error on
    // the console.
    IoNode *none = io_node("inlettest_stdfloat_none", IO_BANG, "none");
    ConsoleCapture capture;
    stdfloat(&none->ob, 1.0);
    EXPECT_TRUE(capture.lines().empty());
    object_free(none);
    object_free(x);
}

// 3e9 lies above 2147483647, the highest 32-bit value, yet it gives the lowest one, just as -3e9
// does; the result is not clamped to the nearer end.
TEST_F(InletTest, StdfloatGivesTheLowestLongOutOfRange) {
    IoNode *x = io_node("inlettest_stdfloat", IO_INT, "x");
    stdfloat(&x->ob, 3e9);
    stdfloat(&x->ob, -3e9);
    EXPECT_EQ(io_log(), (std::vector<std::string>{"x int -2147483648", "x int -2147483648"}));
    object_free(x);
}

// typedmess counts in 16 bits: a longer list through an untyped inlet is refused, not cut.
TEST_F(InletTest, UntypedInletsRefuseListsTypedmessCannotCount) {
    IoNode *x = io_node("inlettest_long", IO_ALL, "x");
    t_inlet *in = inlet_construct(nullptr, &x->ob, &x->ob, nullptr);
    // 40000 is above 32767, the largest signed 16-bit count.
    std::vector<t_atom> atoms(40000);
    for (t_atom &a : atoms)
        atom_setlong(&a, 7);
    ConsoleCapture capture;
    // object_method_typed takes the full count, so the refusal has to come from the inlet when it
    // forwards the list.
    object_method_typed(in, S("list"), 40000, atoms.data(), nullptr);
    EXPECT_TRUE(io_log().empty());
    ASSERT_EQ(capture.lines().size(), 1u);
    EXPECT_EQ(capture.lines()[0].text, "message too long (\"list\")");
    EXPECT_EQ(capture.lines()[0].object, &x->ob);
    inlet_delete(in);
    object_free(x);
}

} // namespace
