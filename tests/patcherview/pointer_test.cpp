// pointer editing tests: mouse gestures given to the canvas and to box components as events, and
// what they do to the selections, the patcher, its undo history, the scroll position and the view.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "patcher/elementlabels.h"
#include "patcherview/canvas/patcherviewport.h"
#include "patcherview/canvas/pointerhooks.h"
#include "patcherview/patchercontentcomponent.h"
#include "patcherview/patchlinecomponent.h"
#include "patcherview/selectedcomponentset.h"
#include "patcherview/view/zoomable.h"
#include "runtime/host/nativecall.h"
#include "tests/patcherview/canvas_test_support.h"
#include "tests/ui/uiclock_test_support.h"
#include "tools/clue.h"
#include "vek.h"

using namespace canvastest;

namespace {

using Mods = juce::ModifierKeys;
using Point = juce::Point<double>;

// All four include the left button, because the events built from them stand for a press, a drag
// or a release of it.
const Mods kLeft(Mods::leftButtonModifier);
const Mods kShift(Mods::leftButtonModifier | Mods::shiftModifier);
const Mods kAlt(Mods::leftButtonModifier | Mods::altModifier);
const Mods kCtrl(Mods::leftButtonModifier | Mods::ctrlModifier);

t_symbol *S(const char *s) {
    return gensym(s);
}

// Expected undo names are built from the label table and not spelled out, so a change of wording
// there doesn't break the tests. An id that isn't found gives an empty string.
std::string label(const char *elementclass, const char *id) {
    const char *text = nullptr;
    elementlabel_lookup(S(elementclass), S(id), &text);
    return text ? text : "";
}

// What the view was asked to do by messages a test gives it: "updatecommand <name>" and
// "explorer <x> <y>".
std::vector<std::string> &asked() {
    // The log is shared by all tests in the process, so SetUp clears it, and a test that loops
    // over cases has to clear it between them.
    static std::vector<std::string> log;
    return log;
}

// The view's own "updatecommand", which the recording one passes the question on to.
method &view_updatecommand_real() {
    static method real = nullptr;
    return real;
}

// Records the command first, then hands the call to the saved method with the same arguments and
// returns its answer. With no saved method the answer is null.
void *view_updatecommand(t_object *x, t_symbol *command) {
    asked().push_back(std::string("updatecommand ") + command->s_name);
    using updatefn = void *(*)(t_object *, t_symbol *);
    method real = view_updatecommand_real();
    return real ? method_as<updatefn>(real)(x, command) : nullptr;
}

void *view_explorer(t_object *, t_symbol *, t_atom_long argc, t_atom *argv) {
    // Calls with any other number of arguments are not recorded. The coordinates are cut to whole
    // numbers, which keeps the log lines simple to compare.
    if (argc == 2)
        asked().push_back("explorer " + std::to_string(static_cast<int>(atom_getfloat(argv))) +
                          " " + std::to_string(static_cast<int>(atom_getfloat(argv + 1))));
    return nullptr;
}

// The view's own "explorer", which the recording one stands in for during these tests only.
method &view_explorer_real() {
    static method real = nullptr;
    return real;
}

// Both originals are saved in the static initializer, which runs once. Saving them again on a
// later call would store the recording method as the real one, and view_updatecommand would then
// call itself without end.
void add_view_methods() {
    t_class *c = class_findbyname(S("nobox"), S("patcherview"));
    static bool added = [c] {
        view_updatecommand_real() = class_method(c, S("updatecommand"));
        view_explorer_real() = class_method(c, S("explorer"));
        // Stays installed for the rest of the process, since it passes each call on to the
        // original.
        class_addmethod(c, as_method(view_updatecommand), "updatecommand", ATOM_CCALL, 0);
        return true;
    }();
    (void)added;
    // Added again on every call, because restore_view_explorer puts the original back after each
    // test.
    class_addmethod(c, as_method(view_explorer), "explorer", ATOM_LISTARGS, 0);
}

void restore_view_explorer() {
    t_class *c = class_findbyname(S("nobox"), S("patcherview"));
    // If the class had no "explorer" of its own there is nothing to put back, and the recording
    // one stays.
    if (view_explorer_real())
        class_addmethod(c, view_explorer_real(), "explorer", ATOM_LISTARGS, 0);
}

// A view owner that lets only the width of the open rectangle be sized.
void *owner_cansizeopenrect(t_object *, t_atom_long *width, t_atom_long *height) {
    *width = 1;
    *height = 0;
    return nullptr;
}

// The class is made once and kept. Each call allocates a new object from it, which the caller has
// to free after taking it off the view.
t_object *new_widthonly_owner() {
    static t_class *c = [] {
        t_class *k = class_new("ptrtest_owner", nullptr, nullptr, sizeof(t_object), nullptr, 0);
        class_addmethod(k, as_method(owner_cansizeopenrect), "cansizeopenrect", ATOM_CCALL, 0);
        return k;
    }();
    return static_cast<t_object *>(object_alloc(c));
}

// Which left-edge overlay the hooks were asked for last: "button", "menu" or "none".
std::string &overlay() {
    static std::string shown;
    return shown;
}

// Runs pointer tests by handing hand-built mouse events straight to components. The boxes start
// with a at (10, 10) and b at (100, 10), and the distances in the tests are worked out from those
// corners.
class PointerTest : public ::testing::Test, protected TwoBoxesView {
  protected:
    PointerTest() : TwoBoxesView(100, 10) {}
    void SetUp() override {
        add_view_methods();
        asked().clear();
        object_attr_setlong(view, S("snaptoobjects"), 0); // boxes land where the drag put them
    }
    void TearDown() override {
        // The modifiers are global to the toolkit, so they are reset here even if a test stopped
        // while it had them set.
        Mods::currentModifiers = Mods();
        restore_view_explorer();
    }

