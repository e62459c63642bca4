// editing aid tests: the passing highlight of boxes (tinge), the assistance bubble of the inlet or
// outlet under the mouse with its ring and clue texts, and the highlight and menu button of the
// patch cord under the mouse, all in an unlocked view with time stepped by the test's clock.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "patcherview/canvas/patchlinewatchmenu.h"
#include "patcherview/canvas/assistancelistener.h"
#include "patcherview/canvas/patchercomponentlistener.h"
#include "patcherview/canvas/patcherlayers.h"
#include "patcherview/canvas/patchlinehoverlistener.h"
#include "patcherview/canvas/pointerhooks.h"
#include "patcherview/canvas/tingecomponent.h"
#include "patcherview/patchercontentcomponent.h"
#include "runtime/host/nativecall.h"
#include "tests/patcherview/canvas_test_support.h"
#include "tests/ui/uiclock_test_support.h"
#include "ui/bubble/mybubblemessagecomponent.h"
#include "vek.h"

using namespace canvastest;

namespace {

t_symbol *S(const char *s) {
    return gensym(s);
}

// The test box's assistance: "out of <label>" for outlets, "in of <label>" for inlets; inlet 0
// is cold.
void *box_assist(t_object *x, void *, t_ptr_int kind, t_ptr_int, char *text) {
    const std::string label = object_attr_getsym(x, S("label"))->s_name;
    // Kind 2 stands for an outlet here, while the hover kinds used further down are 2 for an inlet
    // and 3 for an outlet. The size covers the closing zero, so a longer text is cut at 255
    // characters.
    std::snprintf(text, 256, "%s of %s", kind == 2 ? "out" : "in", label.c_str());
    return nullptr;
}

void *box_inletinfo(t_object *, void *, t_ptr_int index, char *info) {
    *info = index == 0 ? 1 : 0;
    return nullptr;
}

// The defaulted comparison covers all three fields, so a check against a Clue also fixes the flag:
// 0 for the hints tested below, -1 for the empty clue sent when the mouse leaves an outlet.
struct Clue {
    std::string headline, text;
    t_atom_long flag;
    bool operator==(const Clue &) const = default;
};
// The log lives outside the fixture because the hook is a plain function pointer, and a lambda
// that captures the fixture could not be converted to one.
std::vector<Clue> &clues() {
    static std::vector<Clue> log;
    return log;
}
// Lets a failed comparison print the clue's fields.
std::ostream &operator<<(std::ostream &o, const Clue &c) {
    return o << "{" << c.headline << "|" << c.text << "|" << c.flag << "}";
}

class OverlayTest : public ::testing::Test {
  protected:
    void SetUp() override {
        patcher = new_patcher();
        // The class is shared by the whole process, so the two methods stay on it after the test.
        // Setting up again adds the same functions.
        t_class *c = class_findbyname(S("box"), S("pvtest_box"));
        class_addmethod(c, as_method(box_assist), "assist", ATOM_CCALL, 0);
        class_addmethod(c, as_method(box_inletinfo), "inletinfo", ATOM_CCALL, 0);
        // Both boxes start at x 20, one above the other, so the cord runs straight down between
        // them. Later tests count on this when they step sideways off the cord or take its length
        // from y alone.
        a = new_box(patcher, "a", 20, 20, 40, 20);
        b = new_box(patcher, "b", 20, 100, 40, 20);
        cord = new_cord(patcher, a, b);
        view = new_view(patcher);
        pc = &patchercomponent(view);
        pc->setSize(400, 300);
        set_locked(view, false);
        // The clue hook and the assistance preference are global to the process. Their values are
        // kept here and put back in TearDown so that other tests find them unchanged.
        keptClue = sizing_cluehooks().set;
        sizing_cluehooks().set = [](const char *h, const char *t, t_atom_long f) {
            clues().push_back({h, t, f});
        };
        // Drops what earlier tests, or the set-up above, left in the log.
        clues().clear();
        keptAssistance = preferences_getchar("assistance");
        preferences_setchar("assistance", 1);
    }
    void TearDown() override {
        // The patcher goes while the recording hook is still in place, so a clue sent during the
        // closing ends up in the log and not in the restored hook.
        object_free(patcher);
        // Bubbles still fading out would go at their timer's next ticks, which tests never run.
        auto &desktop = juce::Desktop::getInstance();
        // Counting down keeps the remaining indices valid as deleted bubbles leave the desktop's
        // list. For other components the cast gives null, and deleting null does nothing.
        for (int i = desktop.getNumComponents(); --i >= 0;)
            delete dynamic_cast<MyBubbleMessageComponent *>(desktop.getComponent(i));
        sizing_cluehooks().set = keptClue;
        preferences_setchar("assistance", keptAssistance);
    }

