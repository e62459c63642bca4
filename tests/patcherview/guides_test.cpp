// move and size feedback tests: boxes moved and resized through the patcher component's gesture
// calls snap to other boxes, to straight cords and to the grid, show blue guides that fade on the
// stepped clock, and report their offset or size in the clue window or a layout bubble.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "patcherview/canvas/alignmentguide.h"
#include "patcherview/canvas/patcherlayers.h"
#include "patcherview/canvas/boxsizingcomponent.h"
#include "patcherview/canvas/sizinglistener.h"
#include "patcherview/view/zoomable.h"
#include "tests/patcherview/canvas_test_support.h"
#include "tests/ui/uiclock_test_support.h"
#include "ui/bubble/mybubblemessagecomponent.h"
#include "ui/lookandfeel/fadeinoutproxycomponent.h"
#include "vek.h"

using namespace canvastest;
using Layer = PatcherComponent::Layer;

namespace {

t_symbol *S(const char *s) {
    return gensym(s);
}

// The clue window's calls as "headline|text|highlight".
std::vector<std::string> &clues() {
    // The log lives for the whole process and is shared by every test, so SetUp empties it. Tests
    // that loop over cases also clear it before each gesture.
    static std::vector<std::string> log;
    return log;
}

// Stands in for the clue window while a test runs. The call that takes a text down again arrives
// with empty strings and highlight -1, so it is logged as "||-1".
void record_clue(const char *headline, const char *text, t_atom_long highlight) {
    clues().push_back(std::string(headline) + "|" + text + "|" + std::to_string(highlight));
}

// The array starts at zero, so a read that writes nothing gives an empty rectangle at the origin
// instead of stray values.
juce::Rectangle<double> rect_of(t_object *box) {
    double r[4] = {0, 0, 0, 0};
    object_attr_getdouble_array(box, S("patching_rect"), 4, r);
    return {r[0], r[1], r[2], r[3]};
}

// A null guide gives an empty rectangle, so a comparison with the expected bounds fails cleanly
// instead of crashing the run.
juce::Rectangle<double> canvas_bounds(AlignmentGuideComponent *guide) {
    double x = 0, y = 0, w = 0, h = 0;
    if (guide) guide->getCanvasBounds(x, y, w, h);
    return {x, y, w, h};
}

// A box without the attribute gives an empty string. The move text test asserts that the
// description is not empty before it relies on it.
std::string description(t_object *box) {
    t_symbol *s = object_attr_getsym(box, S("description"));
    return s ? s->s_name : "";
}

// Kept as byte escapes, so the expected texts do not depend on the encoding the compiler assumes.
// The cases with the Arial font expect this sign, those with Lato a plain "d".
const std::string kDelta = "\xce\x94";

// Fixture with two 40 x 20 boxes, a at (10, 10) and b at (100, 100), in an unlocked view whose
// component is a 400 x 300 desktop window. The clue hooks, the modifier keys and two preferences
// are shared by the whole process, so SetUp keeps their values and TearDown puts them back.
class GuidesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        clues().clear();
        // The hooks are copied before the setter is replaced; in the other order TearDown would
        // restore the recorder itself.
        keptHooks = sizing_cluehooks();
        sizing_cluehooks().set = record_clue;
        keptMods = juce::ModifierKeys::currentModifiers;
        keptBubbles = preferences_getlong("layoutbubbles");
        keptFont = preferences_getsym("system_fontname");
        // With bubbles off the texts go to the clue window, where record_clue catches them. The
        // bubble tests switch the preference on for themselves.
        preferences_setlong("layoutbubbles", 0);
        patcher = new_patcher();
        a = new_box(patcher, "a", 10, 10, 40, 20);
        b = new_box(patcher, "b", 100, 100, 40, 20);
        view = new_view(patcher);
        pc = &patchercomponent(view);
        pc->setBounds(0, 0, 400, 300);
        pc->addToDesktop(0);
        pc->setVisible(true);
        set_locked(view, false);
        // The starting point of each test is snapping to boxes without the grid; tests that need
        // exact offsets turn both off.
        setModes(true, false);
    }
    void TearDown() override {
        juce::ModifierKeys::currentModifiers = keptMods;
        preferences_setlong("layoutbubbles", keptBubbles);
        preferences_setsym("system_fontname", keptFont);
        sizing_cluehooks() = keptHooks;
        // fades() returns its own vector. A deleted component takes itself out of its parent's
        // child list, so looping over that live list while deleting would skip entries.
        for (FadeInOutProxyComponent *fade : fades())
            delete fade;
        pc->removeFromDesktop();
        object_free(patcher);
    }

    // Both modes are attributes of the view, while the grid size that setGrid writes belongs to
    // the patcher.
    void setModes(bool objects, bool grid) {
        object_attr_setlong(view, S("snaptoobjects"), objects ? 1 : 0);
        object_attr_setlong(view, S("gridsnap"), grid ? 1 : 0);
    }
    // Takes back the last finished gesture. The tests call it after endMoving, so that the next
    // case starts with the boxes where they were.
    void undo() { undo_last(patcher); }
    void setGrid(double size) {
        double grid[2] = {size, size};
        object_attr_setdouble_array(patcher, S("gridsize"), 2, grid);
    }
    SizingPatcherComponentListener &listener() {
        SizingPatcherComponentListener *l = SizingPatcherComponentListener::of(*pc);
        EXPECT_NE(l, nullptr);
        return *l;
    }
    // Selects the boxes and puts the mouse over the first, as a press on it does.
    std::vector<t_atom> grab(std::vector<t_object *> boxes) {
        // The selection is emptied first, so that it holds just the boxes of this gesture and none
        // from an earlier one.
        pc->getBoxSelection().deselectAll();
        std::vector<t_atom> atoms(boxes.size());
        for (size_t i = 0; i < boxes.size(); ++i) {
            pc->getBoxSelection().addToSelection(pc->getBoxComponent(boxes[i]));
            atom_setobj(&atoms[i], boxes[i]);
        }
        // Snapping needs a box under the mouse: with the hover cleared, the same drag leaves b at
        // x 13 instead of 10. The list must not be empty, since its first box is taken here.
        pc->setHover(1, pc->getBoxComponent(boxes.front()), 0);
        return atoms;
    }
    // A move of the boxes by the offset, by mouse or by keys, left open.
    void move(std::vector<t_object *> boxes, double dx, double dy, bool byMouse = true) {
        std::vector<t_atom> atoms = grab(boxes);
        pc->beginMoving(static_cast<t_atom_long>(atoms.size()), atoms.data(), "Move", byMouse);
        // The offset counts from where the boxes were when the gesture began, not from the last
        // call. The caller looks at the guides while the gesture is open and must then call
        // endMoving.
        pc->moveBoxes(dx, dy);
    }
    // The counterpart of move for sizing; the caller must finish it with endSizing. The tests pull
    // the right edge with handle 3, and width and height together with handle 4.
    void size(std::vector<t_object *> boxes, int handle, double dx, double dy) {
        std::vector<t_atom> atoms = grab(boxes);
        pc->beginSizing(static_cast<t_atom_long>(atoms.size()), atoms.data(), handle);
        pc->sizeBoxes(dx, dy);
    }
    // Guides are children of the same overlay layer, so the cast picks out the fades. A fade
    // leaves the layer on its last tick, which is why the tests ask again each time instead of
    // keeping the pointers.
    std::vector<FadeInOutProxyComponent *> fades() {
        std::vector<FadeInOutProxyComponent *> found;
        for (juce::Component *c : pc->getLayer(Layer::overlay).getChildren())
            if (auto *p = dynamic_cast<FadeInOutProxyComponent *>(c)) found.push_back(p);
        return found;
    }
    // Takes canvas units and converts them through the zoom context, because pixel() reads at
    // component coordinates.
    juce::Colour canvasPixel(double x, double y) {
        const juce::Point<int> p = pc->getZoomContext().canvasToComponent(x, y, *pc);
        return pixel(*pc, p.x, p.y);
    }

    SizingClueHooks keptHooks{};
    juce::ModifierKeys keptMods;
    t_atom_long keptBubbles = 0;
    t_symbol *keptFont = nullptr;
    t_object *patcher = nullptr;
    t_object *a = nullptr;
    t_object *b = nullptr;
    t_object *view = nullptr;
    PatcherComponent *pc = nullptr;
};