    juce::Component &content() { return pc->getContent(); }
    BoxComponent &comp(t_object *box) { return *pc->getBoxComponent(box); }
    // A canvas point in the content's pixels.
    juce::Point<int> at(Point p) {
        return pc->getZoomContext().canvasToComponent(p.x, p.y, pc->getContent());
    }
    // An event for the component at a content point, of a gesture that went down at another; the
    // points are taken relative to the component where it is now, as the toolkit does.
    juce::MouseEvent event(juce::Component &c, juce::Point<int> now, juce::Point<int> from,
                           Mods mods, int clicks = 1) {
        // Both points are converted from content pixels to the component's own. The last argument
        // marks the mouse as dragged when the two differ, so an event at the press point counts as
        // a plain click.
        return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(),
                                c.getLocalPoint(&content(), now).toFloat(), mods, 0.0f, 0.0f, 0.0f,
                                0.0f, 0.0f, &c, &c, juce::Time(),
                                c.getLocalPoint(&content(), from).toFloat(), juce::Time(), clicks,
                                now != from);
    }
    // Remembers the press point in content pixels. drag() and release() build their events from
    // it, so a press has to come first.
    void press(juce::Component &c, Point p, Mods mods) {
        down = at(p);
        c.mouseDown(event(c, down, down, mods));
    }
    void drag(juce::Component &c, Point p, Mods mods) { c.mouseDrag(event(c, at(p), down, mods)); }
    void release(juce::Component &c, Point p, Mods mods) { c.mouseUp(event(c, at(p), down, mods)); }
    // Down at the first canvas point, through the others, up at the last.
    void gesture(juce::Component &c, std::vector<Point> points, Mods mods) {
        // Needs at least one point. With a single one the loop is skipped and the gesture is a
        // click without any drag event.
        press(c, points.front(), mods);
        for (size_t i = 1; i < points.size(); ++i)
            drag(c, points[i], mods);
        release(c, points.back(), mods);
    }
    // Clears the cords' selection as well as the boxes', so nothing is left from an earlier case.
    // Each box given must have a component in the view.
    void select(std::vector<t_object *> boxes) {
        pc->getBoxSelection().deselectAll();
        pc->getPatchlineSelection().deselectAll();
        for (t_object *box : boxes)
            pc->getBoxSelection().addToSelection(&comp(box));
    }
    // Returned as a set, so comparisons don't depend on the order in which the boxes were
    // selected.
    std::set<t_object *> selectedBoxes() {
        std::set<t_object *> out;
        for (SelectableComponent *c : pc->getBoxSelection())
            out.insert(c->getObject());
        return out;
    }
    bool isSelected(t_object *box) { return pc->getBoxSelection().isSelected(&comp(box)); }
    // Reads the patcher's stored rectangle and not the component's bounds, so it tells what the
    // gesture did to the document.
    Point position(t_object *box) {
        double r[4] = {0, 0, 0, 0};
        object_attr_getdouble_array(box, S("patching_rect"), 4, r);
        return {r[0], r[1]};
    }
    t_object *controller() { return object_attr_getobj(patcher, S("controller")); }
    std::string topUndoName() { return top_undo_name(patcher); }
    void undo() { undo_last(patcher); }
    // Walks the patcher's own list of boxes, so it counts a copy whether or not it is selected.
    size_t boxCount() {
        size_t n = 0;
        for (t_object *o = object_attr_getobj(patcher, S("firstobject")); o;
             o = object_attr_getobj(o, S("nextobject")))
            ++n;
        return n;
    }

    juce::Point<int> down;
};