    // Finds the first of the component's listeners that has the wanted type, or null. The two
    // accessors below use the result unchecked, so they need a view on which these listeners are
    // installed.
    template <typename T> T *listener() {
        for (PatcherComponentListener *l : pc->getListeners())
            if (auto *found = dynamic_cast<T *>(l)) return found;
        return nullptr;
    }
    // Null means that no bubble is up; tests rely on this to see it go. A bubble that is still
    // fading out no longer counts.
    AssistanceComponent *assistance() {
        return listener<AssistancePatcherComponentListener>()->getAssistance();
    }
    PatchlinePatcherComponentListener &cordHover() {
        return *listener<PatchlinePatcherComponentListener>();
    }
    BoxComponent &comp(t_object *box) { return *pc->getBoxComponent(box); }
    // The mouse moved over the box at a point of the canvas.
    void moveOver(t_object *box, double x, double y) {
        // The canvas point is turned into a pixel of the content component and then into the box's
        // own coordinates. The event goes straight to the box component, with no window or peer
        // involved.
        BoxComponent &c = comp(box);
        const juce::Point<int> content =
            pc->getZoomContext().canvasToComponent(x, y, pc->getContent());
        c.mouseMove(event_at(c, c.getLocalPoint(&pc->getContent(), content)));
    }
    // The centre of inlet or outlet 0 of the box on the canvas.
    juce::Point<double> ioletCentre(t_object *box, bool outlet) {
        t_rect r{0, 0, 0, 0};
        // The rectangle is relative to the box, so the box's patching position is added to reach
        // the canvas. The last argument picks outlets when it is 1 and inlets when it is 0.
        jbox_getioletrect(reinterpret_cast<t_jbox *>(box), view, 0, &r, nullptr, outlet);
        double rect[4] = {0, 0, 0, 0};
        object_attr_getdouble_array(box, S("patching_rect"), 4, rect);
        return {rect[0] + r.x + r.width / 2, rect[1] + r.y + r.height / 2};
    }
    juce::Point<int> world(double x, double y) {
        return pc->getZoomContext().canvasToComponent(x, y, pc->getWorld());
    }
    void moveTo(double x, double y) { pc->mouseMove(event_at(pc->getWorld(), world(x, y))); }
    // The argument is a cord. The middle of its longest segment is also where the menu button is
    // placed, so moving here hovers the cord at its button.
    juce::Point<double> middle(t_object *c) {
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        pc->getPatchlineComponent(c)->longestSegment(x1, y1, x2, y2);
        return {(x1 + x2) / 2, (y1 + y2) / 2};
    }

