// patcher domain tests: proxy and outlet arrays made, resized and freed, and domain namespaces.
// They run in the storage binary, whose process leaves the "box" names "newobj" and "comment"
// to the stand-in box classes (the runtime binary's old-style tests define a "newobj" of their
// own).
#include <gtest/gtest.h>

#include <string>

#include "runtime/core/class_internal.h"
#include "standins/patcher_line.h"
#include "tests/support/unique_name.h"
#include "vek_class.h"
#include "vek_inout.h"
#include "vek_object.h"
#include "vek_patcherdomain.h"
#include "vek_symbol.h"

namespace {

t_class *owner_class() {
    static t_class *c = class_new("pdtest_owner", nullptr, nullptr,
                                  static_cast<t_atom_long>(sizeof(t_object)), nullptr, 0);
    return c;
}

class PatcherDomainTest : public ::testing::Test {
  protected:
    void SetUp() override { x = static_cast<t_object *>(object_alloc(owner_class())); }
    void TearDown() override { object_free(x); }
    t_object *inlet_target(t_atom_long n) { return inlet_nth(x, n)->i_target; }
    t_object *x = nullptr;
};

TEST_F(PatcherDomainTest, ThreeInletsGiveProxiesOneAndTwoInOrderAndResizingToTwoDeletesTwo) {
    t_proxy **a = nullptr;
    t_atom_long where = -1;
    ASSERT_EQ(patcherdomain_makeinlets(x, 3, &a, &where), 0);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a[0]->p_number, 1);
    EXPECT_EQ(a[1]->p_number, 2);
    EXPECT_EQ(a[2], nullptr);
    EXPECT_EQ(inlet_count(x), 3);
    EXPECT_EQ(inlet_target(1), &a[0]->p_ob);
    EXPECT_EQ(inlet_target(2), &a[1]->p_ob);
    t_proxy *one = a[0];
    ASSERT_EQ(patcherdomain_inlets_resize(x, 2, &a, 3), 0);
    EXPECT_EQ(a[0], one);
    EXPECT_EQ(a[1], nullptr);
    EXPECT_EQ(inlet_count(x), 2);
    ASSERT_EQ(patcherdomain_inlets_resize(x, 4, &a, 2), 0);
    EXPECT_EQ(a[0], one);
    EXPECT_EQ(a[1]->p_number, 2);
    EXPECT_EQ(a[2]->p_number, 3);
    EXPECT_EQ(inlet_target(3), &a[2]->p_ob); // appended
    EXPECT_EQ(patcherdomain_freeinlets(x, a), 0);
}

TEST_F(PatcherDomainTest, BelowTwoInletsThereIsNoArray) {
    t_proxy **a = reinterpret_cast<t_proxy **>(this);
    EXPECT_EQ(patcherdomain_makeinlets(x, 1, &a, nullptr), 0);
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(patcherdomain_inlets_resize(x, 0, &a, 1), 0);
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(inlet_count(x), 1);
}

TEST_F(PatcherDomainTest, OutletsAreHeldInPositionOrderAndResizedFromTheLast) {
    t_outlet **a = nullptr;
    ASSERT_EQ(patcherdomain_makeoutlets(x, 3, &a, "bang"), 0);
    for (short i = 0; i < 3; ++i)
        EXPECT_EQ(outlet_nth(x, i), a[i]);
    EXPECT_EQ(a[3], nullptr);
    EXPECT_EQ(a[0]->o_type, gensym("bang"));
    t_outlet *first = a[0];
    ASSERT_EQ(patcherdomain_outlets_resize(x, 1, &a, 3, nullptr), 0);
    EXPECT_EQ(outlet_count(x), 1);
    EXPECT_EQ(a[0], first);
    ASSERT_EQ(patcherdomain_outlets_resize(x, 2, &a, 1, nullptr), 0);
    EXPECT_EQ(outlet_nth(x, 1), a[1]);
    EXPECT_EQ(a[1]->o_type, nullptr);
    ASSERT_EQ(patcherdomain_outlets_resize(x, 0, &a, 2, nullptr), 0);
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(outlet_count(x), 0);
    EXPECT_EQ(patcherdomain_makeoutlets(x, 0, &a, nullptr), 0);
    EXPECT_EQ(a, nullptr);
    ASSERT_EQ(patcherdomain_makeoutlets(x, 1, &a, nullptr), 0);
    EXPECT_EQ(patcherdomain_freeoutlets(x, a), 0);
    EXPECT_EQ(outlet_count(x), 1); // the outlet goes with its owner
}

TEST(PatcherDomainNamespace, CopiesTheBoxClassesOnce) {
    BoxClassesRecord box = jbox_standin_registerclasses();
    ASSERT_NE(box.newobj, nullptr);
    ASSERT_NE(box.comment, nullptr);
    t_symbol *ns = gensym(unique_name("pddomain").c_str());
    EXPECT_EQ(patcherdomain_namespace_init(ns, nullptr), 0);
    t_class *newobj = class_findregistered(ns, gensym("newobj"), false);
    ASSERT_NE(newobj, nullptr);
    EXPECT_NE(newobj, box.newobj);
    EXPECT_EQ(class_is_box(newobj), 1);
    EXPECT_NE(class_findregistered(ns, gensym("comment"), false), nullptr);
    EXPECT_EQ(patcherdomain_namespace_init(ns, nullptr), 0);
    EXPECT_EQ(class_findregistered(ns, gensym("newobj"), false), newobj);
}

TEST(PatcherDomainNamespace, RegisteringKeepsTheBoxFlag) {
    t_symbol *ns = gensym(unique_name("pdclasses").c_str());
    std::string name = unique_name("pdclass");
    t_class *c = class_new(name.c_str(), nullptr, nullptr,
                           static_cast<t_atom_long>(sizeof(t_object)), nullptr, 0);
    EXPECT_EQ(patcherdomain_class_register(ns, c), 0);
    EXPECT_EQ(class_findregistered(ns, gensym(name.c_str()), false), c);
    EXPECT_EQ(class_is_box(c), 1);
}

} // namespace