// Box a is at x 10; b is dragged so that its left edge lands 3 units right of a's.
TEST_F(GuidesTest, SnappingFollowsTheModesCtrlAndTheKindOfGesture) {
    // b starts at x 100, so -87 puts it at 13, 3 from a's left edge at 10; -85 gives 15, exactly 5
    // away, and -84 gives 16, 6 away. On the grid of 7, 13 goes to 14 and y goes from 100 to 98,
    // the nearest multiples, so the grid moves y even though dy is 0.
    const struct {
        bool objects, grid, ctrl, byMouse;
        double dx;
        juce::Point<double> expected;
    } cases[] = {
        {true, false, false, true, -87, {10, 100}},  // within 5: jumps to a's left edge
        {true, false, false, true, -85, {10, 100}},  // 5 is still within
        {true, false, false, true, -84, {16, 100}},  // 6 is not
        {true, false, false, false, -87, {13, 100}}, // arrow keys never snap
        {false, false, false, true, -87, {13, 100}}, // both modes off
        {false, false, true, true, -87, {10, 100}},  // ctrl switches snapping to boxes on
        {false, true, true, true, -87, {13, 100}},   // ctrl switches the grid off
        {true, true, true, true, -87, {13, 100}},    // and both modes off
        {false, true, false, true, -87, {14, 98}},   // the grid of 7 alone
    };
    // The size is set once for all cases; the gridsnap mode of each case decides whether it has an
    // effect.
    setGrid(7);
    for (const auto &c : cases) {
        setModes(c.objects, c.grid);
        // The modifier state must be in place before the gesture starts, as the drag takes ctrl
        // from here and not from an event. Each pass sets it anew, so ctrl does not leak into the
        // next case.
        juce::ModifierKeys::currentModifiers =
            juce::ModifierKeys(c.ctrl ? juce::ModifierKeys::ctrlModifier : 0);
        move({b}, c.dx, 0, c.byMouse);
        EXPECT_EQ(rect_of(b).getPosition(), c.expected)
            << c.objects << c.grid << c.ctrl << c.byMouse << " " << c.dx;
        pc->endMoving();
        undo();
        // All offsets in the table count from (100, 100). If the undo failed, each later case
        // would report a misleading position, so the test stops here.
        ASSERT_EQ(rect_of(b).getPosition(), juce::Point<double>(100, 100));
    }
}

