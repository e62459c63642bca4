// preset box tests on a virtual display: a real, locked patcher view paints the box's circles in
// the colours of empty, stored, current and pressed slots, and a click recalls a slot while a
// shift-click stores it and a shift-alt-click clears it.
#include <gtest/gtest.h>

#include <string>

#include "patcher/jboxes_internal.h"
#include "tests/graphics/windowed_support.h"
#include "tests/patcherview/canvas_test_support.h"
#include "ui/preset/preset_internal.h"
#include "vek_newobject.h"

using namespace canvastest;

namespace {

constexpr int kLeft = 20, kTop = 20;
constexpr double kMargin = 3, kCell = 12, kBubble = 9;
constexpr int kColumns = 8;

bool is_empty_grey(juce::Colour c) {
    return std::abs(c.getRed() - 212) < 6 && c.getRed() == c.getGreen() &&
           c.getRed() == c.getBlue();
}

// The middle of the stored gradient, from .8 to .41 grey.
bool is_stored_grey(juce::Colour c) {
    return c.getRed() > 120 && c.getRed() < 190 && c.getRed() == c.getGreen() &&
           c.getRed() == c.getBlue();
}

// The active gradient's blue.
bool is_active_blue(juce::Colour c) {
    return c.getBlue() > c.getRed() + 30 && c.getBlue() > 180;
}

// The clicked gradient's green.
bool is_clicked_green(juce::Colour c) {
    return c.getGreen() > c.getRed() + 25 && c.getGreen() > c.getBlue() + 25;
}

class PresetWindowedTest : public ::testing::Test {
  protected:
    void SetUp() override {
        patcher = new_patcher();
        view = show_view(patcher);
        pc = &patchercomponent(view);
        set_locked(view, true);
        box =
            newobject_sprintf(patcher, "@vekclass preset @patching_rect %d %d 100 40", kLeft, kTop);
        ASSERT_NE(box, nullptr);
        x = reinterpret_cast<t_preset *>(box);
    }
    void TearDown() override { object_free(patcher); }

    juce::Image snapshot() {
        jpatcher_flushboxredraws(reinterpret_cast<t_jpatcher *>(patcher));
        return view_snapshot(view);
    }
    // The middle of slot k's circle, in the box.
    static juce::Point<float> slot_middle(int k) {
        return {static_cast<float>(kMargin + ((k - 1) % kColumns) * kCell + kBubble / 2),
                static_cast<float>(kMargin + ((k - 1) / kColumns) * kCell + kBubble / 2)};
    }
    // The colour at the middle of slot k's circle on screen.
    juce::Colour slot_colour(const juce::Image &image, int k) {
        const juce::Point<float> m = slot_middle(k);
        return image.getPixelAt(kLeft + static_cast<int>(m.x), kTop + static_cast<int>(m.y));
    }
    // A press or release on slot k, given to the box's component as the canvas gives it.
    void press(int k, juce::ModifierKeys mods, bool down) {
        BoxComponent *bc = pc->getBoxComponent(box);
        ASSERT_NE(bc, nullptr);
        const juce::ModifierKeys m =
            down ? mods.withFlags(juce::ModifierKeys::leftButtonModifier) : mods;
        const juce::MouseEvent e = event_at(*bc, slot_middle(k).roundToInt(), m);
        if (down)
            bc->mouseDown(e);
        else
            bc->mouseUp(e);
    }
    void click(int k, juce::ModifierKeys mods = {}) {
        press(k, mods, true);
        press(k, mods, false);
    }
    static void send(t_object *o, const char *selector, t_atom_long k) {
        t_atom a;
        atom_setlong(&a, k);
        object_method_typed(o, gensym(selector), 1, &a, nullptr);
    }

    t_object *patcher = nullptr;
    t_object *view = nullptr;
    t_object *box = nullptr;
    t_preset *x = nullptr;
    PatcherComponent *pc = nullptr;
};

TEST_F(PresetWindowedTest, CirclesShowEmptyStoredAndCurrentSlots) {
    send(box, "store", 2);
    send(box, "store", 5);
    send(box, "int", 2);
    const juce::Image image = snapshot();
    struct Case {
        int slot;
        bool (*looks)(juce::Colour);
        const char *what;
    } cases[] = {{1, is_empty_grey, "empty"},
                 {3, is_empty_grey, "empty"},
                 {2, is_active_blue, "current"},
                 {5, is_stored_grey, "stored"},
                 {24, is_empty_grey, "last"}};
    for (const Case &c : cases) {
        const juce::Colour seen = slot_colour(image, c.slot);
        EXPECT_TRUE(c.looks(seen))
            << "slot " << c.slot << " " << c.what << ": " << seen.toDisplayString(true);
    }
}

TEST_F(PresetWindowedTest, ShiftClickStoresClickRecallsShiftAltClickClears) {
    click(4, juce::ModifierKeys::shiftModifier);
    EXPECT_EQ(preset_slotstate(x, 4), PRESET_SLOT_CURRENT);
    EXPECT_TRUE(is_active_blue(slot_colour(snapshot(), 4)));
    click(6, juce::ModifierKeys::shiftModifier);
    EXPECT_EQ(x->current, 6);
    EXPECT_TRUE(is_stored_grey(slot_colour(snapshot(), 4)));
    press(4, {}, true);
    EXPECT_EQ(x->current, 4) << "a click recalls";
    EXPECT_TRUE(is_clicked_green(slot_colour(snapshot(), 4))) << "pressed";
    press(4, {}, false);
    EXPECT_TRUE(is_active_blue(slot_colour(snapshot(), 4)));
    click(1);
    EXPECT_EQ(x->current, 4) << "an empty slot recalls nothing";
    click(6, juce::ModifierKeys::shiftModifier | juce::ModifierKeys::altModifier);
    EXPECT_EQ(preset_slotstate(x, 6), PRESET_SLOT_EMPTY);
    EXPECT_TRUE(is_empty_grey(slot_colour(snapshot(), 6)));
}

} // namespace
