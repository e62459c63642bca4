// the class factory: object boxes of a patcher in another class namespace make their objects
// through that namespace's factory, made once and registered under the namespace's name.
#include <gtest/gtest.h>

#include "patcher/jboxes_internal.h"
#include "patcher/jpatcher_internal.h"
#include "runtime/host/nativecall.h"
#include "runtime/host/object.h"
#include "tests/patcher/patcher_test_support.h"
#include "vek.h"

namespace {

// An object of the namespace "cftest" keeping its first argument.
struct Made {
    t_object ob;
    t_atom_long first;
};

t_class *g_made = nullptr;

void *made_new(t_symbol *, t_atom_long argc, t_atom *argv) {
    auto *x = static_cast<Made *>(object_alloc(g_made));
    if (x) x->first = argc > 0 ? atom_getlong(argv) : -1;
    return x;
}

TEST(ClassFactory, ANamespaceOtherThanBoxGetsItsOwnFactoryOnce) {
    if (!g_made) {
        g_made = class_new("cftest_made", as_method(made_new), nullptr, sizeof(Made), nullptr,
                           ATOM_LISTARGS, 0);
        class_register(gensym("cftest"), g_made);
    }
    t_jpatcher *x = new_patcher();
    x->p_classnamespace = gensym("box");
    EXPECT_EQ(jpatcher_getclassfactory(x), gensym("#N")->s_thing);
    x->p_classnamespace = gensym("cftest");
    t_object *f = jpatcher_getclassfactory(x);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(object_classname(f), gensym("jpatcher_classfactory"));
    EXPECT_EQ(jpatcher_getclassfactory(x), f);
    EXPECT_EQ(object_findregistered(gensym("jpatcher_classfactory"), gensym("cftest")), f);
    // The words of an object box: made in the factory's namespace, and the newest object.
    t_atom args[1];
    atom_setlong(args, 42);
    *objectcreator_newestslot() = nullptr;
    object_method_typed(f, gensym("cftest_made"), 1, args, nullptr);
    auto *newest = reinterpret_cast<Made *>(*objectcreator_newestslot());
    ASSERT_NE(newest, nullptr);
    EXPECT_EQ(object_class(newest), g_made);
    EXPECT_EQ(newest->first, 42);
    object_free(newest);
    // A class the namespace lacks makes nothing.
    object_method_typed(f, gensym("cftest_absent"), 0, nullptr, nullptr);
    EXPECT_EQ(*objectcreator_newestslot(), nullptr);
    object_free(x);
}

} // namespace
