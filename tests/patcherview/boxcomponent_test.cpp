// box component tests: its place, which points belong to it, and the mouse and key messages a
// box object gets through it.
#include <gtest/gtest.h>

#include <memory>

#include "patcherview/patchercontentcomponent.h"
#include "tests/graphics/windowed_support.h"
#include "tests/patcherview/canvas_test_support.h"
#include "ui/tooltip/trackingtooltipwindow.h"

using namespace canvastest;

namespace {

using M = juce::ModifierKeys;

class BoxComponentTest : public ::testing::Test {
  protected:
    void SetUp() override {
        messages().clear();
        contextmenu_answer = 0;
        patcher = new_patcher();
        box = new_box(patcher, "a", 100, 50, 40, 20);
        view = new_view(patcher);
        pc = &patchercomponent(view);
        pc->setSize(400, 300);
        component = pc->getBoxComponent(box);
        ASSERT_NE(component, nullptr);
    }
    void TearDown() override { object_free(patcher); }

    // A point of the box rectangle, in the component's pixels, at the zoom.
    juce::Point<int> at(double x, double y) {
        return pc->getZoomContext().canvasToComponent(100 + x, 50 + y, *component);
    }

    t_object *patcher = nullptr;
    t_object *box = nullptr;
    t_object *view = nullptr;
    PatcherComponent *pc = nullptr;
    BoxComponent *component = nullptr;
};

TEST_F(BoxComponentTest, TheCanvasBoundsAreTheBoxGrownByThreeOnEverySide) {
    double x = 0, y = 0, w = 0, h = 0;
    component->getCanvasBounds(x, y, w, h);
    EXPECT_EQ(juce::Rectangle<double>(x, y, w, h), juce::Rectangle<double>(97, 47, 46, 26));
    EXPECT_EQ(component->getBounds(), juce::Rectangle<int>(32768 + 97, 32768 + 47, 46, 26));
}

TEST_F(BoxComponentTest, APressSendsMousedownWithThePointInBoxCoordinates) {
    const struct {
        double zoom;
        const char *expected;
    } cases[] = {{1.0, "a mousedown 10.000000 4.000000 16"},
                 {2.0, "a mousedown 5.000000 2.000000 16"}};
    for (const auto &c : cases) {
        messages().clear();
        pc->setZoom(c.zoom);
        const juce::Point<int> corner = at(0, 0);
        component->mouseDown(
            event_at(*component, corner + juce::Point<int>(10, 4), M(M::leftButtonModifier)));
        ASSERT_FALSE(messages().empty());
        EXPECT_EQ(messages().front(), c.expected) << c.zoom;
    }
}

TEST_F(BoxComponentTest, ARightPressWithCtrlAsksForTheContextMenuFirst) {
    const M mods(M::rightButtonModifier | M::ctrlModifier);
    const juce::MouseEvent press = event_at(*component, at(5, 5), mods);
    component->mouseDown(press);
    EXPECT_EQ(messages(), (std::vector<std::string>{"a boxcontextmenu 5.000000 5.000000 165",
                                                    "a mousedown 5.000000 5.000000 165"}));
    messages().clear();
    contextmenu_answer = 1;
    component->mouseDown(press);
    component->mouseUp(press);
    EXPECT_EQ(messages(), (std::vector<std::string>{"a boxcontextmenu 5.000000 5.000000 165"}));
}

TEST_F(BoxComponentTest, MouseupIsNeverSentWithoutMousedown) {
    const juce::MouseEvent press = event_at(*component, at(5, 5), M(M::leftButtonModifier));
    component->mouseUp(press);
    EXPECT_TRUE(messages().empty());
    component->mouseDown(press);
    component->mouseUp(press);
    component->mouseUp(press);
    EXPECT_EQ(messages(), (std::vector<std::string>{"a mousedown 5.000000 5.000000 16",
                                                    "a mouseup 5.000000 5.000000 16"}));
    // Unlocked, a box without interaction gets neither (the press is editing).
    messages().clear();
    set_locked(view, false);
    component->mouseDown(press);
    component->mouseUp(press);
    EXPECT_EQ(messages(),
              (std::vector<std::string>{"a wantsunlockedinteraction 5.000000 5.000000 16"}));
}

TEST_F(BoxComponentTest, AHeldKeyGivesOneKeyPerPressAndOneKeyup) {
    const juce::KeyPress key('q');
    for (int i = 0; i < 3; ++i)
        component->keyPressed(key);
    component->keyStateChanged(false);
    component->keyStateChanged(false);
    EXPECT_EQ(messages(),
              (std::vector<std::string>{"a key 113", "a key 113", "a key 113", "a keyup 113"}));
    // Losing the focus releases a key still held, once.
    messages().clear();
    component->keyPressed(key);
    component->focusLost(juce::Component::focusChangedDirectly);
    component->keyStateChanged(false);
    EXPECT_EQ(messages(), (std::vector<std::string>{"a key 113", "a keyup 113"}));
}

TEST_F(BoxComponentTest, OnlyTheBoxAndNotItsMarginTakesPoints) {
    const struct {
        double x, y;
        bool hit;
    } cases[] = {{1, 1, true}, {39, 19, true}, {-2, 5, false}, {5, -2, false}, {42, 22, false}};
    for (const auto &c : cases) {
        const juce::Point<int> p = at(c.x, c.y);
        EXPECT_EQ(component->hitTest(p.x, p.y), c.hit) << c.x << " " << c.y;
    }
}

// A drag by deltas reports whole-pixel steps, never (0, 0), brings the pointer back to the middle
// of the screen before it reaches an edge, and puts it back where it went down at the release.
TEST_F(BoxComponentTest, ADragByDeltasReportsStepsAndEndsWhereItWentDown) {
    reinterpret_cast<t_jbox *>(box)->b_mousedragdelta = 1;
    pc->setTopLeftPosition(100, 100);
    pc->addToDesktop(0);
    pc->setVisible(true);
    const M left(M::leftButtonModifier);
    const juce::Point<int> down = at(5, 5);
    component->mouseDown(event_at(*component, down, left));
    const juce::Point<int> steps[] = {{3, 0}, {3, 0}, {3, 5}, {-1, 5}};
    for (const juce::Point<int> &s : steps)
        component->mouseDrag(drag_event(*component, down + s, down, left));
    EXPECT_EQ(messages(),
              (std::vector<std::string>{"a mousedown 5.000000 5.000000 16", "a mousedragdelta 3 0",
                                        "a mousedragdelta 0 5", "a mousedragdelta -4 0"}));
    const juce::Point<int> screenDown = component->localPointToGlobal(down);
    component->mouseDrag(drag_event(*component, down + juce::Point<int>(5000, 0), down, left));
    EXPECT_EQ(juce::Desktop::getMousePosition(), juce::Point<int>(640, 512));
    messages().clear();
    component->mouseUp(drag_event(*component, down + juce::Point<int>(40, 9), down, left));
    EXPECT_EQ(messages(), (std::vector<std::string>{"a mouseup 5.000000 5.000000 16"}));
    EXPECT_EQ(juce::Desktop::getMousePosition(), screenDown);
    pc->removeFromDesktop();
}

TEST_F(BoxComponentTest, FilesDroppedOnABoxGoToItsObject) {
    const juce::StringArray files{"/tmp/a.wav", "/tmp/b.txt"};
    EXPECT_FALSE(component->isInterestedInFileDrag({}));
    ASSERT_TRUE(component->isInterestedInFileDrag(files));
    component->fileDragEnter(files, 4, 5);
    component->filesDropped(files, 7, 8);
    EXPECT_EQ(messages(),
              (std::vector<std::string>{"a filedragenter", "a dropfiles 7 8 /tmp/a.wav /tmp/b.txt",
                                        "a filedragexit"}));
}

// Tab in a locked patcher goes to the box "nextfocus" names, whatever the order of the boxes.
TEST_F(BoxComponentTest, FocusMovesToTheBoxNamedByNextfocusInALockedView) {
    t_object *b = new_box(patcher, "b", 10, 10, 40, 20);
    t_object *c = new_box(patcher, "c", 10, 60, 40, 20);
    object_attr_setsym(c, gensym("varname"), gensym("target"));
    object_attr_setsym(box, gensym("nextfocus"), gensym("target"));
    std::unique_ptr<juce::ComponentTraverser> traverser =
        pc->getContent().createKeyboardFocusTraverser();
    EXPECT_EQ(traverser->getNextComponent(component), pc->getBoxComponent(c));
    object_attr_setsym(box, gensym("nextfocus"), gensym("nobody"));
    EXPECT_EQ(traverser->getNextComponent(component), &pc->getContent());
    EXPECT_EQ(traverser->getNextComponent(pc->getBoxComponent(b)), &pc->getContent());
    set_locked(view, false);
    object_attr_setsym(box, gensym("nextfocus"), gensym("target"));
    EXPECT_EQ(traverser->getNextComponent(component), &pc->getContent());
}

} // namespace

