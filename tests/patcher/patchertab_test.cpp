// patcher tabs: tab items order by the positions of their patchers' boxes, a patcher in no box
// first.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "patcher/patchertab.h"
#include "runtime/containers/linklist_internal.h"
#include "patcher/patchertab_internal.h"
#include "tests/patcher/patcher_test_support.h"
#include "vek.h"

namespace {

// Checks the order of patcher tabs at two levels. The first fixture fills in bare tab records by
// hand and passes them to the comparison and to a linked list's sorted check. The second lets a
// top patcher build its own tab list from "showontab" and watches it through a recording view. In
// both, the subpatchers sit in "ptest_sub" boxes of the top patcher, so a box's patching_rect
// decides where its tab belongs, and freeing the top patcher ends each test.
class PatcherTabTest : public ::testing::Test {
  protected:
    void SetUp() override {
        top_ = new_patcher();
        toptab_.t_patcher = top_;
    }
    void TearDown() override { object_free(top_); }

    // The tab of a new subpatcher whose box in the top patcher stands at (x, y).
    t_patchertabimpl *placed(double x, double y) {
        // The empty "patcher" dictionary is needed: without it the box would hold no subpatcher
        // and the tab would point at null.
        std::string json = R"({"vekclass": "ptest_sub", "patching_rect": [)" + std::to_string(x) +
                           ", " + std::to_string(y) + R"(, 50, 20], "patcher": {}})";
        t_jbox *b = new_box(top_, json);
        if (!b) return nullptr;
        // Callers keep the returned pointers while more tabs are added. A deque leaves its
        // elements in place on push_back, where a vector could move them.
        tabs_.push_back(t_patchertabimpl{});
        tabs_.back().t_patcher = box_subpatcher(b);
        return &tabs_.back();
    }

    t_jpatcher *top_ = nullptr;
    // Stands for the top patcher, which lies in no box; the tests use it as the boxless tab.
    t_patchertabimpl toptab_{};
    std::deque<t_patchertabimpl> tabs_;
};

// A result of 1 means the second tab goes after the first. x decides before y: (30, 5) goes after
// (10, 20) although it is higher up. Equal places give 0, while two boxless tabs give 1.
TEST_F(PatcherTabTest, TheSecondGoesAfterWhenItsBoxLiesRightOrBelowAtTheSameX) {
    t_patchertabimpl *a = placed(10, 20);
    t_patchertabimpl *right = placed(30, 5);
    t_patchertabimpl *below = placed(10, 40);
    t_patchertabimpl *same = placed(10, 20);
    ASSERT_TRUE(a && right && below && same);
    // Makes sure the rectangle in the JSON text reached the box; otherwise the boxes could all
    // share one place and the cases below would test nothing.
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

// The list starts as boxless, (10, 20), (10, 40), (30, 5), where each neighbour follows the one
// before. Moving the third to (40, 0) puts it right of the last, so that single pair breaks the
// order.
TEST_F(PatcherTabTest, AListOfTabsIsSortedWhenEveryNeighbourComesAfterTheOneBefore) {
    t_patchertabimpl *a = placed(10, 20);
    t_patchertabimpl *b = placed(10, 40);
    t_patchertabimpl *c = placed(30, 5);
    ASSERT_TRUE(a && b && c);
    t_linklist *x = linklist_new();
    // The list holds references, so freeing it leaves the tabs alone; they are members of the
    // fixture and were not allocated as objects.
    linklist_flags(x, OBJ_FLAG_REF);
    for (t_patchertabimpl *tab : {&toptab_, a, b, c})
        linklist_append(x, tab);
    EXPECT_EQ(linklist_issorted(x), 1);
    double moved[] = {40, 0, 50, 20};
    t_atom rect[4];
    for (int i = 0; i < 4; ++i)
        atom_setfloat(rect + i, moved[i]);
    // The box is moved through its attribute, as a user's change would be, and the list is not
    // told; the second check has to read the new position from the box.
    object_attr_setvalueof(&b->t_patcher->p_box->b_ob, gensym("patching_rect"), 4, rect);
    EXPECT_EQ(linklist_issorted(x), 0); // moved past the box after it
    object_free(x);
}

// Tab lists of a real host: subpatchers in boxes of the top patcher shown on its tabs.
class HostTabsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        patcher_test_initclasses();
        top_ = new_patcher();
        top_->p_title = gensym("Top");
        view_ = view_new(top_);
    }
    // The view goes first because view_free still reaches into the patcher's list of views.
    void TearDown() override {
        view_free(view_, top_);
        object_free(top_);
    }
    // The title is written straight into the field, so setting it here does not pass through the
    // "title" attribute, whose effect a later test checks.
    t_jpatcher *sub(double x, double y, const char *title) {
        std::string json = R"({"vekclass": "ptest_sub", "patching_rect": [)" + std::to_string(x) +
                           ", " + std::to_string(y) + R"(, 50, 20], "patcher": {}})";
        t_jbox *b = new_box(top_, json);
        if (!b) return nullptr;
        t_jpatcher *p = box_subpatcher(b);
        p->p_title = gensym(title);
        return p;
    }
    // p_tabs is null while there are no tabs, which gives an empty result.
    std::vector<std::string> names() {
        std::vector<std::string> out;
        for (t_atom_long i = 0; top_->p_tabs && i < linklist_getsize(top_->p_tabs); ++i) {
            auto *tab = static_cast<t_object *>(linklist_getindex(top_->p_tabs, i));
            out.push_back(object_attr_getsym(tab, gensym("tabname"))->s_name);
        }
        return out;
    }
    // Clears the log after counting, so each call reports what happened since the previous one.
    // Other notifications are dropped along with it.
    long changes() {
        auto n = std::count(view_->log->begin(), view_->log->end(),
                            std::string("patchernotify tabschanged"));
        view_->log->clear();
        return n;
    }
    // Keeps the size at 50 by 20, the same as sub gives, so the position is all that changes. The
    // patcher must be in a box.
    static void move(t_jpatcher *p, double x, double y) {
        t_atom rect[4];
        double r[] = {x, y, 50, 20};
        for (int i = 0; i < 4; ++i)
            atom_setfloat(rect + i, r[i]);
        object_attr_setvalueof(&p->p_box->b_ob, gensym("patching_rect"), 4, rect);
    }