TEST_F(GuidesTest, ABoxNearAnotherLeftEdgeJumpsAndAVerticalGuideSpansBoth) {
    move({b}, -87, 0);
    EXPECT_EQ(rect_of(b), juce::Rectangle<double>(10, 100, 40, 20));
    AlignmentGuideComponent *guide = listener().getVerticalGuide();
    ASSERT_NE(guide, nullptr);
    EXPECT_EQ(listener().getHorizontalGuide(), nullptr);
    // The guide stands on the shared left edge x 10 and runs from a's top at 10 to b's bottom at
    // 120, which makes it 110 high.
    EXPECT_EQ(canvas_bounds(guide), juce::Rectangle<double>(10, 10, 1, 110));
    EXPECT_EQ(guide->getParentComponent(), &pc->getLayer(Layer::overlay));
    EXPECT_TRUE(guide->isVisible());
    pc->endMoving();
    undo();

    // The steps of move are written out here because grab sets the hover, which has to be cleared
    // again between the selection and beginMoving.
    std::vector<t_atom> atoms = grab({b});
    pc->setHover(0, nullptr, 0);
    pc->beginMoving(1, atoms.data(), "Move", true);
    pc->moveBoxes(-87, 0);
    EXPECT_EQ(rect_of(b).getPosition(), juce::Point<double>(13, 100))
        << "without a box under the mouse nothing snaps";
    EXPECT_EQ(listener().getVerticalGuide(), nullptr);
    pc->endMoving();
}

