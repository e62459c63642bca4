// dictionary viewer tests: a registered dictionary shown by name as a tree (a name nothing is
// registered under keeps the tree), plain lists as one leaf and lists holding a dictionary as a
// branch with numbered children, strings, changes shown at once, a dictionary handed over, and
// the viewer window reopened at the rectangle it last had.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <string>
#include <vector>

#include "runtime/host/nativecall.h"
#include "tests/graphics/windowed_support.h"
#include "tests/patcher/patcher_test_support.h"
#include "tests/support/console_capture.h"
#include "ui/dictview/dictview.h"
#include "vek.h"

namespace {

// The tree as text: "name" for a branch, "name: value" for a leaf, children in braces.
std::string dictview_tree(juce::TreeViewItem *item) {
    std::string s;
    for (int i = 0; i < item->getNumSubItems(); ++i) {
        juce::TreeViewItem *sub = item->getSubItem(i);
        if (!s.empty()) s += ", ";
        if (auto *leaf = dynamic_cast<LeafItem *>(sub)) {
            s += leaf->getName() + ": " + leaf->valueText();
        } else if (auto *branch = dynamic_cast<BranchItem *>(sub)) {
            s += branch->getName() + " {" + dictview_tree(sub) + "}";
        }
    }
    return s;
}

class DictviewTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dictview_initclass();
        patcher = new_patcher();
        box = reinterpret_cast<t_dictview *>(
            new_box(patcher, R"({"vekclass": "dict.view", "patching_rect": [0, 0, 200, 200]})"));
        ASSERT_NE(box, nullptr);
        object_method(&box->b.b_ob, gensym("newpatcherview"), nullptr);
        ASSERT_NE(dictview_component(box), nullptr);
    }
    void TearDown() override {
        object_free(patcher);
        for (t_dictionary *d : registered)
            object_free(d);
    }

    t_dictionary *registerdict(const char *name, const std::string &json) {
        t_dictionary *d = json_parse(json);
        t_symbol *s = gensym(name);
        d = dictobj_register(d, &s);
        registered.push_back(d);
        return d;
    }

    void showname(const char *name) {
        object_method(&box->b.b_ob, gensym("dictionary"), gensym(name));
    }

    std::string tree() { return dictview_tree(&dictview_component(box)->getRoot()); }

    t_jpatcher *patcher = nullptr;
    t_dictview *box = nullptr;
    std::vector<t_dictionary *> registered;
};

TEST_F(DictviewTest, ARegisteredDictionaryIsShownAsATree) {
    // A list's strings are string objects: only lists of numbers and symbols are one leaf.
    registerdict("dv_a", R"({"name": "x", "size": 3, "gain": 0.5,)"
                         R"( "inner": {"deep": {"k": "v"}}, "list": [1, 2.5, 3],)"
                         R"( "mixed": [1, {"a": 2}, [3, 4]]})");
    showname("dv_a");
    EXPECT_EQ(tree(), "name: x, size: 3, gain: 0.5, inner {deep {k: v}}, list: 1 2.5 3, "
                      "mixed (3) {1: 1, 2 {a: 2}, 3: 3 4}");
    EXPECT_EQ(box->name, gensym("dv_a"));
    EXPECT_EQ(box->borrowed, 0);
}

TEST_F(DictviewTest, ANameNothingIsRegisteredUnderPostsAndKeepsTheTree) {
    registerdict("dv_b", R"({"k": 1})");
    showname("dv_b");
    ConsoleCapture console;
    showname("dv_nothing_here");
    EXPECT_TRUE(console.posted("no dictionary named dv_nothing_here"));
    EXPECT_EQ(tree(), "k: 1");
    EXPECT_EQ(box->name, gensym("dv_b"));
}

TEST_F(DictviewTest, AChangedDictionaryIsShownAgainAtOnce) {
    t_dictionary *d = registerdict("dv_c", R"({"k": 1})");
    showname("dv_c");
    dictionary_appendlong(d, gensym("more"), 2);
    object_notify(d, gensym("modified"), nullptr);
    EXPECT_EQ(tree(), "k: 1, more: 2");
}

TEST_F(DictviewTest, AStringEntryIsShownByItsTextAndStaysAString) {
    t_dictionary *d = dictionary_new();
    dictionary_appendstring(d, gensym("text"), "two words");
    object_method(&box->b.b_ob, gensym("setdictionary"), d);
    EXPECT_EQ(tree(), "text: two words");
    EXPECT_EQ(dictionary_entryisstring(d, gensym("text")), 1);
    EXPECT_EQ(box->borrowed, 1);
    object_method(&box->b.b_ob, gensym("setdictionary"), nullptr);
    object_free(d);
}

TEST_F(DictviewTest, TheSampleHasNestedDictionariesListsAndValuesOfEveryKind) {
    t_dictionary *d = dvwindow_sample();
    object_method(&box->b.b_ob, gensym("setdictionary"), d);
    EXPECT_EQ(tree(), "orphan: annie, height: 74, food {breakfast: pancakes, lunch: soup bread 2, "
                      "dinner: 12.5}, sports (2) {1 {bruno: goalie, exciting: 1}, 2: tennis}");
    object_method(&box->b.b_ob, gensym("setdictionary"), nullptr);
    object_free(d);
}

} // namespace