TEST_F(PointerTest, AClickLeavesThePressedBoxAloneSelectedWhileADragMovesTheWholeSelection) {
    select({a, b});
    // With both boxes selected, a press could still be the start of a drag of the pair. With no
    // drag before the release, the selection shrinks to the pressed box.
    gesture(comp(a), {{40, 20}}, kLeft);
    EXPECT_EQ(selectedBoxes(), std::set<t_object *>{a});

    select({a, b});
    // The last point is (30, 20) away from the first, so a goes from (10, 10) to (40, 30) and b
    // from (100, 10) to (130, 30).
    gesture(comp(a), {{40, 20}, {55, 30}, {70, 40}}, kLeft);
    EXPECT_EQ(position(a), Point(40, 30));
    EXPECT_EQ(position(b), Point(130, 30));
    EXPECT_EQ(selectedBoxes(), (std::set<t_object *>{a, b}));
    EXPECT_EQ(topUndoName(), "Move " + label("things", "boxes"));
    // One undo must bring both boxes all the way back, although the drag had two move events.
    undo();
    EXPECT_EQ(position(a), Point(10, 10));
    EXPECT_EQ(position(b), Point(100, 10));

    select({});
    // Box b isn't selected beforehand, so the press has to select it. An offset as small as (1, 5)
    // still moves it, and the undo name uses the singular.
    gesture(comp(b), {{130, 20}, {131, 25}}, kLeft);
    EXPECT_EQ(position(b), Point(101, 15));
    EXPECT_EQ(selectedBoxes(), std::set<t_object *>{b});
    EXPECT_EQ(topUndoName(), "Move " + label("things", "box"));
}

// While a drag moves them in a window, the boxes and the cord between them are shown and hit where
// their rectangles now are; when it ends, their bounds are where they were shown.
TEST_F(PointerTest, DraggedBoxesAndTheirCordAreShownAndHitWhereTheyMovedDuringAndAfterTheDrag) {
    // Puts the component in a window of its own, as the case to cover is a drag of boxes that are
    // on screen.
    pc->addToDesktop(juce::ComponentPeer::windowIsTemporary);
    pc->setVisible(true);
    PatchlineComponent &line = *pc->getPatchlineComponent(cord);
    const std::vector<ZoomableComponent *> moved{&comp(a), &comp(b), &line};
    const auto expectShownAtTheirRectangles = [&](const char *when) {
        for (ZoomableComponent *c : moved) {
            double x = 0, y = 0, w = 0, h = 0;
            c->getCanvasBounds(x, y, w, h);
            // Converting the component's origin to the content takes any transform into account,
            // so this holds whether a drag shifts components by transform or by bounds.
            EXPECT_EQ(content().getLocalPoint(c, juce::Point<int>()), at({x, y})) << when;
        }
        // The centre of the cord's component must hit the cord, so its hit area has to follow the
        // drag and not only its picture.
        EXPECT_TRUE(line.hitTestPoint(line.getWidth() / 2, line.getHeight() / 2, nullptr)) << when;
    };
    expectShownAtTheirRectangles("before");
    select({a, b});
    press(comp(a), {40, 20}, kLeft);
    drag(comp(a), {55, 30}, kLeft);
    drag(comp(a), {70, 40}, kLeft);
    // Makes sure that the rectangles have really changed, as the check after it would otherwise
    // compare the starting places again.
    EXPECT_EQ(position(b), Point(130, 30));
    expectShownAtTheirRectangles("during");
    release(comp(a), {70, 40}, kLeft);
    expectShownAtTheirRectangles("after");
    for (ZoomableComponent *c : moved) {
        // No transform may be left after the release: the plain bounds alone must give the final
        // place, and bounds in the parent, which include a transform, must agree with them.
        EXPECT_FALSE(c->isTransformed());
        EXPECT_EQ(c->getBoundsInParent(), c->getBounds());
    }
}

TEST_F(PointerTest, ADragFromAnOutletToNearAnInletDrawsOneCordAsOneUndoStep) {
    new_box(patcher, "c", 100, 100, 40, 20);
    auto lines = [&] {
        size_t n = 0;
        for (t_object *l = object_attr_getobj(patcher, S("firstline")); l;
             l = object_attr_getobj(l, S("nextline")))
            ++n;
        return n;
    };
    select({b});
    // Box a spans y 10 to 30, so (18, 29) is on its bottom edge at the outlet. The press empties
    // the selection, but a cord is not begun until the mouse moves.
    press(comp(a), {18, 29}, kLeft);
    EXPECT_TRUE(selectedBoxes().empty());
    EXPECT_FALSE(pc->isMakingCord());
    drag(comp(a), {60, 60}, kLeft);
    EXPECT_TRUE(pc->isMakingCord());
    drag(comp(a), {110, 90}, kLeft);
    // The release is at y 90, ten units above the top of the new box at (100, 100), so being near
    // the inlet is enough to connect.
    release(comp(a), {110, 90}, kLeft);
    EXPECT_FALSE(pc->isMakingCord());
    // One cord is the fixture's own and the other is new. The undo must take away the new one and
    // leave the first.
    EXPECT_EQ(lines(), 2u);
    EXPECT_EQ(position(a), Point(10, 10));
    EXPECT_EQ(topUndoName(), "connect");
    undo();
    EXPECT_EQ(lines(), 1u);
}