TEST_F(GuidesTest, AnEdgeOrCentreLinesUpInTheOrderOfTheSearch) {
    // b (40 x 20 at 100, 100) against a (10, 10, 40, 20) and a tall, wide box (0, 200, 100, 60).
    new_box(patcher, "c", 0, 200, 100, 60);
    // Each offset stops 2 units short of a match. In the first case b lands at x 32 with its
    // centre at 52, and c's centre is at 50, so b moves on to 30. The two cases with x 300 put b
    // far right of the other boxes, so that no vertical guide can appear beside the horizontal
    // one.
    const struct {
        const char *what;
        juce::Point<double> offset;
        juce::Point<double> expected;
        bool vertical, horizontal;
    } cases[] = {
        {"centre x on c's centre", {-68, 0}, {30, 100}, true, false},
        {"right edge on c's right", {-42, 50}, {60, 150}, true, false},
        {"top on a's top", {200, -92}, {300, 10}, false, true},
        {"bottom on c's bottom", {200, 138}, {300, 240}, false, true},
        {"both centres on c's", {-68, 118}, {30, 220}, true, true},
    };
    for (const auto &k : cases) {
        move({b}, k.offset.x, k.offset.y);
        EXPECT_EQ(rect_of(b).getPosition(), k.expected) << k.what;
        // The two directions are searched separately: a null guide means that nothing lined up on
        // that axis, whatever the other one did.
        EXPECT_EQ(listener().getVerticalGuide() != nullptr, k.vertical) << k.what;
        EXPECT_EQ(listener().getHorizontalGuide() != nullptr, k.horizontal) << k.what;
        pc->endMoving();
        undo();
    }
}

TEST_F(GuidesTest, GuidesAreMediumBlueAtSixTenthsOverTheCanvas) {
    // The point lies on the coming guide, between a's bottom at 30 and b's top at 100, so it shows
    // bare canvas. It must be read before the move, while no guide covers it.
    const juce::Colour before = canvasPixel(10, 60);
    move({b}, -87, 0);
    ASSERT_NE(listener().getVerticalGuide(), nullptr);
    // The expected colour is mixed from the real background. Over white, for example, red would be
    // 0.4 * 255 = 102 and blue 0.6 * 205 + 102 = 225. The comparisons allow 1 for rounding.
    const juce::Colour expected = before.overlaidWith(juce::Colour(0, 0, 205).withAlpha(0.6f));
    const juce::Colour shown = canvasPixel(10, 60);
    EXPECT_NEAR(shown.getRed(), expected.getRed(), 1);
    EXPECT_NEAR(shown.getGreen(), expected.getGreen(), 1);
    EXPECT_NEAR(shown.getBlue(), expected.getBlue(), 1);
    EXPECT_EQ(AlignmentGuideComponent::colour(), juce::Colour(0, 0, 205).withAlpha(0.6f));
    pc->endMoving();
}

TEST_F(GuidesTest, AGuideIsOneCanvasUnitWideAtAnyZoom) {
    // The ends may come in either order: from y 80 to y 20 gives top 20 and height 60. The thin
    // side is 1 unit, and a line of no length still gets 1 x 1, so that it never has an empty
    // rectangle.
    const struct {
        double x1, y1, x2, y2;
        juce::Rectangle<double> canvas;
    } cases[] = {
        {10, 80, 10, 20, {10, 20, 1, 60}},
        {70, 5, 20, 5, {20, 5, 50, 1}},
        {3, 3, 3, 3, {3, 3, 1, 1}},
    };
    for (const auto &c : cases) {
        AlignmentGuideComponent guide(&pc->getZoomContext(), c.x1, c.y1, c.x2, c.y2);
        EXPECT_EQ(canvas_bounds(&guide), c.canvas);
    }
    // At zoom 2 the line of 1 x 60 canvas units must cover 2 x 120 pixels, so the guide grows
    // thicker with the canvas.
    pc->setZoom(2.0);
    AlignmentGuideComponent guide(&pc->getZoomContext(), 10, 20, 10, 80);
    // The guide is a local object. Its destructor takes it out of the layer, so the layer keeps no
    // pointer to it after the test.
    pc->getLayer(Layer::overlay).addAndMakeVisible(guide);
    guide.updateBounds();
    EXPECT_EQ(guide.getWidth(), 2);
    EXPECT_EQ(guide.getHeight(), 120);
    // Both flags start as true, so the check passes only if the call really writes false. A guide
    // lies above the boxes and must let presses through to them.
    bool clicks = true, childClicks = true;
    guide.getInterceptsMouseClicks(clicks, childClicks);
    EXPECT_FALSE(clicks);
}

