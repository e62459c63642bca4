// subclass tests: inherited and replaced methods with their method objects, construction
// through the superclass, super calls along two levels, and method lookup through method
// objects in large classes.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "runtime/core/nativecall_internal.h"
#include "tests/support/console_capture.h"
#include "tests/support/unique_name.h"
#include "vek.h"

namespace {

// Shared by the methods below and cleared before each test. It has no lock, so only methods called
// from a single thread may push to it.
std::vector<std::string> g_trace;

struct Base {
    t_object ob;
    t_atom_long value;
};

// Base comes first, so base methods can take a pointer to a Derived and find value in its place.
struct Derived {
    Base base;
    t_atom_long extra;
};

t_symbol *sym(const char *s) {
    return gensym(s);
}

void *base_bang(Base *) {
    g_trace.push_back("base bang");
    return nullptr;
}

void *base_int(Base *x, t_atom_long v) {
    x->value = v;
    g_trace.push_back("base int " + std::to_string(v));
    return nullptr;
}

void *sub_int(Base *, t_atom_long v) {
    g_trace.push_back("sub int " + std::to_string(v));
    return nullptr;
}

t_class *g_base = nullptr;
t_class *g_derived = nullptr;

// Allocates from g_base even when class_super_construct runs it for g_derived; the instance still
// has to come out with the subclass's class and size, which
// SuperConstructGivesAnInstanceOfTheSubclassSize checks.
void *base_new(t_atom_long v) {
    auto *x = static_cast<Base *>(object_alloc(g_base));
    if (x) x->value = v;
    return x;
}

void *derived_new(t_atom_long v) {
    // Runs base_new with v, so value is already set when control returns; only the field that
    // Derived adds is left to fill in.
    auto *x = static_cast<Derived *>(class_super_construct(g_derived, t_ptr_int{v}));
    if (x) x->extra = 93;
    return x;
}

// A base class with "bang" and "int" and a subclass that replaces "int", both registered.
void make_pair() {
    // SetUp calls this before each test, but the classes live on in globals, so they are made and
    // registered just once.
    if (g_base) return;
    g_base = class_new("subtest_base", as_method(base_new), nullptr, sizeof(Base), nullptr,
                       ATOM_LONG_OPT, 0);
    class_addmethod(g_base, as_method(base_bang), "bang", 0);
    class_addmethod(g_base, as_method(base_int), "int", ATOM_LONG, 0);
    class_register(sym("nobox"), g_base);
    g_derived = class_new("subtest_derived", as_method(derived_new), nullptr, sizeof(Derived),
                          nullptr, ATOM_LONG_OPT, 0);
    // Linked after the base has its methods and before the subclass is registered.
    class_subclass(g_base, g_derived);
    class_register(sym("nobox"), g_derived);
}

class Subclass : public ::testing::Test {
  protected:
    void SetUp() override {
        make_pair();
        g_trace.clear();
    }
};

TEST_F(Subclass, InheritsMethodsAndItsOwnReplacesOneMarkedOverridden) {
    t_class *sub = class_new(unique_name("subtest_override").c_str(), nullptr, nullptr,
                             sizeof(Base), nullptr, 0);
    ASSERT_EQ(class_subclass(g_base, sub), VEK_ERR_NONE);
    // Taken after class_subclass, so it includes the inherited "int". An unchanged count after the
    // next call shows that the new method took over that entry instead of adding one.
    t_atom_long count = sub->c_messcount;
    class_addmethod(sub, as_method(sub_int), "int", ATOM_LONG, 0);
    EXPECT_EQ(sub->c_messcount, count);
    ASSERT_EQ(class_register(sym("nobox"), sub), VEK_ERR_NONE);
    auto *x = static_cast<t_object *>(object_alloc(sub));
    object_method(x, sym("bang"));
    object_method(x, sym("int"), t_ptr_int{4});
    EXPECT_EQ(g_trace, (std::vector<std::string>{"base bang", "sub int 4"}));
    t_object *bang = class_getmethod_object(sub, sym("bang"));
    t_object *own = class_getmethod_object(sub, sym("int"));
    ASSERT_TRUE(bang && own);
    // The method object of an inherited method names the class it came from. The subclass's own
    // "int" names the base too, because it replaced the base's method.
    EXPECT_EQ(object_attr_getsym(bang, sym("derived")), sym("subtest_base"));
    EXPECT_EQ(object_attr_getlong(own, sym("overridden")), 1);
    EXPECT_EQ(object_attr_getsym(own, sym("derived")), sym("subtest_base"));
    // A method that was only inherited has no "overridden" attribute at all, rather than one set
    // to 0.
    EXPECT_EQ(object_attr_get(bang, sym("overridden")), nullptr);
    object_free(x);
}

TEST_F(Subclass, SuperConstructGivesAnInstanceOfTheSubclassSize) {
    auto *x = static_cast<Derived *>(object_new(sym("nobox"), sym("subtest_derived"), 7));
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(object_class(x), g_derived);
    // A lower bound, since a block may be larger than asked for; one of only Base's size would put
    // extra outside it.
    EXPECT_GE(sysmem_ptrsize(x), sizeof(Derived));
    EXPECT_EQ(x->base.value, 7);
    EXPECT_EQ(x->extra, 93);
    object_free(x);
    auto *plain = static_cast<t_object *>(object_new(sym("nobox"), sym("subtest_base"), 1));
    EXPECT_EQ(object_class(plain), g_base);
    object_free(plain);
    // The base has no superclass to construct through, so the call gives null.
    EXPECT_EQ(class_super_construct(g_base, 1), nullptr);
}

// Three levels: each "int" records its level and calls its super's.
t_class *g_level[3];

// Each level passes the same object on, so the object's class alone can't tell which super is
// next: that depends on the level whose method is running. Level 0 ends the chain.
void *level_int(t_object *x, t_atom_long v, int level) {
    g_trace.push_back("level " + std::to_string(level));
    return level > 0 ? object_super_method(x, sym("int"), t_ptr_int{v}) : nullptr;
}
void *level0_int(t_object *x, t_atom_long v) {
    return level_int(x, v, 0);
}
void *level1_int(t_object *x, t_atom_long v) {
    return level_int(x, v, 1);
}
void *level2_int(t_object *x, t_atom_long v) {
    return level_int(x, v, 2);
}

TEST_F(Subclass, SuperMethodReachesTheMiddleClassThenTheBase) {
    method ints[] = {as_method(level0_int), as_method(level1_int), as_method(level2_int)};
    for (int i = 0; i < 3; ++i) {
        std::string name = unique_name("subtest_level" + std::to_string(i));
        g_level[i] = class_new(name.c_str(), nullptr, nullptr, sizeof(t_object), nullptr, 0);
        // Built from the base up, and each class is linked before it gets its own "int", so that
        // this "int" replaces the inherited one.
        if (i > 0) class_subclass(g_level[i - 1], g_level[i]);
        class_addmethod(g_level[i], ints[i], "int", ATOM_LONG, 0);
        class_register(sym("nobox"), g_level[i]);
    }
    auto *x = static_cast<t_object *>(object_alloc(g_level[2]));
    object_method(x, sym("int"), t_ptr_int{3});
    EXPECT_EQ(g_trace, (std::vector<std::string>{"level 2", "level 1", "level 0"}));
    EXPECT_EQ(object_attr_getobj(x, sym("class_stack")), nullptr); // restored once done
    g_trace.clear();
    // A second call must again start at level 2 and pass three levels; a class context left over
    // from the first would make the chain shorter.
    object_method(x, sym("int"), t_ptr_int{3});
    EXPECT_EQ(g_trace.size(), 3u);
    ConsoleCapture capture;
    // Called from outside a method and for an unknown selector: it posts a message and gives null.
    EXPECT_EQ(object_super_method(x, sym("nosuch")), nullptr);
    EXPECT_TRUE(capture.posted("object_super_method: no super class or method for nosuch"));
    object_free(x);
}

// Each thread has its own class context: two first super calls on one object, at once, each
// walk all three levels, and the object gets one "class_stack".
std::atomic<int> g_reached[3];

// Counts in atomics instead of pushing to g_trace, because two threads run it at once.
void *racing_int(t_object *x, int level) {
    ++g_reached[level];
    return level > 0 ? object_super_method(x, sym("race")) : nullptr;
}
void *racing0(t_object *x) {
    return racing_int(x, 0);
}
void *racing1(t_object *x) {
    return racing_int(x, 1);
}
void *racing2(t_object *x) {
    return racing_int(x, 2);
}

TEST_F(Subclass, FirstSuperCallsOnOneObjectMayRace) {
    method fns[] = {as_method(racing0), as_method(racing1), as_method(racing2)};
    for (auto &reached : g_reached)
        reached = 0;
    t_class *levels[3];
    for (int i = 0; i < 3; ++i) {
        std::string name = unique_name("subtest_race" + std::to_string(i));
        levels[i] = class_new(name.c_str(), nullptr, nullptr, sizeof(t_object), nullptr, 0);
        if (i > 0) class_subclass(levels[i - 1], levels[i]);
        class_addmethod(levels[i], fns[i], "race", 0);
        class_register(sym("nobox"), levels[i]);
    }
    constexpr int kRounds = 20;
    for (int round = 0; round < kRounds; ++round) {
        // A new object for each round, since only an object's first super call has to make its
        // "class_stack"; with a reused one the race would happen once.
        auto *x = static_cast<t_object *>(object_alloc(levels[2]));
        std::thread a([x] { object_method(x, sym("race")); });
        std::thread b([x] { object_method(x, sym("race")); });
        a.join();
        b.join();
        t_atom_long count = 0;
        t_symbol **names = nullptr;
        // Hands out an array of names that the test frees; the loop counts how many of them are
        // "class_stack".
        object_attr_getnames(x, &count, &names);
        int stacks = 0;
        for (t_atom_long i = 0; i < count; ++i)
            stacks += names[i] == sym("class_stack");
        sysmem_freeptr(names);
        EXPECT_EQ(stacks, 1);
        object_free(x);
    }
    // Two threads and 20 rounds make 40 calls for each level; fewer would mean that a chain
    // stopped early or skipped a class.
    for (int level = 0; level < 3; ++level)
        EXPECT_EQ(g_reached[level].load(), 2 * kRounds) << level;
}

void *numbered_a(t_object *) {
    g_trace.push_back("a");
    return nullptr;
}
void *numbered_b(t_object *) {
    g_trace.push_back("b");
    return nullptr;
}

// A class of the given number of table entries (header and terminator included).
t_class *numbered_class(int entries) {
    std::string name = unique_name("subtest_entries" + std::to_string(entries));
    t_class *c = class_new(name.c_str(), nullptr, nullptr, sizeof(t_object), nullptr, 0);
    // Runs on the class's own count, which starts above zero, so fewer methods than entries are
    // added. They are named m0, m1 and so on, and all answer "a".
    for (int i = 0; c->c_messcount < entries; ++i)
        class_addmethod(c, as_method(numbered_a), ("m" + std::to_string(i)).c_str(), 0);
    class_register(sym("nobox"), c);
    return c;
}

TEST_F(Subclass, LargeClassesFindMethodsThroughTheirMethodObjects) {
    struct Case {
        int entries;
        const char *answer;
    };
    // The change of lookup lies between these two sizes: with 21 entries the method object's new
    // function answers, with 20 the table's old one still does.
    for (const Case &k : {Case{21, "b"}, Case{20, "a"}}) {
        t_class *c = numbered_class(k.entries);
        ASSERT_EQ(c->c_messcount, k.entries);
        // Changes the method object alone and leaves the class's table entry with numbered_a, so
        // the answer tells which of the two the lookup used.
        method_object_setmethod(class_getmethod_object(c, sym("m0")), as_method(numbered_b));
        auto *x = static_cast<t_object *>(object_alloc(c));
        g_trace.clear();
        object_method(x, sym("m0"));
        EXPECT_EQ(g_trace, std::vector<std::string>{k.answer}) << k.entries;
        object_free(x);
    }
}

TEST_F(Subclass, RepeatedSelectorReplacesItsEntry) {
    t_class *c = class_new(unique_name("subtest_repeat").c_str(), nullptr, nullptr,
                           sizeof(t_object), nullptr, 0);
    class_addmethod(c, as_method(numbered_a), "foo", 0);
    t_atom_long count = c->c_messcount;
    class_addmethod(c, as_method(numbered_b), "foo", 0);
    EXPECT_EQ(c->c_messcount, count);
    class_register(sym("nobox"), c);
    class_addmethod(c, as_method(numbered_a), "foo", 0); // once registered, too
    EXPECT_EQ(c->c_messcount, count);
    auto *x = static_cast<t_object *>(object_alloc(c));
    object_method(x, sym("foo"));
    EXPECT_EQ(g_trace, std::vector<std::string>{"a"});
    // Adding to a registered class must update the method object as well as the table, or the two
    // ways of lookup would give different functions.
    EXPECT_EQ(method_object_getmethod(class_getmethod_object(c, sym("foo"))),
              as_method(numbered_a));
    object_free(x);
}

TEST_F(Subclass, GenericCloneCopiesBytesAndInstanceAttributes) {
    auto *x = static_cast<Base *>(object_alloc(g_base));
    x->value = 42;
    object_addattr(&x->ob, attribute_new("tag", sym("long"), 0, nullptr, nullptr));
    object_attr_setlong(&x->ob, sym("tag"), 5);
    auto *copy = reinterpret_cast<Base *>(object_clone_generic(&x->ob));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->value, 42);
    EXPECT_EQ(object_attr_getlong(&copy->ob, sym("tag")), 5);
    // The copy has an attribute object of its own with the same value, so both objects can be
    // freed.
    EXPECT_NE(object_attr_get(&copy->ob, sym("tag")), object_attr_get(&x->ob, sym("tag")));
    // The class isn't marked clonable; calling object_clone_generic directly works all the same.
    EXPECT_EQ(class_clonable(g_base), 0);
    object_free(copy);
    object_free(x);
}