TEST_F(PointerTest, ShiftClickAddsAnUnselectedBoxAtOnceAndTakesASelectedOneBackOnRelease) {
    // A box that is already selected stays so through the press and is dropped on release. An
    // unselected one is added by the press and kept. Box b must stay selected in both cases.
    const struct {
        bool selectedBefore, afterPress, afterRelease;
    } cases[] = {{true, true, false}, {false, true, true}};
    for (const auto &c : cases) {
        select(c.selectedBefore ? std::vector<t_object *>{a, b} : std::vector<t_object *>{b});
        press(comp(a), {40, 20}, kShift);
        EXPECT_EQ(isSelected(a), c.afterPress) << c.selectedBefore;
        release(comp(a), {40, 20}, kShift);
        EXPECT_EQ(isSelected(a), c.afterRelease) << c.selectedBefore;
        EXPECT_TRUE(isSelected(b)) << c.selectedBefore;
    }
}

TEST_F(PointerTest,
       TheRubberBandSelectsBoxesTogglesWithShiftAndTakesCordsOnlyWithAltOutsidePresentation) {
    // The band from (0, 0) to (60, 40) covers a, and the one to (150, 40) covers both boxes. The
    // one from (55, 0) to (95, 60) fits in the gap between them and touches just the cord. In the
    // shift case a was selected and drops out while b comes in.
    const struct {
        const char *name;
        std::vector<t_object *> before;
        Mods mods;
        bool presentation;
        Point from, to;
        std::set<t_object *> boxes;
        int cords;
    } cases[] = {
        {"plain", {b}, kLeft, false, {0, 0}, {60, 40}, {a}, 0},
        {"shift toggles", {a}, kShift, false, {0, 0}, {150, 40}, {b}, 0},
        {"alt takes cords", {}, kAlt, false, {55, 0}, {95, 60}, {}, 1},
        {"no alt, no cords", {}, kLeft, false, {55, 0}, {95, 60}, {}, 0},
        {"presentation", {}, kAlt, true, {55, 0}, {95, 60}, {}, 0},
    };
    for (const auto &c : cases) {
        // Set for each case, so the presentation mode of one doesn't carry over into the next.
        object_attr_setlong(view, S("presentation"), c.presentation ? 1 : 0);
        select(c.before);
        press(content(), c.from, c.mods);
        drag(content(), c.to, c.mods);
        EXPECT_TRUE(pc->isRubberBandActive()) << c.name;
        release(content(), c.to, c.mods);
        EXPECT_FALSE(pc->isRubberBandActive()) << c.name;
        EXPECT_EQ(selectedBoxes(), c.boxes) << c.name;
        EXPECT_EQ(pc->getPatchlineSelection().getNumSelected(), c.cords) << c.name;
    }
}

TEST_F(PointerTest, TheRubberBandIsDrawnSkyBlueAtHalfAlphaOverTheCanvas) {
    const juce::Point<int> inside = at({250, 150});
    const juce::Colour before = pixel(content(), inside.x, inside.y);
    press(content(), {200, 100}, kLeft);
    drag(content(), {300, 200}, kLeft);
    // The expected colour is the canvas pixel from before the press with half-transparent sky blue
    // laid over it. One step per channel is allowed for rounding.
    const juce::Colour expected = before.overlaidWith(juce::Colour(135, 206, 235).withAlpha(0.5f));
    const juce::Colour got = pixel(content(), inside.x, inside.y);
    EXPECT_NEAR(got.getRed(), expected.getRed(), 1);
    EXPECT_NEAR(got.getGreen(), expected.getGreen(), 1);
    EXPECT_NEAR(got.getBlue(), expected.getBlue(), 1);
    // This point is on the band's left edge, which must be a black outline and not the blue fill.
    const juce::Point<int> corner = at({200, 150});
    EXPECT_EQ(pixel(content(), corner.x, corner.y), juce::Colours::black);
    release(content(), {300, 200}, kLeft);
    // The earlier pixel must come back exactly, with no trace of the band left.
    EXPECT_EQ(pixel(content(), inside.x, inside.y), before);
}

TEST_F(PointerTest, DraggingTheOpenRectanglesEdgesStopsAtFiveAndIsOneUndoStep) {
    double r[4] = {0, 0, 200, 150};
    object_attr_setdouble_array(patcher, S("openrect"), 4, r);
    auto openrect = [&] {
        double v[4] = {0, 0, 0, 0};
        object_attr_getdouble_array(patcher, S("openrect"), 4, v);
        return Point(v[2], v[3]);
    };
    // The press is one unit beside the right edge at x 200. Going to -100 is a change of -301,
    // which would give a width of -101, so it stops at 5. The height keeps its 150.
    gesture(content(), {{201, 60}, {150, 60}, {-100, 60}}, kLeft);
    EXPECT_EQ(openrect(), Point(5, 150));
    EXPECT_EQ(topUndoName(), label("transactions", "Change Initial Window Position"));
    undo();
    EXPECT_EQ(openrect(), Point(200, 150));

    // The bottom edge is pressed at y 149 and dragged 40 down, taking the height from 150 to 190
    // and leaving the width alone.
    gesture(content(), {{100, 149}, {100, 189}}, kLeft);
    EXPECT_EQ(openrect(), Point(200, 190));
    // Near the corner both sizes follow the drag: 200 + 20 and 190 + 10.
    gesture(content(), {{199, 189}, {219, 199}}, kLeft);
    EXPECT_EQ(openrect(), Point(220, 200));
}