TEST_F(GuidesTest, GuidesFadeOverTheBoxFadeTimeAfterTheMouseIsReleased) {
    SteppedClock clock;
    move({b}, -87, 0);
    ASSERT_NE(listener().getVerticalGuide(), nullptr);
    pc->endMoving();
    // On release the listener gives up its guide, and a fade in the overlay layer takes over the
    // picture. The listener is thus free for the next gesture while the old line is still
    // vanishing.
    EXPECT_EQ(listener().getVerticalGuide(), nullptr);
    ASSERT_EQ(fades().size(), 1u);
    fades()[0]->timerCallback(); // a fade's clock starts at its first tick
    // 100 milliseconds bring the alpha to a half, so the fade takes 200. The later step of 101
    // makes 201, just past the end, and that tick removes the fade.
    clock.step(100);
    fades()[0]->timerCallback();
    ASSERT_EQ(fades().size(), 1u);
    EXPECT_NEAR(fades()[0]->getAlpha(), 0.5f, 0.01f);
    clock.step(101);
    fades()[0]->timerCallback();
    EXPECT_TRUE(fades().empty());
}

TEST_F(GuidesTest, GuidesOfAnArrowKeyNudgeStayFor950Milliseconds) {
    SteppedClock clock;
    move({b}, -90, 0, false); // exactly on a's left edge: tolerance 0 still matches
    ASSERT_NE(listener().getVerticalGuide(), nullptr);
    pc->endMoving();
    // The clock and the timer are both driven by hand: at 949 the guide must still stand without a
    // fade, and one millisecond more, 950 exactly, starts the fade.
    clock.step(949);
    listener().timerCallback();
    EXPECT_NE(listener().getVerticalGuide(), nullptr);
    EXPECT_TRUE(fades().empty());
    clock.step(1);
    listener().timerCallback();
    EXPECT_EQ(listener().getVerticalGuide(), nullptr);
    ASSERT_EQ(fades().size(), 1u);
    fades()[0]->timerCallback();
    clock.step(201);
    fades()[0]->timerCallback();
    EXPECT_TRUE(fades().empty());

    // b was not moved back and still stands on a's left edge, so a nudge by nothing is enough to
    // bring the guide up again.
    move({b}, 0, 0, false);
    pc->endMoving();
    ASSERT_NE(listener().getVerticalGuide(), nullptr);
    std::vector<t_atom> atoms = grab({b});
    // Only the start of the gesture is made here. The helper move would also call moveBoxes, which
    // could put up a new guide and hide whether the old one was dropped.
    pc->beginMoving(1, atoms.data(), "Move", true);
    EXPECT_EQ(listener().getVerticalGuide(), nullptr) << "a new gesture drops the lingering guide";
    pc->endMoving();
}

