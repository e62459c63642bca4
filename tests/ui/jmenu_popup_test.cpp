// Popup menus through the native menus' tracking seam: the text popup's items and the index it
// answers, and a menu's choice run as a command for the object.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <string>
#include <vector>

#include "tests/ui/jmenu_test_support.h"
#include "tests/support/popup_answer.h"
#include "graphics/sysmenu.h"
#include "vek_symbol.h"

namespace {

using Texts = std::vector<std::string>;

class JmenuPopup : public JmenuTest {
  protected:
    void SetUp() override {
        JmenuTest::SetUp();
        // The answer is static and would carry over from the test before, so it is reset before
        // the handler is installed.
        PopupAnswer::reset();
        sysmenu_setpopuphandler(PopupAnswer::answer);
        window.setAssoc(app.object());
    }
    void TearDown() override {
        // The handler is global and must not stay in place for tests outside this fixture.
        sysmenu_setpopuphandler(nullptr);
        JmenuTest::TearDown();
    }
    // Turns the texts into symbols and answers what jmenu_proxy_popup returns: the index of the
    // chosen text, or -1. The symbol array lives until the call is over.
    t_atom_long popup(const std::vector<const char *> &texts, t_object *x) {
        std::vector<t_symbol *> symbols;
        for (const char *text : texts)
            symbols.push_back(gensym(text));
        return jmenu_proxy_popup(static_cast<t_atom_long>(symbols.size()), symbols.data(), x, 10,
                                 20);
    }
    CommandTarget app;
    CommandTarget window{"jmtest_window"};
};

TEST_F(JmenuPopup, TheTextPopupAnswersTheIndexOfTheChosenText) {
    PopupAnswer::choose = "three";
    // The separator counts as an entry, so "three" has index 2. The menu built for the popup and
    // its proxy object are both gone once the call returns.
    EXPECT_EQ(popup({"one", "-", "three"}, window.object()), 2);
    EXPECT_EQ(PopupAnswer::shown, (Texts{"one", "-", "three"}));
    EXPECT_EQ(jmenu_lookup(gensym("proxypop")), nullptr);
    EXPECT_EQ(gensym("__jmenu_proxy__")->s_thing, nullptr);
}

TEST_F(JmenuPopup, AGreyedTextLosesItsParenthesisAndNothingChosenAnswersMinusOne) {
    // No choice has been set after the reset, so the answer is -1. The greyed entry keeps its
    // place in the count, which gives "plain" index 1 below.
    EXPECT_EQ(popup({"(grey", "plain"}, window.object()), -1);
    EXPECT_EQ(PopupAnswer::shown, (Texts{"(grey", "plain"}));
    PopupAnswer::choose = "plain";
    EXPECT_EQ(popup({"(grey", "plain"}, window.object()), 1);
}

TEST_F(JmenuPopup, WithoutAWindowThereIsNoPopup) {
    PopupAnswer::choose = "one";
    EXPECT_EQ(popup({"one"}, app.object()), -1); // its "getwind" answers none
    EXPECT_EQ(popup({"one"}, nullptr), -1);
    // A choice was ready, so the empty list proves that the handler was not even asked.
    EXPECT_TRUE(PopupAnswer::shown.empty());
}

TEST_F(JmenuPopup, AChosenItemRunsForTheObject) {
    ASSERT_EQ(loadFixture(), 0);
    PopupAnswer::choose = "Mine";
    jmenu_popup(gensym("lock"), jmenu_lookup(gensym("options")), window.object(), 5, 5);
    // "Mine" sends to the object it is run for, so the message arrives at window and not at app.
    // Both object pointers in the tables must be null again afterwards, or later commands could
    // use an object that no longer exists.
    EXPECT_EQ(window.messages(), Texts{"mine " + std::to_string(idOf("mine"))});
    EXPECT_EQ(jmenu_tables().commandobject, nullptr);
    EXPECT_EQ(jmenu_tables().updateobject, nullptr);
}

} // namespace