TEST_F(PointerTest, AnOwnerThatFixesTheHeightMakesTheEdgeDragTheDeviceWidth) {
    t_object *owner = new_widthonly_owner();
    object_attr_setobj(view, S("owner"), owner);
    object_attr_setfloat(patcher, S("devicewidth"), 200);
    // Under this owner the same kind of drag changes the patcher's "devicewidth" instead of its
    // open rectangle. The arithmetic is the same: 200 - 301 is below the limit, so the result is
    // 5.
    gesture(content(), {{201, 500}, {-100, 500}}, kLeft);
    EXPECT_EQ(object_attr_getfloat(patcher, S("devicewidth")), 5);
    EXPECT_EQ(topUndoName(), label("transactions", "Change Device Width"));
    undo();
    EXPECT_EQ(object_attr_getfloat(patcher, S("devicewidth")), 200);
    // The owner is taken off the view before it is freed, so that the view doesn't keep a pointer
    // to a freed object.
    object_attr_setobj(view, S("owner"), nullptr);
    object_free(owner);
}

TEST_F(PointerTest, ADragHeldOutsideTheVisibleAreaScrollsAFifthOfTheOvershootEveryFiftyMs) {
    // A box far out makes the content larger than the visible area. Without it there would be no
    // room to scroll.
    new_box(patcher, "far", 2000, 1500, 40, 20);
    pc->updateContentBounds();
    SteppedClock clock;
    PatcherViewport &viewport = pc->getPatcherViewport();
    const int w = viewport.getMaximumVisibleWidth();
    // A fifth of 30 is 6, in either direction. A fifth of 1000 would be 200 but a step is capped
    // at 100, and an overshoot of 4 gives less than one pixel and so no scroll.
    const struct { int overshoot, step; } cases[] = {{30, 6}, {1000, 100}, {-30, -6}, {4, 0}};
    for (const auto &c : cases) {
        // Starts at x 500 in every case, which leaves room for a leftward scroll too.
        viewport.scrollTo(500, 100, 0);
        // A negative overshoot is counted from the left edge of the viewport, a positive one from
        // its right edge.
        const juce::Point<int> inView(c.overshoot < 0 ? c.overshoot : w + c.overshoot, 100);
        down = content().getLocalPoint(&viewport, juce::Point<int>(200, 100));
        content().mouseDown(event(content(), down, down, kLeft));
        content().mouseDrag(
            event(content(), content().getLocalPoint(&viewport, inView), down, kLeft));
        // The drag event itself scrolls the first step. A tick one millisecond before the repeat
        // time must add nothing, and the one at the full time adds the second step.
        EXPECT_EQ(viewport.getViewPosition().x, 500 + c.step) << c.overshoot;
        clock.step(PatcherComponent::kAutoScrollRepeatMs - 1);
        pc->autoScrollTick();
        EXPECT_EQ(viewport.getViewPosition().x, 500 + c.step) << c.overshoot;
        clock.step(1);
        pc->autoScrollTick();
        EXPECT_EQ(viewport.getViewPosition().x, 500 + 2 * c.step) << c.overshoot;
        // Worked out again because the content has moved under the viewport since the press. Once
        // the mouse is back inside, a further full interval must not scroll.
        const juce::Point<int> back =
            content().getLocalPoint(&viewport, juce::Point<int>(200, 100));
        content().mouseDrag(event(content(), back, down, kLeft));
        clock.step(PatcherComponent::kAutoScrollRepeatMs);
        pc->autoScrollTick();
        EXPECT_EQ(viewport.getViewPosition().x, 500 + 2 * c.step) << c.overshoot;
        content().mouseUp(event(content(), back, down, kLeft));
    }
}

TEST_F(PointerTest, CtrlClickOnAnEmptySpotOfALockedPatcherRunsTheEditCommand) {
    set_locked(view, true);
    gesture(content(), {{300, 200}}, kLeft);
    EXPECT_TRUE(asked().empty());
    // The whole log is compared, so the ctrl click must ask for "edit" once and for no other
    // command.
    gesture(content(), {{300, 200}}, kCtrl);
    EXPECT_EQ(asked(), std::vector<std::string>{"updatecommand edit"});
}