    t_jpatcher *top_ = nullptr;
    RecordingView *view_ = nullptr;
};

TEST_F(HostTabsTest, ShownSubpatchersStandInBoxOrderAfterTheRootTab) {
    // The right box is made and shown first, so the expected order can't come from the order of
    // creation or of showing.
    t_jpatcher *right = sub(100, 10, "Right");
    t_jpatcher *left = sub(10, 10, "");
    ASSERT_TRUE(right && left);
    // With an empty title the tab is expected to take the patcher's name instead.
    left->p_name = gensym("leftname");
    object_attr_setlong(&right->p_ob, gensym("showontab"), 1);
    object_attr_setlong(&left->p_ob, gensym("showontab"), 1);
    EXPECT_EQ(names(), (std::vector<std::string>{"Top (root)", "leftname", "Right"}));
    EXPECT_EQ(object_attr_getlong(&left->p_ob, gensym("showontab")), 1);
    EXPECT_GT(changes(), 0);
    // Moving a box to the left of the other reorders the tabs.
    move(right, 0, 10);
    EXPECT_EQ(names(), (std::vector<std::string>{"Top (root)", "Right", "leftname"}));
    // Going from x 100 to 0 passes the other box at 10, and this one reordering must be announced
    // exactly once. The next move, to 1, stays left of 10 and must stay silent.
    EXPECT_EQ(changes(), 1);
    // A move that keeps the order changes nothing.
    move(right, 1, 10);
    EXPECT_EQ(changes(), 0);
}

// Hiding the root tab leaves the subpatchers' tabs alone, and showing it again puts it back in
// front. Once no subpatcher is shown, the root tab goes too, although its attribute is still 1,
// and both the list and p_tabentry become null.
TEST_F(HostTabsTest, TheRootTabFollowsItsAttributeAndGoesWithTheLastShownSubpatcher) {
    t_jpatcher *a = sub(10, 10, "A");
    t_jpatcher *b = sub(60, 10, "B");
    ASSERT_TRUE(a && b);
    object_attr_setlong(&a->p_ob, gensym("showontab"), 1);
    object_attr_setlong(&b->p_ob, gensym("showontab"), 1);
    object_attr_setlong(&top_->p_ob, gensym("showrootpatcherontab"), 0);
    EXPECT_EQ(names(), (std::vector<std::string>{"A", "B"}));
    object_attr_setlong(&top_->p_ob, gensym("showrootpatcherontab"), 1);
    EXPECT_EQ(names(), (std::vector<std::string>{"Top (root)", "A", "B"}));
    object_attr_setlong(&a->p_ob, gensym("showontab"), 0);
    EXPECT_EQ(names(), (std::vector<std::string>{"Top (root)", "B"}));
    object_attr_setlong(&b->p_ob, gensym("showontab"), 0);
    EXPECT_EQ(top_->p_tabs, nullptr);
    EXPECT_EQ(top_->p_tabentry, nullptr);
    EXPECT_EQ(object_attr_getlong(&b->p_ob, gensym("showontab")), 0);
}

TEST_F(HostTabsTest, AFreedSubpatcherLeavesTheTabsAndATitleChangeIsHeard) {
    t_jpatcher *a = sub(10, 10, "A");
    t_jpatcher *b = sub(60, 10, "B");
    ASSERT_TRUE(a && b);
    object_attr_setlong(&a->p_ob, gensym("showontab"), 1);
    object_attr_setlong(&b->p_ob, gensym("showontab"), 1);
    // Throws away the notifications from showing the two tabs, so the count after the title change
    // covers that change alone.
    changes();
    object_attr_setsym(&b->p_ob, gensym("title"), gensym("Bee"));
    EXPECT_EQ(names(), (std::vector<std::string>{"Top (root)", "A", "Bee"}));
    EXPECT_GT(changes(), 0);
    // Freeing the box frees its subpatcher as well, and the tab must disappear without "showontab"
    // being turned off first.
    object_free(a->p_box);
    EXPECT_EQ(names(), (std::vector<std::string>{"Top (root)", "Bee"}));
    object_free(b->p_box);
    // Freeing the last shown subpatcher must clear the list just as hiding it does, with no root
    // tab left behind.
    EXPECT_EQ(top_->p_tabs, nullptr);
}

} // namespace