    // Time moves when a test calls step(). A timer callback called by hand after a step then sees
    // exactly that much time gone by.
    SteppedClock clock;
    t_object *patcher = nullptr;
    t_object *a = nullptr;
    t_object *b = nullptr;
    t_object *cord = nullptr;
    t_object *view = nullptr;
    PatcherComponent *pc = nullptr;
    void (*keptClue)(const char *, const char *, t_atom_long) = nullptr;
    char keptAssistance = 1;
};

// --- tinge ---

TEST_F(OverlayTest, AOneShotTingeShowsForASecondThenFadesOutInTenStepsAndGoes) {
    // The tinge deletes itself at the end of its fade, and a safe pointer turns null when that
    // happens, where a plain one would dangle.
    juce::Component::SafePointer<TingeComponent> t(
        pc->tinge({20, 20, 40, 20}, false, false, false));
    ASSERT_NE(t.getComponent(), nullptr);
    EXPECT_EQ(pc->getOneShotTinge(), t.getComponent());
    EXPECT_EQ(t->getParentComponent(), &pc->getLayer(PatcherComponent::Layer::overlay));
    // The tinge reaches 4 units beyond the box on each side: the corner is 20 - 4 = 16, and the
    // size is 40 + 8 = 48 by 20 + 8 = 28.
    const juce::Point<int> corner = pc->getZoomContext().canvasToComponent(
        16, 16, pc->getLayer(PatcherComponent::Layer::overlay));
    EXPECT_EQ(t->getBounds(), juce::Rectangle<int>(corner.x, corner.y, 48, 28));
    EXPECT_EQ(t->getTimerInterval(), 1000);
    EXPECT_DOUBLE_EQ(t->getAlpha(), 0.5);
    // Callbacks are called by hand instead of waiting. This first one ends the second of full
    // display and starts the fade; it is not one of the ten steps.
    t->timerCallback();
    EXPECT_TRUE(t->isFading());
    EXPECT_EQ(t->getTimerInterval(), 100);
    // Nine steps leave the tinge alive, and the tenth, after the loop, deletes it and clears the
    // view's pointer to it.
    for (int tick = 1; tick < 10; ++tick) {
        t->timerCallback();
        ASSERT_NE(t.getComponent(), nullptr) << tick;
    }
    t->timerCallback();
    EXPECT_EQ(t.getComponent(), nullptr);
    EXPECT_EQ(pc->getOneShotTinge(), nullptr);
}

TEST_F(OverlayTest, ASecondOneShotTingeReplacesTheFirstAtOnceWhileAKeptOneStays) {
    juce::Component::SafePointer<TingeComponent> first(
        pc->tinge({20, 20, 40, 20}, false, false, false));
    // The last argument makes this a kept tinge: it has no timer and stays until fade() is called.
    juce::Component::SafePointer<TingeComponent> kept(
        pc->tinge({20, 100, 40, 20}, false, false, true));
    EXPECT_NE(first.getComponent(), nullptr) << "a kept tinge replaces nothing";
    EXPECT_FALSE(kept->isTimerRunning());
    juce::Component::SafePointer<TingeComponent> second(
        pc->tinge({20, 100, 40, 20}, false, false, false));
    EXPECT_EQ(first.getComponent(), nullptr);
    EXPECT_EQ(pc->getOneShotTinge(), second.getComponent());
    ASSERT_NE(kept.getComponent(), nullptr);
    // Calling fade() goes straight to the 100 ms steps, so ten callbacks suffice here, where a
    // one-shot needs eleven.
    kept->fade();
    EXPECT_EQ(kept->getTimerInterval(), 100);
    // The loop also stops once the pointer is null, so no callback reaches a deleted component.
    for (int tick = 0; tick < 10 && kept; ++tick)
        kept->timerCallback();
    EXPECT_EQ(kept.getComponent(), nullptr);
}

TEST_F(OverlayTest, ATingeIsPaintedLightBlueAtItsAlpha) {
    TingeComponent *t = pc->tinge({20, 20, 40, 20}, false, false, false);
    const juce::Image image = t->createComponentSnapshot(t->getLocalBounds(), false);
    const juce::Colour c = image.getPixelAt(image.getWidth() / 2, image.getHeight() / 2);
    // An alpha of 0.5 is 127.5 of 255. The tolerance of 2 also absorbs the rounding of colours
    // stored multiplied by their alpha.
    EXPECT_NEAR(c.getAlpha(), 127, 2);
    EXPECT_NEAR(c.getRed(), 83, 2);
    EXPECT_NEAR(c.getGreen(), 183, 2);
    EXPECT_NEAR(c.getBlue(), 255, 2);
}

// --- assistance ---

TEST_F(OverlayTest, HoveringAnOutletFadesInTheObjectsAssistanceWithARedRing) {
    const juce::Point<double> outlet = ioletCentre(a, true);
    moveOver(a, outlet.x, outlet.y);
    ASSERT_EQ(pc->getHover().kind, 3);
    ASSERT_NE(assistance(), nullptr);
    EXPECT_FALSE(assistance()->isVisible());
    // The bubble is held by a safe pointer because it outlives the assistance that made it and
    // deletes itself after fading out.
    juce::Component::SafePointer<MyBubbleMessageComponent> bubble(assistance()->getBubble());
    ASSERT_NE(bubble.getComponent(), nullptr);
    // The text is the name of the box's class followed by what box_assist wrote for the outlet.
    EXPECT_EQ(bubble->getText(), "pvtest_box: out of a");
    EXPECT_TRUE(bubble->bodyShown);
    EXPECT_EQ(bubble->textColour, juce::Colours::white); // "assistance_textcolor"
    EXPECT_EQ(bubble->getRingColour().getRed(), 255);
    EXPECT_EQ(bubble->getRingColour().getBlue(), 0);
    EXPECT_EQ(bubble->getRingStrokeWidth(), 3.0);
    EXPECT_EQ(bubble->getTargetKind(), 1);
    EXPECT_EQ(clues().back(), (Clue{"connect", "Click and drag to connect from the outlet", 0}));

    EXPECT_EQ(bubble->getCurrentOpacity(), 0.0);
    // The clock is stepped before the callback, because the opacity follows the time gone by. The
    // fade-in takes 200 ms: after 100 ms the opacity lies between 0 and 1, after 200 ms it is
    // exactly 1.
    clock.step(100);
    bubble->timerCallback(MyBubbleMessageComponent::kFadeTimer);
    EXPECT_GT(bubble->getCurrentOpacity(), 0.0);
    EXPECT_LT(bubble->getCurrentOpacity(), 1.0);
    clock.step(100);
    bubble->timerCallback(MyBubbleMessageComponent::kFadeTimer);
    EXPECT_EQ(bubble->getCurrentOpacity(), 1.0);

    // The point (40, 28) is well inside box "a", which covers x 20 to 60 and y 20 to 40, and so
    // hits neither inlet nor outlet.
    moveOver(a, 40, 28); // the body
    // The assistance is gone at once, while the bubble itself lives on to fade out; 250 ms are
    // enough for that.
    EXPECT_EQ(assistance(), nullptr);
    EXPECT_EQ(clues().back(), (Clue{"", "", -1}));
    clock.step(250);
    bubble->timerCallback(MyBubbleMessageComponent::kFadeTimer);
    EXPECT_EQ(bubble.getComponent(), nullptr) << "faded out and gone";
}

TEST_F(OverlayTest, TheRingTheHintAndTheBubbleFollowTheIoletAndTheGesture) {
    struct Case {
        const char *name;
        int kind; // 2 inlet, 3 outlet
        bool connecting;
        double zoom;
        bool blue;
        double stroke;
        const char *hint;
    };
    // The stroke is 3 times the zoom, so 6 at zoom 2. Inlet 0 is cold and gets a ring with blue in
    // it, the outlet's has none. The hint's wording depends on both the kind and whether a cord is
    // being drawn.
    const Case cases[] = {
        {"cold inlet", 2, false, 1.0, true, 3.0, "Drag to connect from this inlet"},
        {"outlet at zoom 2", 3, false, 2.0, false, 6.0,
         "Click and drag to connect from the outlet"},
        {"inlet while connecting", 2, true, 1.0, true, 3.0,
         "Click to connect to highlighted inlet"},
        {"outlet while connecting", 3, true, 1.0, false, 3.0,
         "Click and drag to connect to highlighted outlet"},
    };
    t_rect iolet{0, 0, 0, 0};
    // Measured once on outlet 0 and used for the inlet rows too, so the test counts on both having
    // the same width. The expected radius is this width times the zoom, cut to a whole number.
    jbox_getioletrect(reinterpret_cast<t_jbox *>(a), view, 0, &iolet, nullptr, 1);
    for (const Case &c : cases) {
        pc->setZoom(c.zoom);
        // The start of the connection comes before the hover: the hint is chosen on hovering, and
        // starting a cord removes a bubble that is already up.
        if (c.connecting) pc->raise(&PatcherComponentListener::connectionStarted);
        pc->setHover(c.kind, &comp(a), 0);
        MyBubbleMessageComponent *bubble = assistance() ? assistance()->getBubble() : nullptr;
        ASSERT_NE(bubble, nullptr) << c.name;
        EXPECT_EQ(bubble->getText(), c.kind == 3 ? "pvtest_box: out of a" : "pvtest_box: in of a")
            << c.name;
        EXPECT_EQ(bubble->getRingColour().getBlue() > 0, c.blue) << c.name;
        EXPECT_EQ(bubble->getRingStrokeWidth(), c.stroke) << c.name;
        EXPECT_EQ(bubble->getRingRadius(), static_cast<int>(iolet.width * c.zoom)) << c.name;
        EXPECT_EQ(clues().back(), (Clue{"connect", c.hint, 0})) << c.name;
        // Leaving the inlet or outlet and ending the connection bring the view back to rest, so
        // the next row starts with no hover and no gesture.
        pc->setHover(0, nullptr, 0);
        if (c.connecting) pc->raise(&PatcherComponentListener::connectionEnded);
    }
}

TEST_F(OverlayTest, StartingACordRemovesTheBubble) {
    pc->setHover(3, &comp(a), 0);
    ASSERT_NE(assistance(), nullptr);
    // The start of a cord takes down the bubble already showing. Hovering another inlet or outlet
    // during the gesture brings up a new one, as the table above shows.
    pc->raise(&PatcherComponentListener::connectionStarted);
    EXPECT_EQ(assistance(), nullptr);
}

TEST_F(OverlayTest, InPresentationNoBubbleShowsButTheHintDoes) {
    // The box is put into the presentation too, as comp() needs the box to have a component in
    // this view.
    object_attr_setlong(a, S("presentation"), 1);
    object_attr_setlong(view, S("presentation"), 1);
    ASSERT_TRUE(pc->isPresentation());
    pc->setHover(3, &comp(a), 0);
    EXPECT_EQ(assistance(), nullptr);
    EXPECT_EQ(clues().back(), (Clue{"connect", "Click and drag to connect from the outlet", 0}));
}

TEST_F(OverlayTest, WithAssistanceOffOnlyTheRingShowsAndTheTextGoesToTheClue) {
    preferences_setchar("assistance", 0);
    pc->setHover(3, &comp(a), 0);
    // With the preference off the bubble still exists, because it draws the ring; just its body is
    // hidden.
    ASSERT_NE(assistance(), nullptr);
    MyBubbleMessageComponent *bubble = assistance()->getBubble();
    ASSERT_NE(bubble, nullptr);
    EXPECT_FALSE(bubble->bodyShown);
    // Checked first, since subtracting 2 from a smaller unsigned size would wrap round to a huge
    // index. The text is the last but one clue because the connect hint follows it.
    ASSERT_GE(clues().size(), 2u);
    EXPECT_EQ(clues()[clues().size() - 2], (Clue{"pvtest_box", "pvtest_box: out of a", 0}));
}

// --- cord hover ---

TEST_F(OverlayTest, TheCordUnderThePointerIsHighlightedWithItsMenuButtonAtTheMiddle) {
    const juce::Point<double> m = middle(cord);
    moveTo(m.x, m.y);
    PatchlineComponent *shown = pc->getPatchlineComponent(cord);
    ASSERT_EQ(cordHover().getHoveredCord(), shown);
    EXPECT_TRUE(shown->isHovered());
    PatchlineMenuButtonComponent *button = cordHover().getMenuButton();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->getParentComponent(), &pc->getLayer(PatcherComponent::Layer::patching));
    // The button's corner lies 6 units up and to the left of the middle. At zoom 1 the middle is
    // therefore at (6, 6) inside the 14 x 14 button.
    const juce::Point<int> corner = pc->getZoomContext().canvasToComponent(
        m.x - 6, m.y - 6, pc->getLayer(PatcherComponent::Layer::patching));
    EXPECT_EQ(button->getBounds(), juce::Rectangle<int>(corner.x, corner.y, 14, 14));
}