TEST_F(PointerTest, AQuickDoubleClickOnTheEmptyCanvasOpensTheExplorerAtTheSnappedPoint) {
    object_attr_setlong(view, S("gridsnap"), 1);
    double grid[2] = {15, 15};
    object_attr_setdouble_array(patcher, S("gridsize"), 2, grid);
    // With a 15 by 15 grid, the point (31, 46) snaps to (30, 45). A single click or a double click
    // with shift must not open the explorer.
    const struct {
        Mods mods;
        int clicks;
        const char *heard;
    } cases[] = {{kLeft, 2, "explorer 30 45"}, {kLeft, 1, nullptr}, {kShift, 2, nullptr}};
    for (const auto &c : cases) {
        asked().clear();
        down = at({31, 46});
        content().mouseDown(event(content(), down, down, c.mods));
        // The click count is given to the release alone, as the press above has the default of 1.
        // The double click is therefore recognised on the way up.
        content().mouseUp(event(content(), down, down, c.mods, c.clicks));
        EXPECT_EQ(asked(), c.heard ? std::vector<std::string>{c.heard} : std::vector<std::string>{})
            << c.clicks;
    }
}

TEST_F(PointerTest, AnAltDragCopiesTheSelectionOnceItHasGoneFourPixelsAndMovesTheCopy) {
    // The distance is the straight line from (40, 20). An offset of (2, 3) is about 3.6 and makes
    // no copy, while (3, 3) is about 4.2 and does, though neither axis reaches four.
    const struct {
        Point to;
        size_t copies;
    } cases[] = {{{43, 20}, 0}, {{42, 23}, 0}, {{44, 20}, 1}, {{43, 23}, 1}};
    for (const auto &c : cases) {
        select({a});
        const size_t before = boxCount();
        press(comp(a), {40, 20}, kAlt);
        drag(comp(a), c.to, kAlt);
        EXPECT_EQ(boxCount(), before + c.copies) << c.to.toString();
        EXPECT_EQ(pc->isDuplicated(), c.copies == 1) << c.to.toString();
        EXPECT_EQ(position(a), Point(10, 10)) << c.to.toString();
        if (c.copies == 1) {
            // After the copy is made the selection holds it in place of a, so the rest of the drag
            // moves the copy.
            t_object *copy = pc->getBoxSelection().getSelectedItem(0)->getObject();
            ASSERT_NE(copy, a);
            // Read after the copying drag, so the next check covers just the further (20, 10) and
            // doesn't depend on where the copy first appeared.
            const Point first = position(copy);
            drag(comp(a), c.to + Point(20, 10), kAlt);
            EXPECT_EQ(position(copy), first + Point(20, 10)) << c.to.toString();
            EXPECT_EQ(position(a), Point(10, 10)) << c.to.toString();
        }
        release(comp(a), c.to, kAlt);
        // Undone only if a copy was made, since there is otherwise no step of this case to undo.
        // One undo must take back the copy and its move together.
        if (c.copies == 1) undo();
        EXPECT_EQ(boxCount(), before) << c.to.toString();
    }
}

TEST_F(PointerTest, ShiftKeepsADragOnOneAxisWhileTheOtherOffsetIsUnderTen) {
    // An offset of 9 on the lesser axis is dropped, whichever axis that is, while 12 is kept and
    // the drag is then free on both.
    const struct {
        Point offset, moved;
    } cases[] = {{{25, 9}, {25, 0}}, {{25, 12}, {25, 12}}, {{9, 25}, {0, 25}}};
    for (const auto &c : cases) {
        select({a});
        // Puts a back at its starting place, because the case before has moved it.
        object_attr_setdouble_array(a, S("patching_rect"), 4,
                                    std::vector<double>{10, 10, 40, 20}.data());
        // Set along with the modifiers in the events, so that the global state and the events
        // agree during the gesture.
        Mods::currentModifiers = kShift;
        gesture(comp(a), {{40, 20}, Point(40, 20) + c.offset}, kShift);
        Mods::currentModifiers = Mods();
        EXPECT_EQ(position(a), Point(10, 10) + c.moved) << c.offset.toString();
    }
}

TEST_F(PointerTest, CtrlGivesAPressToTheObjectUnlessItIgnoresClicksAndOtherwiseThePressEdits) {
    // With ctrl the press goes to the object and selects nothing. If the object ignores clicks, a
    // ctrl press does neither, and without ctrl the press selects the box for editing.
    const struct {
        Mods mods;
        char ignoreclick;
        bool toObject, selected;
    } cases[] = {{kCtrl, 0, true, false}, {kCtrl, 1, false, false}, {kLeft, 0, false, true}};
    for (const auto &c : cases) {
        select({});
        messages().clear();
        jbox_set_ignoreclick(a, c.ignoreclick);
        press(comp(a), {40, 20}, c.mods);
        // The view's flag is up just between the press and the release, and only when the object
        // gets the press.
        EXPECT_EQ(object_attr_getlong(view, S("unlockedinteraction")), c.toObject ? 1 : 0);
        release(comp(a), {40, 20}, c.mods);
        EXPECT_EQ(object_attr_getlong(view, S("unlockedinteraction")), 0);
        const bool heard =
            std::any_of(messages().begin(), messages().end(), [](const std::string &m) {
                // Tests for a prefix: (30, 10) is the press at (40, 20) less the corner of a at
                // (10, 10). What follows the coordinates in the message is not checked.
                return m.rfind("a mousedown 30.000000 10.000000 ", 0) == 0;
            });
        EXPECT_EQ(heard, c.toObject) << testing::PrintToString(messages());
        EXPECT_EQ(isSelected(a), c.selected) << c.toObject;
    }
}

