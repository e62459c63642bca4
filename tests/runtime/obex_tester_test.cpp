// obex_tester tests: the demonstration classes are made from a dictionary only, answer their
// messages with their texts, carry their attribute and method attributes, and the subclass
// reaches its superclass's "int" and its own "fakebang".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/console_capture.h"
#include "vek.h"

namespace {

t_symbol *S(const char *s) {
    return gensym(s);
}

// An empty list is passed as count 0 with a null pointer, because data() of an empty vector need
// not be null. A failed creation comes back as null, so the tests assert on the result before
// using it.
t_object *make(const char *cls, std::vector<t_atom> args = {}) {
    return static_cast<t_object *>(object_new_typed(S("nobox"), S(cls),
                                                    static_cast<t_atom_long>(args.size()),
                                                    args.empty() ? nullptr : args.data()));
}

t_atom L(t_atom_long v) {
    t_atom a;
    atom_setlong(&a, v);
    return a;
}

t_atom Y(const char *s) {
    t_atom a;
    atom_setsym(&a, gensym(s));
    return a;
}

TEST(ObexTester, IsMadeOnlyFromADictionaryWhoseAttributesItTakes) {
    EXPECT_EQ(object_new(S("nobox"), S("obex_tester"), S(""), t_ptr_int{0}, nullptr), nullptr);
    // The atoms are a flat run of name and value: "@attrint" takes the 7 after it and "@attrsym"
    // takes "hello". The two attributes not named here are then read to show the values they start
    // with, 5 and 27.
    t_object *x = make("obex_tester", {Y("@attrint"), L(7), Y("@attrsym"), Y("hello")});
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(object_attr_getlong(x, S("attrint")), 7);
    EXPECT_EQ(object_attr_getsym(x, S("attrsym")), S("hello"));
    EXPECT_EQ(object_attr_getlong(x, S("attrchar")), 5);
    EXPECT_FLOAT_EQ(static_cast<float>(object_attr_getfloat(x, S("attrfloat"))), 27.f);
    object_free(x);
}

TEST(ObexTester, AnswersItsMessagesWithTheirTexts) {
    t_object *x = make("obex_tester");
    ASSERT_NE(x, nullptr);
    // Capture starts once the object exists, so the exact list compared below cannot pick up
    // anything posted while it was being made.
    ConsoleCapture console;
    object_method(x, S("bang"));
    object_method(x, S("int"), t_ptr_int{3});
    t_atom list[2] = {L(4), L(9)};
    t_atom result;
    // Preset to 0, so the 16 read below must have been written by the method. The second call
    // reuses the same atom and has to replace that 16 with -1 when it gets no arguments.
    atom_setlong(&result, 0);
    object_method_typed(x, S("gimmeback"), 2, list, &result);
    EXPECT_EQ(atom_getlong(&result), 16);
    object_method_typed(x, S("gimmeback"), 0, nullptr, &result);
    EXPECT_EQ(atom_getlong(&result), -1);
    object_method_typed(x, S("gimme"), 2, list, nullptr);
    object_method_typed(x, S("myhiddenmess"), 0, nullptr, nullptr);
    EXPECT_EQ(console.texts(),
              (std::vector<std::string>{"obex tester bang", "obex tester int 3",
                                        "obex tester gimmeback av = 4",
                                        "obex tester gimmeback av = 0", "obex tester gimme: ac 2",
                                        "obex tester anything: myhiddenmess"}));
    EXPECT_NE(console.debugOutput().find("obex tester bang"), std::string::npos);
    // This message replaces object_free here; calling both would free the object twice.
    object_method(x, S("complete")); // frees x
    EXPECT_TRUE(console.posted("obex tester backgroundtask COMPLETE"));
}

TEST(ObexTester, CarriesItsMethodAndAttributeAttributes) {
    t_class *c = class_findbyname(S("nobox"), S("obex_tester"));
    ASSERT_NE(c, nullptr);
    t_object *hidden = class_getmethod_object(c, S("myhiddenmess"));
    t_object *cant = class_getmethod_object(c, S("cant"));
    ASSERT_TRUE(hidden && cant);
    EXPECT_EQ(object_attr_getlong(hidden, S("undocumented")), 1);
    EXPECT_EQ(object_attr_getlong(hidden, S("obsolete")), 1);
    EXPECT_EQ(object_attr_getlong(cant, S("documentable")), 1);
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    // The call allocates the array it hands back, so the test owns it and releases it with
    // sysmem_freeptr. The three atoms differ in type: long 6, symbol "seven", float 8.0.
    ASSERT_EQ(class_attr_attr_getvalueof(c, S("attratomarray"), S("squigglestuff"), &ac, &av),
              VEK_ERR_NONE);
    ASSERT_EQ(ac, 3);
    EXPECT_EQ(atom_getlong(av), 6);
    EXPECT_EQ(atom_getsym(av + 1), S("seven"));
    EXPECT_EQ(atom_getfloat(av + 2), 8.0);
    sysmem_freeptr(av);
    // The pointer was just freed, so count and pointer are reset before they are handed in again.
    ac = 0;
    av = nullptr;
    ASSERT_EQ(class_attr_attr_getvalueof(c, S("attrint"), S("anotherthing"), &ac, &av),
              VEK_ERR_NONE);
    ASSERT_EQ(ac, 1);
    EXPECT_EQ(atom_getsym(av), S("so damn sticky"));
    sysmem_freeptr(av);
    EXPECT_EQ(class_attr_attr_get(c, S("attrint"), S("category")) != nullptr, true);
}

TEST(ObexTester, TheSubclassCallsTheSuperclassIntAndItsOwnFakebang) {
    t_object *x = make("obex_tester_subclass");
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(object_attr_getlong(x, S("anotherattrint")), 93);
    ConsoleCapture console;
    object_method(x, S("int"), t_ptr_int{4});
    // One int sent to the subclass gives five lines in this order: its own, the announcement of
    // the super call, the superclass's line with the same 4, then the announcement of fakebang and
    // the bang text.
    EXPECT_EQ(console.texts(),
              (std::vector<std::string>{"SUBCLASS int 4", "SUBCLASS calling super int",
                                        "obex tester int 4", "SUBCLASS calling fakebang",
                                        "obex tester bang"}));
    object_free(x);
}

} // namespace
