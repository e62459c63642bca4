// rolodex tests: the strip of 28 index tabs selects the tab under the mouse, tells the box's
// clients of each change once, starts at the first tab, and paints the selected tab raised.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/patcher/patcher_test_support.h"
#include "ui/rolodex/rolodex.h"
#include "vek.h"

namespace {

class RolodexTest : public ::testing::Test {
  protected:
    void SetUp() override {
        rolodex_initclass();
        patcher = new_patcher();
        // A width of 280 for 28 tabs gives round numbers: tab n covers x from 10n up to 10n + 10.
        box = reinterpret_cast<t_rolodex *>(
            new_box(patcher, R"({"vekclass": "rolodex", "patching_rect": [0, 0, 280, 24]})"));
        ASSERT_TRUE(box);
        client = notifyclient_new(&heard);
        // Registers the box while attaching, so the client can hear its notifications. TearDown
        // detaches the client before the patcher and its box go.
        object_attach_byptr_register(client, box, gensym("box"));
    }
    void TearDown() override {
        object_detach_byptr(client, box);
        object_free(client);
        object_free(patcher);
    }

    // Each call announces another view, after which box->component is the newest strip. Tests use
    // this to get a second one.
    RolodexComponent *strip() {
        object_method(box, gensym("newpatcherview"), nullptr);
        box->component->setSize(280, 24);
        return box->component;
    }

    // Counts attribute changes alone, so other notifications the box may send do not disturb the
    // result.
    long changes() { return std::count(heard.begin(), heard.end(), "attr_modified"); }

    t_jpatcher *patcher = nullptr;
    t_rolodex *box = nullptr;
    std::vector<std::string> heard;
    NotifyClient *client = nullptr;
};

juce::MouseEvent mouse_at(juce::Component *c, float x) {
    juce::MouseInputSource source = juce::Desktop::getInstance().getMainMouseSource();
    juce::Point<float> at(x, 10);
    return juce::MouseEvent(source, at, {}, 0, 0, 0, 0, 0, c, c, juce::Time(), at, juce::Time(), 1,
                            false);
}

TEST_F(RolodexTest, TheMouseSelectsTheTabUnderIt) {
    RolodexComponent *s = strip();
    EXPECT_EQ(s->tabwidth(), 10);
    struct Case {
        const char *gesture;
        float x;
        int tab;
    };
    // The tab is x divided by the tab width, rounded down: 55.5 / 10 gives 5. Outside the strip
    // the result is held to the ends, so 300, which would give 30, selects 27, and -4 selects 0.
    const Case cases[] = {{"down", 0, 0},     {"down", 279, 27}, {"drag", 15, 1},
                          {"drag", 55.5f, 5}, {"up", 300, 27},   {"up", -4, 0}};
    for (const Case &c : cases) {
        juce::MouseEvent e = mouse_at(s, c.x);
        std::string g = c.gesture;
        if (g == "down") s->mouseDown(e);
        if (g == "drag") s->mouseDrag(e);
        if (g == "up") s->mouseUp(e);
        EXPECT_EQ(s->selected(), c.tab) << g << " " << c.x;
        // The strip and the box each keep the selection, and they must agree after each gesture.
        EXPECT_EQ(box->selectedtab, c.tab) << g << " " << c.x;
    }
}

TEST_F(RolodexTest, SelectingTheSelectedTabAgainTellsNoOne) {
    strip();
    // A new strip is at tab 0, so the first 3 is a change and is told. The second alters nothing
    // and must stay silent.
    object_method(box, gensym("int"), 3);
    object_method(box, gensym("int"), 3);
    EXPECT_EQ(changes(), 1);
    object_method(box, gensym("int"), 4);
    EXPECT_EQ(changes(), 2);
    EXPECT_EQ(object_attr_getlong(&box->b.b_ob, gensym("selectedtab")), 4);
}

TEST_F(RolodexTest, ANewStripStartsAtTheFirstTabWhateverTheBoxHolds) {
    strip()->select(9);
    RolodexComponent *second = strip();
    EXPECT_EQ(second->selected(), 0);
    // Making a strip does not write its starting tab back. The box keeps 9 until someone selects
    // on the new strip.
    EXPECT_EQ(box->selectedtab, 9);
    second->select(2);
    EXPECT_EQ(box->selectedtab, 2);
}

TEST_F(RolodexTest, HoveringAndSelectionChangeThePaintedTabs) {
    RolodexComponent *s = strip();
    s->select(5);
    const juce::Image plain = s->createComponentSnapshot(s->getLocalBounds());
    // The selected tab is filled between its outline; a tab that is not selected is not.
    EXPECT_GT(plain.getPixelAt(55, 6).getAlpha(), 200);
    EXPECT_EQ(plain.getPixelAt(35, 6).getAlpha(), 0);
    s->mouseEnter(mouse_at(s, 10));
    EXPECT_TRUE(s->hovering());
    const juce::Image hovered = s->createComponentSnapshot(s->getLocalBounds());
    s->mouseExit(mouse_at(s, 10));
    EXPECT_FALSE(s->hovering());
    // Compares x 20 to 29, which is tab 2. The mouse entered at x 10, over tab 1, so hovering has
    // to change the whole strip and not just the tab under the mouse.
    int brighter = 0;
    for (int y = 0; y < 24; ++y)
        for (int x = 20; x < 30; ++x)
            if (hovered.getPixelAt(x, y).getBrightness() > plain.getPixelAt(x, y).getBrightness())
                ++brighter;
    EXPECT_GT(brighter, 0) << "the letters turn white under the mouse";
}

} // namespace