TEST_F(Subclass, TypedfunSetterCallsTheAttributesMethodObject) {
    auto *x = static_cast<Base *>(object_alloc(g_base));
    t_object *attr = attribute_new("speed", sym("long"), 0, nullptr, nullptr);
    t_atom six;
    atom_setlong(&six, 6);
    {
        ConsoleCapture capture;
        // Null is also what the successful call below returns, so only the posted message tells
        // that no method object was found.
        EXPECT_EQ(attr_typedfun_set(&x->ob, attr, 1, &six), nullptr);
        EXPECT_TRUE(capture.posted("attr_typedfun_set: no method object"));
    }
    t_object *mo = method_object_new(as_method(base_int), "int", ATOM_LONG, 0);
    ASSERT_EQ(object_addattr(attr, attribute_new("typedfun", sym("object"), 0, nullptr, nullptr)),
              VEK_ERR_NONE);
    // The setter finds its method through a "typedfun" attribute on the attribute itself; here
    // that is base_int, which stores the 6 in value.
    object_attr_setobj(attr, sym("typedfun"), mo);
    EXPECT_EQ(attr_typedfun_set(&x->ob, attr, 1, &six), nullptr);
    EXPECT_EQ(x->value, 6);
    // Without an attribute the error code itself comes back, cast to a pointer; it must not be
    // dereferenced.
    EXPECT_EQ(attr_typedfun_set(&x->ob, nullptr, 1, &six),
              reinterpret_cast<void *>(t_ptr_int{VEK_ERR_INVALID_PTR}));
    // The attribute was passed to the setter but never added to x, so x doesn't free it; the
    // method object is freed separately too.
    object_free(attr);
    object_free(mo);
    object_free(x);
}

TEST_F(Subclass, ReferencePassesOnWhatItDoesNotKnow) {
    auto *x = static_cast<Base *>(object_alloc(g_base));
    auto *ref = static_cast<t_object *>(object_new(sym("nobox"), sym("object_reference"), x));
    ASSERT_NE(ref, nullptr);
    // The reference has no "int" of its own and sends it on to x, while the class name below is
    // the reference's own.
    object_method(ref, sym("int"), t_ptr_int{9});
    EXPECT_EQ(x->value, 9);
    EXPECT_EQ(object_classname(ref), sym("object_reference"));
    EXPECT_EQ(class_clonable(object_class(ref)), 1);
    t_object *copy = static_cast<t_object *>(object_clone(ref));
    ASSERT_NE(copy, nullptr);
    // The clone refers to the same x rather than to a copy of it, so the new value shows up there.
    object_method(copy, sym("int"), t_ptr_int{11});
    EXPECT_EQ(x->value, 11);
    // Freeing a reference leaves its object alone, so x is freed on its own, after both references
    // to it.
    object_free(copy);
    object_free(ref);
    object_free(&x->ob);
}

} // namespace