TEST_F(OverlayTest, TheHighlightFollowsThePointerFromCordToCordAndOnlyNearACord) {
    // The second cord runs parallel to the first, 180 units to its right, so no point is near
    // both.
    t_object *c = new_box(patcher, "c", 200, 20, 40, 20);
    t_object *d = new_box(patcher, "d", 200, 100, 40, 20);
    t_object *other = new_cord(patcher, c, d);
    struct Step {
        double dx; // from the middle of the first cord, across it
        t_object *over;
        t_object *hovered;
    };
    // One unit beside the cord still counts as over it. Going to the other cord and back moves the
    // highlight at once, without waiting for a timer.
    const Step steps[] = {{0, cord, cord}, {1, cord, cord}, {0, other, other}, {0, cord, cord}};
    for (const Step &s : steps) {
        const juce::Point<double> m = middle(s.over);
        moveTo(m.x + s.dx, m.y);
        EXPECT_EQ(cordHover().getHoveredCord(), pc->getPatchlineComponent(s.hovered));
        // Looking at both cords shows that the old one loses its highlight when the new one gains
        // it.
        for (t_object *each : {cord, other})
            EXPECT_EQ(pc->getPatchlineComponent(each)->isHovered(), each == s.hovered);
        ASSERT_NE(cordHover().getMenuButton(), nullptr);
        EXPECT_EQ(&cordHover().getMenuButton()->getCord(), pc->getPatchlineComponent(s.hovered));
    }
    const juce::Point<double> m = middle(cord);
    // Twelve units is too far to hover, but the highlight stays for 350 ms, and the callback below
    // stands in for that wait.
    moveTo(m.x + 12, m.y); // beside the cord: the highlight lingers
    EXPECT_EQ(cordHover().getHoveredCord(), pc->getPatchlineComponent(cord));
    EXPECT_TRUE(cordHover().isTimerRunning());
    EXPECT_EQ(cordHover().getTimerInterval(), 350);
    cordHover().timerCallback();
    EXPECT_EQ(cordHover().getHoveredCord(), nullptr);
    EXPECT_FALSE(pc->getPatchlineComponent(cord)->isHovered());
    EXPECT_EQ(cordHover().getMenuButton(), nullptr);
}

