// patcher tabs: tab items order by the positions of their patchers' boxes, a patcher in no box
// first.
#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "patcher/patchertab.h"
#include "runtime/containers/linklist_internal.h"
#include "patcher/patchertab_internal.h"
#include "tests/patcher/patcher_test_support.h"
#include "vek.h"

namespace {

class PatcherTabTest : public ::testing::Test {
  protected:
    void SetUp() override {
        top_ = new_patcher();
        toptab_.t_patcher = top_;
    }
    void TearDown() override { object_free(top_); }

    // The tab of a new subpatcher whose box in the top patcher stands at (x, y).
    t_patchertabimpl *placed(double x, double y) {
        std::string json = R"({"vekclass": "ptest_sub", "patching_rect": [)" + std::to_string(x) +
                           ", " + std::to_string(y) + R"(, 50, 20], "patcher": {}})";
        t_jbox *b = new_box(top_, json);
        if (!b) return nullptr;
        tabs_.push_back(t_patchertabimpl{});
        tabs_.back().t_patcher = box_subpatcher(b);
        return &tabs_.back();
    }

    t_jpatcher *top_ = nullptr;
    t_patchertabimpl toptab_{};
    std::deque<t_patchertabimpl> tabs_;
};

TEST_F(PatcherTabTest, TheSecondGoesAfterWhenItsBoxLiesRightOrBelowAtTheSameX) {
    t_patchertabimpl *a = placed(10, 20);
    t_patchertabimpl *right = placed(30, 5);
    t_patchertabimpl *below = placed(10, 40);
    t_patchertabimpl *same = placed(10, 20);
    ASSERT_TRUE(a && right && below && same);
    ASSERT_EQ(a->t_patcher->p_box->b_patching_rect.x, 10);
    t_patchertabimpl *boxless = &toptab_;
    struct Case {
        const char *name;
        void *first;
        void *second;
        t_atom_long after;
    } cases[] = {
        {"greater x", a, right, 1},          {"smaller x", right, a, 0},
        {"same x, greater y", a, below, 1},  {"same x, smaller y", below, a, 0},
        {"same place", a, same, 0},          {"first in no box", boxless, a, 1},
        {"second in no box", a, boxless, 0}, {"both in no box", boxless, boxless, 1},
        {"no first tab", nullptr, a, 1},     {"no second tab", a, nullptr, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(patchertab_compare(c.first, c.second), c.after) << c.name;
}

TEST_F(PatcherTabTest, AListOfTabsIsSortedWhenEveryNeighbourComesAfterTheOneBefore) {
    t_patchertabimpl *a = placed(10, 20);
    t_patchertabimpl *b = placed(10, 40);
    t_patchertabimpl *c = placed(30, 5);
    ASSERT_TRUE(a && b && c);
    t_linklist *x = linklist_new();
    linklist_flags(x, OBJ_FLAG_REF);
    for (t_patchertabimpl *tab : {&toptab_, a, b, c})
        linklist_append(x, tab);
    EXPECT_EQ(linklist_issorted(x), 1);
    double moved[] = {40, 0, 50, 20};
    t_atom rect[4];
    for (int i = 0; i < 4; ++i)
        atom_setfloat(rect + i, moved[i]);
    object_attr_setvalueof(&b->t_patcher->p_box->b_ob, gensym("patching_rect"), 4, rect);
    EXPECT_EQ(linklist_issorted(x), 0); // moved past the box after it
    object_free(x);
}

} // namespace