// A box whose hint follows the mouse shows its hint in the shared tooltip window at once as the
// mouse moves over it in a locked view, with the window suppressed meanwhile; leaving the box
// hides the tip and lets the window track by itself again.
TEST_F(BoxComponentTest, AHintThatFollowsTheMouseShowsOverTheBoxAndGoesWhenTheMouseLeaves) {
    TrackingTooltipWindow *tooltip = tooltip_window();
    ASSERT_NE(tooltip, nullptr);
    object_attr_setsym(box, gensym("hint"), gensym("Adds two numbers"));
    reinterpret_cast<t_jbox *>(box)->b_hinttrack = 1;
    set_locked(view, true);
    pc->setTopLeftPosition(100, 100);
    pc->addToDesktop(0);
    pc->setVisible(true);
    // The pointer moves as the display's pointer does, through the window's peer.
    const auto moveTo = [&](juce::Point<int> local) {
        juce::Desktop::setMousePosition(component->localPointToGlobal(local));
        pc->getPeer()->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse,
                                        pc->getLocalPoint(component, local).toFloat(), {},
                                        juce::MouseInputSource::defaultPressure,
                                        juce::MouseInputSource::defaultOrientation,
                                        juce::Time::currentTimeMillis());
    };
    moveTo(at(20, 10));
    moveTo(at(21, 10));
    EXPECT_EQ(tooltip->getTipShowing(), "Adds two numbers");
    EXPECT_TRUE(tooltip->isVisible());
    EXPECT_TRUE(tooltip->isSuppressed());
    moveTo(at(20, 100));
    EXPECT_FALSE(tooltip->isVisible());
    EXPECT_FALSE(tooltip->isSuppressed());
    pc->removeFromDesktop();
}

// While the tooltip window looks for the component under the mouse, a box takes the points of
// its box even when it takes no clicks.
TEST_F(BoxComponentTest, TheTooltipWindowFindsABoxThatTakesNoClicks) {
    TrackingTooltipWindow *tooltip = tooltip_window();
    ASSERT_NE(tooltip, nullptr);
    pc->setTopLeftPosition(100, 100);
    pc->addToDesktop(0);
    pc->setVisible(true);
    const juce::Point<int> inside = component->localPointToGlobal(at(20, 10));
    ASSERT_TRUE(run_loop_until(
        [&] { return juce::Desktop::getInstance().findComponentAt(inside) == component; }, 5000));
    component->setInterceptsMouseClicks(false, true);
    const juce::Point<int> local = at(20, 10);
    EXPECT_FALSE(component->hitTest(local.x, local.y));
    juce::Desktop::setMousePosition(inside);
    EXPECT_EQ(tooltip->getComponentUnderMouse(), component);
    pc->removeFromDesktop();
}