TEST_F(OverlayTest, TheHighlightAndItsButtonGoWithTheCord) {
    const juce::Point<double> m = middle(cord);
    moveTo(m.x, m.y);
    ASSERT_NE(cordHover().getMenuButton(), nullptr);
    // The cord is freed while it is hovered, so the listener has to drop both its pointer and the
    // button. The fixture does not free the cord itself, so this does not clash with TearDown.
    object_free(cord);
    EXPECT_EQ(cordHover().getHoveredCord(), nullptr);
    EXPECT_EQ(cordHover().getMenuButton(), nullptr);
    moveTo(300, 250); // leaving the place of the gone cord touches nothing of it
    // No timer runs, because there is no highlight left to let linger.
    EXPECT_FALSE(cordHover().isTimerRunning());
}

TEST_F(OverlayTest, ACordsLongestSegmentMustReach33UnitsForTheButton) {
    const juce::Point<double> m = middle(cord);
    moveTo(m.x, m.y);
    PatchlineMenuButtonComponent *button = cordHover().getMenuButton();
    ASSERT_NE(button, nullptr);
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    pc->getPatchlineComponent(cord)->longestSegment(x1, y1, x2, y2);
    // The cord is vertical, so the difference in y is its whole length.
    const double length = y2 - y1;
    for (double wanted : {30.0, 40.0}) {
        // Box "b" is shifted by the difference between the wanted and the original length. Its top
        // end of the cord moves with it while box "a" stays, so the longest segment becomes
        // exactly 30 or 40.
        double r[4] = {20, 100 + wanted - length, 40, 20};
        object_attr_setdouble_array(b, S("patching_rect"), 4, r);
        double x = 0, y = 0, w = 0, h = 0;
        // The same button is asked again after the cord changed. A width of 0 means that there is
        // no room for it: 30 is below the limit of 33, and 40 is above it.
        button->getCanvasBounds(x, y, w, h);
        if (wanted < 33) {
            EXPECT_EQ(w, 0.0) << wanted;
        } else {
            // The middle is taken anew, because moving the box has moved it too.
            const juce::Point<double> at = middle(cord);
            EXPECT_EQ(juce::Rectangle<double>(x, y, w, h),
                      juce::Rectangle<double>(at.x - 6, at.y - 6, 14, 14))
                << wanted;
        }
    }
}