// a's outlet feeds b's inlet 3 units to the right; b dragged nearby makes the cord vertical.
TEST_F(GuidesTest, ACordThreeUnitsOffVerticalStraightensWithItsGuideFourUnitsRight) {
    // At 60 wide, b's centre (43) and right edge (73) stay more than 5 from a's 10, 30 and 50. At
    // 40 wide they would be 33 and 53, which are near enough to match as well.
    object_attr_setdouble_array(b, S("patching_rect"), 4,
                                std::vector<double>{13, 100, 60, 20}.data());
    t_object *cord = new_cord(patcher, a, b);
    double start[2] = {0, 0}, end[2] = {0, 0};
    jpatchline_get_startpoint(cord, start, start + 1);
    jpatchline_get_endpoint(cord, end, end + 1);
    ASSERT_DOUBLE_EQ(end[0] - start[0], 3);

    // The drag itself has no sideways part, so the change of x from 13 to 10 can only come from
    // snapping.
    move({b}, 0, 4);
    jpatchline_get_startpoint(cord, start, start + 1);
    jpatchline_get_endpoint(cord, end, end + 1);
    EXPECT_DOUBLE_EQ(end[0], start[0]);
    EXPECT_EQ(rect_of(b), juce::Rectangle<double>(10, 104, 60, 20));
    // The guide leaves out 4 units at each end of the cord, 8 in all, so a cord of 14 still shows
    // a guide 6 units long.
    ASSERT_GE(end[1] - start[1], 14);
    EXPECT_EQ(canvas_bounds(listener().getVerticalGuide()),
              juce::Rectangle<double>(start[0] + 4, start[1] + 4, 1, end[1] - start[1] - 8));
    pc->endMoving();
}

TEST_F(GuidesTest, MoveTextsGoToTheClueWindowAfterAMouseGesture) {
    // With both modes off the boxes move by exactly (-30, 7), the numbers in the expected texts.
    setModes(false, false);
    // The position is that of the moved box: 100 - 30 = 70 and 100 + 7 = 107. It appears, together
    // with the description, just for a single box in the Lato font.
    const std::string one = description(b) + ": dx: -30 dy: 7, x: 70 y: 107";
    const struct {
        const char *font;
        std::vector<t_object *> boxes;
        std::string expected;
    } cases[] = {
        {"Arial", {b}, "Move Object|" + kDelta + "x: -30 " + kDelta + "y: 7|0"},
        {"Arial", {b, a}, "Move Objects|" + kDelta + "x: -30 " + kDelta + "y: 7|0"},
        {"Lato", {b}, "Move Object|" + one + "|0"},
        {"Lato", {b, a}, "Move Objects|dx: -30 dy: 7|0"},
    };
    ASSERT_FALSE(description(b).empty());
    for (const auto &c : cases) {
        preferences_setsym("system_fontname", S(c.font));
        clues().clear();
        move(c.boxes, -30, 7);
        pc->endMoving();
        // The whole log is compared, so each gesture must report its text once and then take it
        // down, with nothing else in between.
        EXPECT_EQ(clues(), (std::vector<std::string>{c.expected, "||-1"}))
            << c.font << " " << c.boxes.size();
        undo();
    }
    clues().clear();
    move({b}, 5, 0, false);
    pc->endMoving();
    EXPECT_EQ(clues(), std::vector<std::string>{"||-1"}) << "a nudge shows no move text";
}

TEST_F(GuidesTest, SizeTextsTellTheChangeAndTheSize) {
    setModes(false, false);
    const std::string name = description(b);
    // Without growboth the height pull of 10 is ignored, and a change of 0 is left out of the
    // text. With it b goes from 40 x 20 to 60 x 30. For several boxes the text gives just the
    // change, as there is no one size to report.
    const struct {
        bool growboth;
        std::vector<t_object *> boxes;
        std::string expected;
    } cases[] = {
        {false, {b}, "Size Object|" + name + ": " + kDelta + "w: 20, w: 60 h: 20|0"},
        {true,
         {b},
         "Size Object|" + name + ": " + kDelta + "w: 20 " + kDelta + "h: 10, w: 60 h: 30|0"},
        {true, {b, a}, "Size Objects|" + kDelta + "w: 20 " + kDelta + "h: 10|0"},
    };
    for (const auto &c : cases) {
        // Sizes are not undone between the cases, so both boxes are put back to the same rectangle
        // before each one.
        for (t_object *box : {a, b}) {
            object_attr_setlong(box, S("growboth"), c.growboth ? 1 : 0);
            object_attr_setdouble_array(box, S("patching_rect"), 4,
                                        std::vector<double>{100, 100, 40, 20}.data());
        }
        clues().clear();
        size(c.boxes, 4, 20, 10);
        pc->endSizing();
        EXPECT_EQ(clues(), (std::vector<std::string>{c.expected, "||-1"})) << c.boxes.size();
    }
}

