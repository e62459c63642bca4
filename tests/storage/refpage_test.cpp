// refpage_test.cpp: reference-page names and the documented message lists of classes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "runtime/core/nativecall_internal.h"
#include "tests/doubles/app_shell.h"
#include "storage/loader/nametab_internal.h"
#include "tests/support/atoms.h"
#include "tests/support/console_capture.h"
#include "tests/support/unique_name.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_method_object.h"
#include "vek_object.h"
#include "vek_refpage.h"
#include "vek_symbol.h"

namespace {

// Objects whose help name is kept in the object.
struct Documented {
    t_object ob;
    char help[32];
    t_atom_long signals;
};

// Serves as constructor and as the body of messages whose behaviour does not matter, since the
// tests look at which messages are listed.
void *nothing(void *) {
    return nullptr;
}

// Answers "helpname" by writing into the caller's buffer, which must have room for the text.
void *write_helpname(Documented *x, char *name) {
    std::strcpy(name, x->help);
    return nullptr;
}

// The count itself travels in the pointer-sized return value; it is not an address to read from.
void *count_signals(Documented *x) {
    return reinterpret_cast<void *>(static_cast<t_ptr_int>(x->signals));
}

class RefpageTest : public ::testing::Test {
  protected:
    // A registered class with the messages (an empty type list each) and "helpname".
    t_class *make_class(const std::vector<const char *> &messages) {
        std::string name = unique_name("refpage_class");
        t_class *c =
            class_new(name.c_str(), as_method(nothing), nullptr, sizeof(Documented), nullptr, 0);
        for (const char *m : messages)
            class_addmethod(c, as_method(nothing), m, 0);
        class_addmethod(c, as_method(nothing), "codeonly", ATOM_CCALL, 0);
        class_addmethod(c, as_method(write_helpname), "helpname", ATOM_CCALL, 0);
        class_addmethod(c, as_method(count_signals), "nsiginlets", ATOM_CCALL, 0);
        class_register(gensym("nobox"), c);
        return c;
    }
    // Records the object for TearDown, so tests do not free what they make here.
    Documented *make(t_class *c, const char *help) {
        auto *x = static_cast<Documented *>(object_alloc(c));
        std::strcpy(x->help, help);
        objects.push_back(&x->ob);
        return x;
    }
    // The selectors collected for the object, in the list's order.
    std::string collect(t_class *c, t_object *x, t_atom_long flags) {
        t_linklist *list = nullptr;
        EXPECT_EQ(object_refpage_collect(c->c_messlist + 1, &list, c, x, c->c_messcount, flags), 0);
        std::string names;
        for (t_atom_long i = 0; list && i < linklist_getsize(list); i++)
            names += std::string(names.empty() ? "" : " ") +
                     static_cast<t_messlist *>(linklist_getindex(list, i))->m_sym->s_name;
        if (list) object_free(list);
        return names;
    }
    void TearDown() override {
        for (t_object *x : objects)
            object_free(x);
    }
    std::vector<t_object *> objects;
};

// The messages bang, int, float, list and anything come first in this fixed order, and the rest
// follow by alphabet, whatever the order in which the class added them. "help" is listed with
// flags 0 but dropped by REFPAGE_HIDE_USER_SYSTEM, just as "assist" is with 9.
TEST_F(RefpageTest, MessagesListInTheQuickReferenceOrder) {
    t_class *c = make_class({"set", "bang", "int", "assist"});
    Documented *x = make(c, "h");
    EXPECT_EQ(collect(c, &x->ob, 9), "bang int set");
    t_class *d = make_class({"zeta", "anything", "list", "float", "int", "bang", "alpha", "help"});
    Documented *y = make(d, "h");
    EXPECT_EQ(collect(d, &y->ob, 0), "bang int float list anything alpha help zeta");
    EXPECT_EQ(collect(d, &y->ob, REFPAGE_HIDE_USER_SYSTEM),
              "bang int float list anything alpha zeta");
    EXPECT_EQ(collect(d, nullptr, 0), ""); // without an object nothing is collected
}

// The same class gives two different lists, because the object is asked through "nsiginlets" at
// each collection. The answer must therefore not be stored for the class.
TEST_F(RefpageTest, SignalIsListedOnlyForObjectsWithSignalInlets) {
    t_class *c = make_class({"signal", "bang"});
    Documented *x = make(c, "h");
    EXPECT_EQ(collect(c, &x->ob, 0), "bang");
    x->signals = 2;
    EXPECT_EQ(collect(c, &x->ob, 0), "bang signal");
}

// The first call makes the list and the second goes through the same messages again: four are
// offered, two are kept. A null pointer in place of the list's address gives -1.
TEST_F(RefpageTest, AddingTwiceKeepsEachSelectorOnce) {
    t_class *c = make_class({"set", "bang"});
    Documented *x = make(c, "h");
    t_linklist *list = nullptr;
    for (int i = 0; i < 2; i++)
        object_refpage_collect(c->c_messlist + 1, &list, c, &x->ob, c->c_messcount, 9);
    EXPECT_EQ(linklist_getsize(list), 2);
    object_free(list);
    EXPECT_EQ(object_refpage_collect(c->c_messlist + 1, nullptr, c, &x->ob, 3, 9), -1);
}

// "obsolete" and "undocumented" hide a message for every object of the class. "undocumentedfor"
// holds help names instead and hides it just from objects that answer "helpname" with one of them:
// "quiet" is in the list and loses "set", "loud" is not and keeps it.
TEST_F(RefpageTest, MethodObjectsHideUndocumentedMessages) {
    t_class *c = make_class({"bang", "set", "old", "hidden"});
    t_atom one = along(1);
    object_addattr_atoms(class_getmethod_object(c, gensym("old")), "obsolete", gensym("long"), 0, 1,
                         &one);
    object_addattr_atoms(class_getmethod_object(c, gensym("hidden")), "undocumented",
                         gensym("long"), 0, 1, &one);
    t_atom helps[2] = {asym("other"), asym("quiet")};
    t_object *set = class_getmethod_object(c, gensym("set"));
    object_addattr_atoms(set, "undocumentedfor", gensym("atom"), 0, 2, helps);
    Documented *loud = make(c, "loud"), *quiet = make(c, "quiet");
    EXPECT_EQ(collect(c, &loud->ob, 9), "bang set");
    EXPECT_EQ(collect(c, &quiet->ob, 9), "bang");
    EXPECT_EQ(object_refpage_method_is_undocumented(&quiet->ob, set), 1);
    EXPECT_EQ(object_refpage_method_is_undocumented(&loud->ob, set), 0);
    // Asked before and after the attribute is added, so a message without it counts as 0.
    EXPECT_EQ(object_refpage_method_is_groupreference(set), 0);
    object_addattr_atoms(set, "groupreference", gensym("long"), 0, 1, &one);
    EXPECT_EQ(object_refpage_method_is_groupreference(set), 1);
}

// The same name is asked twice, first unknown, which gives the name itself, then after
// nametab_add, which gives the file it was added with. Null gives the empty symbol, so callers get
// a symbol in either case.
TEST_F(RefpageTest, PageNames) {
    EXPECT_EQ(object_refpage_getname(gensym("jpatcher")), gensym("patcher"));
    std::string name = unique_name("refpage_named");
    EXPECT_EQ(object_refpage_getname(gensym(name.c_str())), gensym(name.c_str()));
    nametab_add(gensym(name.c_str()), gensym("bundle.vke"), nullptr);
    EXPECT_EQ(object_refpage_getname(gensym(name.c_str())), gensym("bundle.vke"));
    EXPECT_EQ(object_refpage_getname(nullptr), gensym(""));
    // The start-up table of page names and its shutdown; a name asked for after the shutdown
    // makes the table again.
    object_refpage_init();
    // A second start-up without a shutdown between must leave the names working.
    object_refpage_init();
    EXPECT_EQ(object_refpage_getname(gensym("jpatcher")), gensym("patcher"));
    object_refpage_free();
    EXPECT_EQ(object_refpage_getname(gensym("jpatcher")), gensym("patcher"));
}

TEST_F(RefpageTest, GroupNames) {
    t_class *c = make_class({"bang"});
    Documented *x = make(c, "h");
    EXPECT_EQ(object_refpage_groupname(&x->ob), nullptr);
    // The group is recognised by a message of this name in the object's class; a class without it
    // gives null.
    t_class *gl = make_class({"this_is_the_qom_class3d"});
    EXPECT_EQ(object_refpage_groupname(&make(gl, "h")->ob), gensym("qom.group-gl"));
}

// Compares with the count from before, as other shutdowns may already have been counted.
TEST_F(RefpageTest, ShutdownSendsKilljargonToTheApplication) {
    int before = app_killjargoncount();
    object_refpage_free();
    EXPECT_EQ(app_killjargoncount(), before + 1);
    t_object *app = gensym("vek")->s_thing;
    // The application is found through this symbol. With it gone the message is still sent and the
    // failure is posted to the console. The pointer is put back before the check, as later tests
    // need it.
    gensym("vek")->s_thing = nullptr;
    ConsoleCapture console;
    object_refpage_free();
    gensym("vek")->s_thing = app;
    EXPECT_TRUE(console.posted("method killjargon called on invalid object"));
}

} // namespace