TEST_F(OverlayTest, TheMenuButtonSelectsItsCordAloneUnlessTheViewIsLocked) {
    // The watchpoint menu the button opens after selecting is dismissed at once.
    const t_patchlinewatch_tracker kept = patchlinewatchmenu_settracker(
        [](t_jpopupmenu *, juce::Point<int>) -> t_atom_long { return 0; });
    const juce::Point<double> m = middle(cord);
    moveTo(m.x, m.y);
    PatchlineMenuButtonComponent *button = cordHover().getMenuButton();
    ASSERT_NE(button, nullptr);
    // A selected box gives the later check something to lose: the button must clear it and not
    // just add the cord to the selection.
    pc->getBoxSelection().selectOnly(&comp(a));
    set_locked(view, true);
    // In the locked view the press must leave the cord unselected.
    button->mouseDown(event_at(*button, {6, 6}));
    EXPECT_EQ(pc->getPatchlineSelection().getNumSelected(), 0);
    set_locked(view, false);
    // The box is selected again so that the second press starts from a known selection, whatever
    // the change of lock did to the first one.
    pc->getBoxSelection().selectOnly(&comp(a));
    button->mouseDown(event_at(*button, {6, 6}));
    EXPECT_EQ(pc->getBoxSelection().getNumSelected(), 0);
    ASSERT_EQ(pc->getPatchlineSelection().getNumSelected(), 1);
    EXPECT_EQ(pc->getPatchlineSelection().getSelectedItem(0), pc->getPatchlineComponent(cord));
    // The tracker is global to the process, so the previous one is put back.
    patchlinewatchmenu_settracker(kept);
}

} // namespace
