// inspector button tests: the button at a hovered box's left edge keeps 15 screen pixels at any
// zoom, follows its box, and opens the circle menu only when released inside it.
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>
#include <vector>

#include "patcherview/canvas/inspectorbutton.h"
#include "patcherview/canvas/patcherlayers.h"
#include "patcherview/canvas/pointerhooks.h"
#include "tests/patcherview/canvas_test_support.h"
#include "vek.h"

using namespace canvastest;

namespace {

// The count lives in a function-local static because the hook that raises it is a lambda without
// captures and cannot reach a fixture member. It outlives each test, so it has to be set back to
// zero before it is read.
int &menus_opened() {
    static int count = 0;
    return count;
}

// The pointer hooks are reached by reference and outlive a test, so the fixture copies the whole
// set first and puts it back at the end.
class InspectorButtonTest : public ::testing::Test {
  protected:
    void SetUp() override {
        kept = patchercomponent_pointerhooks();
        patchercomponent_pointerhooks().showcirclemenu = [](PatcherComponent &, BoxComponent &) {
            ++menus_opened();
        };
        menus_opened() = 0;
        patcher = new_patcher();
        // The box spans x 40 to 100 and y 40 to 60, so its middle height is 50; the canvas places
        // expected below are worked out from these numbers.
        box = new_box(patcher, "b", 40, 40, 60, 20);
        view = new_view(patcher);
        set_locked(view, false);
        pc().setBounds(0, 0, 300, 200);
        pc().resized();
    }
    void TearDown() override {
        object_free(patcher);
        patchercomponent_pointerhooks() = kept;
    }
    PatcherComponent &pc() { return patchercomponent(view); }
    BoxComponent &boxComponent() { return *pc().getBoxComponent(box); }
    // Asking again replaces the button, so a reference from an earlier call must not be used after
    // the next one.
    InspectorButtonComponent &shown() {
        pc().showInspectorButton(boxComponent());
        return *dynamic_cast<InspectorButtonComponent *>(pc().getInspectorButton());
    }
    // juce::String writes 26.5 as "26.5" and 15.0 as "15", which the expected texts rely on;
    // std::to_string would pad both to six decimals.
    std::string canvasBounds(InspectorButtonComponent &b) {
        double x = 0, y = 0, w = 0, h = 0;
        b.getCanvasBounds(x, y, w, h);
        return (juce::String(x) + " " + juce::String(y) + " " + juce::String(w) + " " +
                juce::String(h))
            .toStdString();
    }

    PatcherPointerHooks kept{};
    t_object *patcher = nullptr;
    t_object *box = nullptr;
    t_object *view = nullptr;
};

TEST_F(InspectorButtonTest, ItIsFifteenPixelsAtAnyZoomJustLeftOfTheBoxAndCentredOnIt) {
    struct Row {
        double zoom;
        const char *canvas;
    };
    // At zoom 2 the 15 pixels cover 15 / 2 = 7.5 canvas units, so y is 50 - 3.75 = 46.25; at zoom
    // 1 it is 50 - 7.5 = 42.5. The right edge stays at 41.5 in both rows (26.5 + 15 and 34 + 7.5).
    const Row rows[] = {{1, "26.5 42.5 15 15"}, {2, "34 46.25 7.5 7.5"}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.zoom);
        t_atom z;
        atom_setfloat(&z, row.zoom);
        object_attr_setvalueof(view, gensym("zoomfactor"), 1, &z);
        InspectorButtonComponent &b = shown();
        EXPECT_EQ(canvasBounds(b), row.canvas);
        EXPECT_EQ(b.getWidth(), 15);
        EXPECT_EQ(b.getHeight(), 15);
        EXPECT_EQ(b.getParentComponent(), &pc().getLayer(PatcherComponent::Layer::overlay));
    }
}

TEST_F(InspectorButtonTest, ItFollowsItsBoxAndASecondReplacesTheFirst) {
    InspectorButtonComponent &first = shown();
    // A SafePointer turns null when its component is deleted, so this proves the first button is
    // destroyed and not merely hidden or detached.
    juce::Component::SafePointer<juce::Component> gone(&first);
    InspectorButtonComponent &b = shown();
    EXPECT_EQ(gone.getComponent(), nullptr);
    // The button is not shown again after this change, so it has to move by itself. The new middle
    // height is 60 + 40 / 2 = 80, giving y 80 - 7.5 = 72.5.
    object_attr_setdouble_array(box, gensym("patching_rect"), 4,
                                std::vector<double>{100, 60, 60, 40}.data());
    EXPECT_EQ(canvasBounds(b), "86.5 72.5 15 15");
    // getPosition is relative to the parent, so the canvas place is converted into the overlay
    // layer, which holds the button.
    const juce::Point<int> expected = pc().getZoomContext().canvasToComponent(
        86.5, 72.5, pc().getLayer(PatcherComponent::Layer::overlay));
    EXPECT_EQ(b.getPosition(), expected);
    patchercomponent_pointerhooks().removeoverlays(pc());
    EXPECT_EQ(pc().getInspectorButton(), nullptr);
}

TEST_F(InspectorButtonTest, ItGoesWithItsBox) {
    shown();
    object_method(patcher, gensym("deleteobj"), box);
    EXPECT_EQ(pc().getBoxComponent(box), nullptr);
    EXPECT_EQ(pc().getInspectorButton(), nullptr);
}

TEST_F(InspectorButtonTest, OnlyAReleaseInsideOpensTheCircleMenu) {
    struct Row {
        const char *gesture;
        std::vector<juce::Point<int>> drags;
        juce::Point<int> release;
        bool pressedBeforeRelease;
        int opened;
    };
    // With the button 15 pixels wide, (30, 7) lies outside and (5, 5) inside. Leaving the button
    // clears the pressed state and coming back sets it again, so the third gesture still opens the
    // menu once.
    const Row rows[] = {
        {"click", {}, {7, 7}, true, 1},
        {"drag out and release outside", {{30, 7}}, {30, 7}, false, 0},
        {"drag out and back in", {{30, 7}, {5, 5}}, {5, 5}, true, 1},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.gesture);
        menus_opened() = 0;
        InspectorButtonComponent &b = shown();
        b.mouseDown(event_at(b, {7, 7}));
        EXPECT_TRUE(b.isPressed());
        for (juce::Point<int> p : row.drags)
            b.mouseDrag(drag_event(b, p, {7, 7}, {}));
        EXPECT_EQ(b.isPressed(), row.pressedBeforeRelease);
        b.mouseUp(drag_event(b, row.release, {7, 7}, {}));
        EXPECT_FALSE(b.isPressed());
        EXPECT_EQ(menus_opened(), row.opened);
    }
}

TEST_F(InspectorButtonTest, WithoutACircleMenuAClickDoesNothingHarmful) {
    // Puts back the hooks as they were before SetUp, so the click no longer reaches the counting
    // lambda; the button must still be the same one afterwards.
    patchercomponent_pointerhooks() = kept;
    InspectorButtonComponent &b = shown();
    b.mouseDown(event_at(b, {7, 7}));
    b.mouseUp(event_at(b, {7, 7}));
    EXPECT_EQ(pc().getInspectorButton(), &b);
}

} // namespace