TEST_F(GuidesTest, AGrowyBoxKeepsItsRatioWhenItsRightEdgeSnaps) {
    // c's right edge is at 263; b grows to the right from 140 to 160 and snaps 3 further.
    new_box(patcher, "c", 200, 20, 63, 20);
    object_attr_setdouble_array(b, S("patching_rect"), 4,
                                std::vector<double>{200, 150, 40, 20}.data());
    object_attr_setlong(b, S("growy"), 1);
    // b's right edge goes from 240 to 260, and c's at 263 is within reach. The width thus becomes
    // 63, and the height has to follow to 31.5 to keep the ratio of 40 to 20.
    size({b}, 3, 20, 0);
    const juce::Rectangle<double> r = rect_of(b);
    EXPECT_DOUBLE_EQ(r.getRight(), 263);
    EXPECT_DOUBLE_EQ(r.getWidth() / r.getHeight(), 2.0);
    ASSERT_NE(listener().getVerticalGuide(), nullptr);
    EXPECT_EQ(canvas_bounds(listener().getVerticalGuide()).getX(), 263);
    pc->endSizing();
}

TEST_F(GuidesTest, WithLayoutBubblesTheTextShowsBesideTheMovedBoxes) {
    preferences_setlong("layoutbubbles", 1);
    move({b}, -30, 7);
    MyBubbleMessageComponent *bubble = listener().getLayoutBubble();
    ASSERT_NE(bubble, nullptr);
    EXPECT_TRUE(bubble->isOnDesktop());
    EXPECT_TRUE(bubble->isVisible());
    EXPECT_TRUE(clues().empty());
    // The moved box's top left corner in screen pixels. Adding (20, 10) gives its middle at zoom
    // 1, which the bubble must not cover although it has to stay near.
    const juce::Point<int> boxOnScreen =
        pc->localPointToGlobal(pc->getZoomContext().canvasToComponent(70, 107, *pc));
    EXPECT_FALSE(bubble->getScreenBounds().contains(boxOnScreen + juce::Point<int>(20, 10)))
        << "the bubble does not cover the boxes";
    EXPECT_LT(bubble->getScreenBounds().getCentre().getDistanceFrom(boxOnScreen), 200);
    pc->endMoving();
    EXPECT_EQ(listener().getLayoutBubble(), nullptr);
    // The clue window stays silent to the end: when a bubble carried the text, not even the
    // clearing call is made.
    EXPECT_TRUE(clues().empty());
}

TEST_F(GuidesTest, AViewOnNoWindowKeepsItsLayoutBubbleOffTheDesktop) {
    preferences_setlong("layoutbubbles", 1);
    pc->removeFromDesktop();
    // Counted after the component has left the desktop, so that any window opened by the gesture
    // would show as a difference.
    const int windows = juce::Desktop::getInstance().getNumComponents();
    move({b}, -30, 7);
    MyBubbleMessageComponent *bubble = listener().getLayoutBubble();
    ASSERT_NE(bubble, nullptr);
    EXPECT_FALSE(bubble->isOnDesktop());
    EXPECT_EQ(juce::Desktop::getInstance().getNumComponents(), windows);
    EXPECT_TRUE(clues().empty()) << "the text goes to the bubble, not to the clue window";
    pc->moveBoxes(-20, 4);
    // A further move within the same gesture keeps the bubble and does not build a new one.
    EXPECT_EQ(listener().getLayoutBubble(), bubble);
    pc->endMoving();
    EXPECT_EQ(listener().getLayoutBubble(), nullptr);
    // The second offset replaces the first: 100 - 20 = 80, not 70 - 20 = 50.
    EXPECT_EQ(rect_of(b).getX(), 80);
}

} // namespace
