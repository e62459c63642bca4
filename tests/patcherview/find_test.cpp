// patcher view find tests: the view answers its window's find bar: a search over a patcher of
// 1,000 boxes fills the bar's labels and buttons, the matches are selected one by one in patcher
// order with wrapping, and the bar shows only for an unlocked view.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "patcherview/frame/patcherframecomponent.h"
#include "runtime/host/qelem.h"
#include "tests/patcherview/canvas_test_support.h"
#include "ui/findbar/findcomponent.h"
#include "vek.h"

using namespace canvastest;

namespace {

t_symbol *S(const char *s) {
    return gensym(s);
}

constexpr int kBoxes = 1000;
// With 1000 boxes this gives ten matches: boxes 7, 107 and so on up to 907.
constexpr int kEvery = 100; // box 7 of every hundred is named "Osc<n>"

// Builds the patcher and a view with a window frame, since the find bar belongs to the frame. The
// tests send the view the same messages as the bar's buttons and read the outcome from the bar's
// labels and the view's selection.
class ViewFindTest : public ::testing::Test {
  protected:
    void SetUp() override {
        patcher = new_patcher();
        for (int i = 0; i < kBoxes; ++i) {
            // A grid of 40 columns and 25 rows, with steps larger than the boxes so that none
            // overlap: box 107 is in column 27 of row 2, at (1890, 60).
            t_object *b = new_box(patcher, "b", (i % 40) * 70, (i / 40) * 30, 60, 20);
            const std::string name = (i % kEvery == 7 ? "Osc" : "box") + std::to_string(i);
            object_attr_setsym(b, S("varname"), S(name.c_str()));
            boxes.push_back(b);
        }
        t_atom av[2];
        // The view's arguments are the patcher and then the kind of window it is to have.
        atom_setobj(av, patcher);
        atom_setsym(av + 1, S("jwind"));
        view = static_cast<t_object *>(object_new_typed(S("nobox"), S("patcherview"), 2, av));
        // The frame is handed back through the pointer, so frame is set by this call and bar()
        // must not be used before it.
        object_method(view, S("getframecomponent"), &frame);
        set_locked(view, false);
    }
    void TearDown() override { object_free(patcher); }

    // The search typed into the bar, run as the main queue runs it.
    void search(const char *text) {
        // The message only gets the search under way; the labels and matches are up to date once
        // the queue has been served, so reading them between these two lines would show the old
        // state.
        object_method(view, S("executefind"), text);
        qelem_service(1000);
    }
    FindComponent &bar() { return frame->getFindBar(); }
    std::string topLabel() { return bar().getTopResults().getText().toStdString(); }
    std::vector<t_object *> selected() {
        // With a zero count and a null pointer the call allocates the atoms itself, so they are
        // freed here once the box pointers have been copied out.
        t_atom_long ac = 0;
        t_atom *av = nullptr;
        object_attr_getvalueof(view, S("selectedboxes"), &ac, &av);
        std::vector<t_object *> out;
        for (t_atom_long i = 0; i < ac; ++i)
            out.push_back(static_cast<t_object *>(atom_getobj(av + i)));
        if (av) sysmem_freeptr(av);
        return out;
    }
    // Counts from zero: match(0) is box 7 and match(9) is box 907.
    t_object *match(int n) { return boxes[static_cast<size_t>(n * kEvery + 7)]; }
    // The named matches in the order of the patcher's box list.
    std::vector<t_object *> inOrder() {
        // Follows the patcher's list rather than the vector boxes, because the tests expect the
        // list's order and it need not be the order of creation. The prefix test minds case, so a
        // box named "osc_new" would not be included.
        std::vector<t_object *> order;
        for (t_object *b = object_attr_getobj(patcher, S("firstobject")); b;
             b = object_attr_getobj(b, S("nextobject"))) {
            t_symbol *name = object_attr_getsym(b, S("varname"));
            if (name && std::string(name->s_name).rfind("Osc", 0) == 0) order.push_back(b);
        }
        return order;
    }

