// patcher tabs in a window: the tab bar comes with the first tabbed subpatcher, shows each tab
// patcher in a view of its own (the window's own patcher in the window's view), keeps views
// across refreshes, switches content, and goes with the last tab.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "patcherview/frame/patcherframecomponent.h"
#include "patcherview/tabs/patchertabbedcomponent.h"
#include "tests/graphics/windowed_support.h"
#include "tests/patcherview/canvas_test_support.h"
#include "vek_jbox.h"
#include "vek_jpatcher.h"

using namespace canvastest;

namespace {

t_symbol *S(const char *s) {
    return gensym(s);
}

class TabsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        patcher = new_patcher();
        object_attr_setsym(patcher, S("title"), S("Main"));
    }
    void TearDown() override { object_free(patcher); }

    // An object box holding a subpatcher ("p <name>") at x.
    t_object *subpatcher(const char *name, double x) {
        t_dictionary *d = dictionary_new();
        dictionary_appendsym(d, S("vekclass"), S("newobj"));
        dictionary_appendstring(d, S("text"), (std::string("p ") + name).c_str());
        t_atom rect[4];
        double r[] = {x, 20, 60, 20};
        for (int i = 0; i < 4; ++i)
            atom_setfloat(rect + i, r[i]);
        dictionary_appendatoms(d, S("patching_rect"), 4, rect);
        t_atom a, rv;
        atom_setobj(&a, d);
        atom_setobj(&rv, nullptr);
        object_method_typed(patcher, S("newobject"), 1, &a, &rv);
        object_free(d);
        auto *box = static_cast<t_jbox *>(atom_getobj(&rv));
        t_object *sub = box ? box->b_firstin : nullptr;
        if (sub) object_attr_setsym(sub, S("title"), S(name));
        return sub;
    }
    void show() {
        t_atom av[2];
        atom_setobj(av, patcher);
        atom_setsym(av + 1, S("jwind"));
        view = static_cast<t_object *>(object_new_typed(S("nobox"), S("patcherview"), 2, av));
        object_method(view, S("getframecomponent"), &frame);
        object_method(view, S("vis"));
        ASSERT_TRUE(run_loop_until([this] { return frame->isShowing(); }, 5000));
        frame->getTopLevelComponent()->setBounds(100, 100, 500, 400);
    }
    std::vector<std::string> titles() const {
        std::vector<std::string> out;
        PatcherTabbedComponent *tabs = frame->getTabbedComponent();
        for (int i = 0; tabs && i < tabs->getNumTabs(); ++i)
            out.push_back(tabs->getTabNames()[i].toStdString());
        return out;
    }

    t_object *patcher = nullptr;
    t_object *view = nullptr;
    PatcherFrameComponent *frame = nullptr;
};

TEST_F(TabsTest, TheFirstTabbedSubpatcherBringsTheBarAndTheLastTakesItAway) {
    t_object *one = subpatcher("one", 10);
    t_object *two = subpatcher("two", 100);
    ASSERT_TRUE(one && two);
    show();
    EXPECT_EQ(frame->getTabbedComponent(), nullptr);
    EXPECT_EQ(&frame->getCentre(), frame->getPatcherComponent());
    object_attr_setlong(two, S("showontab"), 1);
    object_attr_setlong(one, S("showontab"), 1);
    PatcherTabbedComponent *tabs = frame->getTabbedComponent();
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(&frame->getCentre(), tabs);
    EXPECT_EQ(titles(), (std::vector<std::string>{"Main (root)", "one", "two"}));
    // The root tab shows the window's own view and its patcher component.
    EXPECT_EQ(tabs->getTabView(0), view);
    EXPECT_EQ(tabs->getTabContentComponent(0), frame->getPatcherComponent());
    t_object *oneview = tabs->getTabView(1);
    ASSERT_NE(oneview, nullptr);
    EXPECT_NE(oneview, view);
    EXPECT_EQ(object_attr_getobj(oneview, S("patcher")), one);
    // Switching shows the tab's patcher.
    tabs->setCurrentTabIndex(1);
    EXPECT_EQ(tabs->getCurrentTabView(), oneview);
    EXPECT_TRUE(tabs->getCurrentContentComponent()->isShowing());
    EXPECT_FALSE(frame->getPatcherComponent()->isShowing());
    // A renamed tab keeps its view and stays current.
    object_attr_setsym(one, S("title"), S("uno"));
    EXPECT_EQ(titles(), (std::vector<std::string>{"Main (root)", "uno", "two"}));
    EXPECT_EQ(tabs->getTabView(1), oneview);
    EXPECT_EQ(tabs->getCurrentTabIndex(), 1);
    // The current tab's object goes: the first tab is selected.
    object_attr_setlong(one, S("showontab"), 0);
    EXPECT_EQ(titles(), (std::vector<std::string>{"Main (root)", "two"}));
    EXPECT_EQ(tabs->getCurrentTabIndex(), 0);
    EXPECT_TRUE(frame->getPatcherComponent()->isShowing());
    object_attr_setlong(two, S("showontab"), 0);
    EXPECT_EQ(frame->getTabbedComponent(), nullptr);
    EXPECT_EQ(&frame->getCentre(), frame->getPatcherComponent());
    EXPECT_TRUE(frame->getPatcherComponent()->isShowing());
}

TEST_F(TabsTest, TheTabBarLiesAboveThePatcherInTheWindow) {
    t_object *one = subpatcher("one", 10);
    ASSERT_NE(one, nullptr);
    show();
    const juce::Rectangle<int> before = frame->getPatcherComponent()->getScreenBounds();
    object_attr_setlong(one, S("showontab"), 1);
    ASSERT_NE(frame->getTabbedComponent(), nullptr);
    const juce::Rectangle<int> after = frame->getPatcherComponent()->getScreenBounds();
    EXPECT_EQ(after.getY(), before.getY() + PatcherTabbedComponent::kTabBarDepth);
    EXPECT_EQ(after.getBottom(), before.getBottom());
}

} // namespace