TEST_F(PointerTest, TheHoverFollowsTheMouseOverABoxAndClearsWhenItLeaves) {
    BoxComponent &box = comp(a);
    const juce::Point<int> p = at({40, 20});
    box.mouseMove(event(box, p, p, Mods()));
    EXPECT_EQ(pc->getHover().kind, 1);
    EXPECT_EQ(pc->getHover().component, &box);
    box.mouseExit(event(box, p, p, Mods()));
    EXPECT_EQ(pc->getHover().kind, 0);
    EXPECT_EQ(pc->getHover().component, nullptr);
}

// The box the clue hook was last asked to show, and how often the clue was emptied.
BoxComponent *&clued() {
    // Returns a reference to a static, so the hook below can store the box without capturing
    // anything.
    static BoxComponent *box = nullptr;
    return box;
}
int &clearedclues() {
    static int n = 0;
    return n;
}

TEST_F(PointerTest, EnteringABoxShowsItsClueLockedOrNotAndLeavingItEmptiesTheClue) {
    // A copy of the hooks, written back at the end. The checks in between are all non-fatal ones,
    // so a failed one doesn't skip the restore.
    PatcherPointerHooks kept = patchercomponent_pointerhooks();
    patchercomponent_pointerhooks().showclue = [](BoxComponent &box) { clued() = &box; };
    patchercomponent_pointerhooks().clearclue = [] { ++clearedclues(); };
    for (bool locked : {false, true}) {
        SCOPED_TRACE(locked);
        set_locked(view, locked);
        // Both records are reset for each pass, so the locked pass can't succeed on what the
        // unlocked one left.
        clued() = nullptr;
        clearedclues() = 0;
        BoxComponent &box = comp(b);
        const juce::Point<int> p = at({120, 20});
        box.mouseEnter(event(box, p, p, Mods()));
        EXPECT_EQ(clued(), &box);
        EXPECT_EQ(clearedclues(), 0);
        box.mouseExit(event(box, p, p, Mods()));
        EXPECT_EQ(clearedclues(), 1);
    }
    patchercomponent_pointerhooks() = kept;
}

// The clue the program shows for a box: its annotation under a headline from the object's
// "annotation_name", the class and scripting name, or the description; each step adds to the
// box what the one before it gave it.
TEST_F(PointerTest, AnAnnotatedBoxShowsItsAnnotationUnderTheHeadlineItsNamesGive) {
    const std::string longname(2000, 'v');
    // The headline is cut at 1023 characters: 12 for the class name, space and bracket, then 1011
    // of the 2000 letters. The closing bracket is lost.
    const std::string cut = ("pvtest_box (" + longname).substr(0, 1023);
    // The order matters, as changes add up: the last step still has the annotation name from the
    // one before and changes just the flag.
    const struct {
        const char *what;
        std::function<void()> change;
        std::string headline;
        t_atom_long flag;
        std::string text;
    } steps[] = {
        {"no annotation: the clue stays", [] {}, "before", 0, "kept"},
        {"annotated", [&] { object_attr_setsym(a, S("annotation"), S("Sets the rate")); },
         "pvtest_box", 0, "Sets the rate"},
        {"a scripting name", [&] { object_attr_setsym(a, S("varname"), S("osc1")); },
         "pvtest_box (osc1)", 0, "Sets the rate"},
        {"a long scripting name", [&] { object_attr_setsym(a, S("varname"), S(longname.c_str())); },
         cut, 0, "Sets the rate"},
        {"an annotation name",
         [&] {
             // The attribute goes on the object inside the box, not on the box. Its text replaces
             // the class and scripting name in the headline, and the flag becomes 1.
             t_object *o = jbox_get_object(a);
             object_addattr(o, attribute_new("annotation_name", S("symbol"), 0, nullptr, nullptr));
             object_attr_setsym(o, S("annotation_name"), S("Rate"));
         },
         "Rate", 1, "Sets the rate"},
        {"an invisible annotation name",
         [&] {
             // Marks the attribute itself as invisible. The headline still uses its text, but the
             // flag falls back to 0.
             object_attr_addattr_parse(jbox_get_object(a), S("annotation_name"), "invisible",
                                       S("long"), 0, "1");
         },
         "Rate", 0, "Sets the rate"},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        // Known values are set before each step, so that a hook which leaves the clue alone can be
        // told from one that writes it. The first step relies on this.
        jclue_set("before", 0, "kept");
        patchercomponent_pointerhooks().showclue(comp(a));
        EXPECT_EQ(jclue_headline(), step.headline);
        EXPECT_EQ(jclue_flag(), step.flag);
        EXPECT_EQ(jclue_text(), step.text);
    }
    patchercomponent_pointerhooks().clearclue();
    EXPECT_STREQ(jclue_headline(), "");
    EXPECT_EQ(jclue_flag(), 0);
}