    t_object *patcher = nullptr;
    t_object *view = nullptr;
    PatcherFrameComponent *frame = nullptr;
    std::vector<t_object *> boxes;
};

TEST_F(ViewFindTest, NextSelectsTheMatchesInPatcherOrderAndWrapsToTheFirst) {
    search("osc");
    ASSERT_TRUE(bar().isVisible());
    EXPECT_EQ(topLabel(), "10 matches");
    EXPECT_EQ(bar().getSubpatcherResults().getText(), "");
    ASSERT_EQ(inOrder().size(), 10u);
    // Twenty steps over ten matches: the eleventh must select the first match again.
    for (int round = 0; round < 2; ++round)
        for (int n = 0; n < 10; ++n) {
            object_method(view, S("findnextclicked"));
            EXPECT_EQ(selected(), std::vector<t_object *>{inOrder()[n]}) << round << " " << n;
        }
}

TEST_F(ViewFindTest, PreviousFromTheFirstMatchSelectsTheLastAndSelectAllTakesEveryMatch) {
    // Upper case finds the boxes named "Osc<n>", since the search ignores case with the flags it
    // starts with.
    search("OSC");
    const std::vector<t_object *> order = inOrder();
    ASSERT_EQ(order.size(), 10u);
    object_method(view, S("findnextclicked"));
    // One step back from the first match wraps round to order[9], and the next one goes on to
    // order[8].
    object_method(view, S("findprevclicked"));
    EXPECT_EQ(selected(), std::vector<t_object *>{order[9]});
    object_method(view, S("findprevclicked"));
    EXPECT_EQ(selected(), std::vector<t_object *>{order[8]});
    object_method(view, S("findselectallclicked"));
    std::vector<t_object *> all = selected();
    std::vector<t_object *> expected = order;
    // Both lists are sorted by pointer, since it matters which boxes are selected and not in what
    // order.
    std::sort(all.begin(), all.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(all, expected);
}

TEST_F(ViewFindTest, TheCountLabelAndTheButtonsFollowTheNumberOfMatches) {
    struct Case {
        const char *text;
        const char *label;
        bool enabled;
    };
    // "osc907" fits box 907 alone and checks the singular label. With no match the three buttons
    // are disabled.
    for (const Case &c : {Case{"osc", "10 matches", true}, Case{"osc907", "1 match", true},
                          Case{"no such box", "0 matches", false}}) {
        search(c.text);
        EXPECT_EQ(topLabel(), c.label) << c.text;
        for (int which : {FindComponent::kSelectAll, FindComponent::kNext, FindComponent::kPrev})
            EXPECT_EQ(bar().getButton(which).isEnabled(), c.enabled) << c.text << " " << which;
    }
    object_method(view, S("findnextclicked")); // nothing to step to
    EXPECT_TRUE(selected().empty());
}

TEST_F(ViewFindTest, ABoxAddedOrRemovedRunsAnOpenSearchAgain) {
    search("osc");
    // The search is not sent again in this test: serving the queue must be enough. The box is made
    // first and named afterwards, and one pass of the queue has to count it under its new name, 10
    // + 1 = 11.
    t_object *added = new_box(patcher, "b", 0, 400, 60, 20);
    object_attr_setsym(added, S("varname"), S("osc_new"));
    qelem_service(1000);
    EXPECT_EQ(topLabel(), "11 matches");
    // Takes away box 7. The vector boxes still holds its pointer, so match(0) must not be used
    // after this.
    object_free(match(0));
    qelem_service(1000);
    EXPECT_EQ(topLabel(), "10 matches");
}

// The label stays blank instead of reading "0 matches", which shows that no search was run.
TEST_F(ViewFindTest, ALockedViewShowsNoBarAndSearchesNothing) {
    set_locked(view, true);
    search("osc");
    EXPECT_FALSE(bar().isVisible());
    EXPECT_EQ(topLabel(), "");
}

TEST_F(ViewFindTest, TheBarsTextAndFlagsReadBackAndDoneHidesIt) {
    search("osc");
    char *text = nullptr;
    // The view hands out a block of memory that the caller has to free.
    object_method(view, S("getfindtext"), &text);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "osc");
    sysmem_freeptr(text);
    t_atom_long flags = 0;
    object_method(view, S("getfindflags"), &flags);
    // 65535 is 0xffff, the low sixteen bits all set.
    EXPECT_EQ(flags, 65535);
    // The message takes a pointer-sized argument, so the number is widened to that size before the
    // cast. The value sets bit 1 and bit 16.
    object_method(view, S("setfindflags"), reinterpret_cast<void *>(t_ptr_int{0x10002}));
    object_method(view, S("getfindflags"), &flags);
    EXPECT_EQ(flags, 0x10002);
    // Searches again for the text the bar already has, now under the new flags.
    object_method(view, S("updatefind"));
    qelem_service(1000);
    EXPECT_EQ(topLabel(), "0 matches"); // names no longer searched, and case counts
    object_method(view, S("finddoneclicked"));
    EXPECT_FALSE(bar().isVisible());
}

// "rawfind" shows the bar with the words it is given as the search text and runs the search; no
// words show the bar with the text it had.
TEST_F(ViewFindTest, RawFindShowsTheBarWithItsWordsAsTheSearch) {
    struct Case {
        std::vector<const char *> words;
        const char *text;
        const char *label;
    };
    // The order of the rows matters: the second gives no words and expects the "osc" that the
    // first left in the bar. Several words are joined with a space, and as no box name contains
    // one, "osc 907" finds nothing.
    for (const Case &c :
         {Case{{"osc"}, "osc", "10 matches"}, Case{{}, "osc", "10 matches"},
          Case{{"osc", "907"}, "osc 907", "0 matches"}, Case{{"osc907"}, "osc907", "1 match"}}) {
        std::vector<t_atom> atoms(c.words.size());
        for (size_t i = 0; i < atoms.size(); ++i)
            atom_setsym(&atoms[i], S(c.words[i]));
        object_method_typed(view, S("rawfind"), static_cast<t_atom_long>(atoms.size()),
                            atoms.data(), nullptr);
        qelem_service(1000);
        EXPECT_TRUE(bar().isVisible());
        EXPECT_EQ(bar().getSearchText().toStdString(), c.text);
        EXPECT_EQ(topLabel(), c.label) << c.text;
    }
}

} // namespace