TEST_F(PointerTest, TheLeftEdgeOfALoneDragTargetBoxShowsTheCircleMenuOrTheInspectorButton) {
    PatcherPointerHooks kept = patchercomponent_pointerhooks();
    patchercomponent_pointerhooks().showcirclemenu = [](PatcherComponent &, BoxComponent &) {
        overlay() = "menu";
    };
    patchercomponent_pointerhooks().showinspectorbutton = [](PatcherComponent &, BoxComponent &) {
        overlay() = "button";
    };
    patchercomponent_pointerhooks().removeoverlays = [](PatcherComponent &) { overlay() = "none"; };
    reinterpret_cast<t_jbox *>(a)->b_viewflagc = 1;
    // Box a starts at (10, 10), so (12, 20) is 2 units in at mid height and hits. (18, 20) is 8
    // units in, just past the strip, and (12, 14) is above the middle half. Shift or a second
    // selected box also rules the overlay out, and "buttonfirst" chooses between the button and
    // the menu.
    const struct {
        Point at;
        Mods mods;
        std::vector<t_object *> selected;
        char buttonfirst;
        const char *shown;
    } cases[] = {
        {{12, 20}, Mods(), {}, 0, "menu"}, {{12, 20}, Mods(), {a}, 1, "button"},
        {{18, 20}, Mods(), {}, 0, "none"}, {{12, 14}, Mods(), {}, 0, "none"},
        {{12, 20}, kShift, {}, 0, "none"}, {{12, 20}, Mods(), {a, b}, 0, "none"},
    };
    for (const auto &c : cases) {
        select(c.selected);
        preferences_setchar("buttonfirst", c.buttonfirst);
        // Emptied first, so "none" has to come from a call of the remove hook and not from the
        // case before.
        overlay().clear();
        const juce::Point<int> p = at(c.at);
        comp(a).mouseMove(event(comp(a), p, p, c.mods));
        EXPECT_EQ(overlay(), c.shown) << c.at.toString();
    }
    // The preference outlives the test, so it is set back to 0 for later ones.
    preferences_setchar("buttonfirst", 0);
    patchercomponent_pointerhooks() = kept;
}

TEST(CircleMenuEdge, TheHotSpotIsANarrowStripOverTheMiddleHalfOfATallEnoughBox) {
    // For a box of 40 by 20 the strip takes x from 0 up to but not including 8, and y from 5 to 15
    // with both ends included. At a width of 20 it stops before 4. In the box 7 high the point is
    // within the middle half, yet misses because the box is too low.
    const struct {
        double x, y, width, height;
        bool hit;
    } cases[] = {
        {0, 5, 40, 20, true},    {7.9, 15, 40, 20, true},  {8, 10, 40, 20, false},
        {2, 4.9, 40, 20, false}, {2, 15.1, 40, 20, false}, {3.9, 10, 20, 20, true},
        {4, 10, 20, 20, false},  {1, 4, 40, 7, false},     {-1, 10, 40, 20, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(circlemenu_hittest_boxedge(c.x, c.y, c.width, c.height), c.hit)
            << c.x << " " << c.y << " " << c.width << " " << c.height;
}

TEST(ViewPreferences, TheSelectionColoursStartAsDefinedAndThePaletteRectangleReadsBackExactly) {
    t_object *patcher = new_patcher();
    t_object *view = new_view(patcher);
    PatcherComponent &pc = patchercomponent(view);
    // Colours are written as alpha, red, green, blue: an active view has sky blue and an inactive
    // one light grey, both with alpha 0x80, about one half.
    const struct {
        t_atom_long active;
        juce::Colour colour;
    } cases[] = {{1, juce::Colour(0x8087CEEB)}, {0, juce::Colour(0x80D3D3D3)}};
    for (const auto &c : cases) {
        object_attr_setlong(view, S("active"), c.active);
        EXPECT_EQ(pc.getSelectionColour(), c.colour) << c.active;
    }
    // Nothing after this needs the patcher, and pc and view must not be used any more.
    object_free(patcher);

    t_atom rect[4];
    // The fractions are exact in binary, so the values read back can be compared for plain
    // equality.
    const double values[4] = {1.5, 2.25, 300, 200};
    for (int i = 0; i < 4; ++i)
        atom_setfloat(rect + i, values[i]);
    ASSERT_EQ(preferences_setatoms("objectpalette_rect", 4, rect), VEK_ERR_NONE);
    // A rectangle of three numbers must not replace the stored one. The read below proves it by
    // still finding the four values.
    preferences_setatoms("objectpalette_rect", 3, rect + 1);
    t_atom_long n = 0;
    t_atom *got = nullptr;
    ASSERT_EQ(preferences_getatoms("objectpalette_rect", &n, &got), VEK_ERR_NONE);
    ASSERT_EQ(n, 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(atom_getfloat(got + i), values[i]) << i;
    // The read hands over an array that belongs to the caller, who has to free it.
    sysmem_freeptr(got);
}

} // namespace
