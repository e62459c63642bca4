// signal probe tests: the probe messages a cord under the mouse gets, the bubble of a signal cord
// with its value text and level meter read back as pixels, the pace of its refresh, and the
// probe's end when the mouse leaves, the cord goes or probing is off.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "patcherview/canvas/patcherlayers.h"
#include "patcherview/canvas/signalprobelistener.h"
#include "patcherview/patchercontentcomponent.h"
#include "patcherview/patchlinecomponent.h"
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

// What the box producing the cord's data was asked, and what it answers.
struct Source {
    std::vector<std::string> log;
    double value = 0.25;
    std::vector<float> atoms; // value and level; empty: only the value
};
// The probe methods are plain functions with no pointer to the fixture, so what they log and
// answer lives in one object shared by the whole process. SetUp assigns a fresh Source; without
// that a test would see the log of the one before.
Source &source() {
    static Source s;
    return s;
}

void *probe_start(t_object *, t_object *) {
    source().log.push_back("start");
    return nullptr;
}
void *probe_end(t_object *, t_object *) {
    source().log.push_back("end");
    return nullptr;
}
void *probe_value(t_object *, void *, void *, t_ptr_int *status, double *value, void *arg) {
    source().log.push_back("value");
    *status = 0;
    *value = source().value;
    if (auto *answer = static_cast<SignalProbeAnswer *>(arg)) {
        // The count is written even for an empty list, so a count of 0 leaves the listener with
        // the plain value alone. The atoms array of the caller must have room for what a test puts
        // in, two at most here.
        answer->count = static_cast<t_atom_long>(source().atoms.size());
        for (size_t i = 0; i < source().atoms.size(); ++i)
            atom_setfloat(answer->atoms + i, source().atoms[i]);
    }
    return nullptr;
}

class SignalProbeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        source() = Source();
        patcher = new_patcher();
        t_class *c = class_findbyname(S("box"), S("pvtest_box"));
        for (const char *type : {"signal", "midi"}) {
            std::string t(type);
            // The message name starts with the outlet's type, as in signal_startprobe or
            // midi_startprobe. Both types lead to the same three functions, so the log shows the
            // kind of message but not the type it was sent for.
            class_addmethod(c, as_method(probe_start), (t + "_startprobe").c_str(), ATOM_CCALL, 0);
            class_addmethod(c, as_method(probe_end), (t + "_endprobe").c_str(), ATOM_CCALL, 0);
            class_addmethod(c, as_method(probe_value), (t + "_probevalue").c_str(), ATOM_CCALL, 0);
        }
        a = new_box(patcher, "a", 20, 20, 40, 20);
        b = new_box(patcher, "b", 20, 100, 40, 20);
        cord = new_cord(patcher, a, b);
        // Typed once connected: a signal outlet would refuse the test box's plain inlet.
        setOutletType(a, "signal");
        view = new_view(patcher);
        pc = &patchercomponent(view);
        pc->setSize(400, 300);
        set_locked(view, false);
        keptProbe = preferences_getlong("probeenable");
        preferences_setlong("probeenable", 1);
    }
    // Freeing the patcher can leave a bubble on the desktop that is still fading out, so those are
    // deleted by hand. The walk runs backwards because a deleted component leaves the desktop and
    // shifts the ones after it; deleting the null of a failed cast does nothing.
    void TearDown() override {
        object_free(patcher);
        auto &desktop = juce::Desktop::getInstance();
        for (int i = desktop.getNumComponents(); --i >= 0;)
            delete dynamic_cast<MyBubbleMessageComponent *>(desktop.getComponent(i));
        preferences_setlong("probeenable", keptProbe);
    }

    void setOutletType(t_object *box, const char *type) {
        t_object *x = jbox_get_object(box);
        outlet_nth(x ? x : box, 0)->o_type = type ? S(type) : nullptr;
    }
    SignalProbePatcherComponentListener &probe() {
        return *SignalProbePatcherComponentListener::of(*pc);
    }
    juce::Point<int> world(double x, double y) {
        return pc->getZoomContext().canvasToComponent(x, y, pc->getWorld());
    }
    void moveTo(double x, double y) { pc->mouseMove(event_at(pc->getWorld(), world(x, y))); }
    // Aims at the middle of the cord's longest segment, clear of both boxes: one ends at y 40 and
    // the other starts at y 100.
    void overCord() {
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        pc->getPatchlineComponent(cord)->longestSegment(x1, y1, x2, y2);
        moveTo((x1 + x2) / 2, (y1 + y2) / 2);
    }
    void away() { moveTo(300, 250); }
    std::vector<std::string> log() const { return source().log; }

    SteppedClock clock;
    t_object *patcher = nullptr;
    t_object *a = nullptr;
    t_object *b = nullptr;
    t_object *cord = nullptr;
    t_object *view = nullptr;
    PatcherComponent *pc = nullptr;
    t_atom_long keptProbe = 0;
};

using Log = std::vector<std::string>;

TEST_F(SignalProbeTest, IsTheThirdListenerOfEveryPatcherComponent) {
    ASSERT_GE(pc->getListeners().size(), 4u);
    EXPECT_EQ(pc->getListeners()[2], &probe());
}

TEST_F(SignalProbeTest, WithProbingOffHoveringShowsAndAsksNothing) {
    preferences_setlong("probeenable", 0);
    overCord();
    away();
    EXPECT_EQ(log(), Log{});
    EXPECT_EQ(probe().getBubble(), nullptr);
    EXPECT_FALSE(probe().isTimerRunning());
}

TEST_F(SignalProbeTest, ASignalCordShowsItsValueAndEndsTheProbeWhenLeft) {
    source().value = 0.123456;
    overCord();
    EXPECT_EQ(log(), (Log{"start", "value"}));
    SignalBubbleMessageComponent *bubble = probe().getBubble();
    ASSERT_NE(bubble, nullptr);
    EXPECT_EQ(probe().getProbedCord(), pc->getPatchlineComponent(cord));
    // The value 0.123456 is rounded to four decimals. It comes from the plain value, because the
    // source gives no atoms here.
    EXPECT_EQ(bubble->getText(), "0.1235");
    EXPECT_TRUE(bubble->isOnDesktop());
    EXPECT_EQ(bubble->fadeInTime, 250);
    EXPECT_EQ(bubble->fadeOutTime, 250);
    EXPECT_EQ(bubble->cornerSize, 8.0);
    EXPECT_EQ(bubble->horizontalMargin, 12.0);
    EXPECT_EQ(bubble->verticalMargin, 8.0);
    EXPECT_EQ(bubble->extraHeight, 10.0);
    EXPECT_EQ(bubble->minimumWidth, 53.0);
    EXPECT_TRUE(probe().isTimerRunning());
    EXPECT_EQ(probe().getTimerInterval(), 100);
    away();
    EXPECT_EQ(log(), (Log{"start", "value", "end"}));
    EXPECT_EQ(probe().getBubble(), nullptr);
    EXPECT_EQ(probe().getProbedCord(), nullptr);
    EXPECT_FALSE(probe().isTimerRunning());
}

TEST_F(SignalProbeTest, ALockedViewProbesToo) {
    set_locked(view, true);
    overCord();
    ASSERT_NE(probe().getBubble(), nullptr);
    away();
    EXPECT_EQ(log(), (Log{"start", "value", "end"}));
}

TEST_F(SignalProbeTest, AControlCordIsProbedWithoutABubble) {
    // Retyping the outlet after the view is made is enough to turn this into a control cord. Its
    // source still gets start, value and end, so the listener has to remember a probe that has no
    // bubble.
    setOutletType(a, "midi");
    overCord();
    EXPECT_EQ(probe().getBubble(), nullptr);
    EXPECT_TRUE(probe().isProbingWithoutBubble());
    EXPECT_EQ(log(), (Log{"start", "value"}));
    away();
    EXPECT_EQ(log(), (Log{"start", "value", "end"}));
    EXPECT_FALSE(probe().isProbingWithoutBubble());
}

TEST_F(SignalProbeTest, TheTextChangesEveryThirdTickWhileTheMeterFollowsEachTick) {
    source().atoms = {0.5f, 0.5f};
    overCord();
    SignalBubbleMessageComponent *bubble = probe().getBubble();
    ASSERT_NE(bubble, nullptr);
    EXPECT_EQ(bubble->getText(), "0.5000");
    EXPECT_EQ(bubble->level, 0.5);
    // The shared count may stand anywhere when the probe starts: tick until the text changes.
    source().atoms = {0.75f, 0.25f};
    int ticks = 0;
    // The bound of three keeps a text that does not change from looping for ever; the assertion
    // after the loop fails instead. The level is checked on each pass, since it must not wait for
    // the text's turn.
    while (bubble->getText() == "0.5000" && ticks < 3) {
        probe().timerCallback();
        ++ticks;
        EXPECT_EQ(bubble->level, 0.25);
    }
    ASSERT_EQ(bubble->getText(), "0.7500");
    struct Tick {
        float value, level;
        const char *text;
    };
    // The text has just changed, so two ticks keep it, the third shows 0.3 and the fourth holds
    // that. The levels are exact in binary and need no tolerance, and 1.5 shows that the stored
    // level is not clipped at full scale.
    const Tick ticksAfter[] = {{0.1f, 0.125f, "0.7500"},
                               {0.2f, 1.5f, "0.7500"},
                               {0.3f, 0.0f, "0.3000"},
                               {0.4f, 0.5f, "0.3000"}};
    for (const Tick &t : ticksAfter) {
        source().atoms = {t.value, t.level};
        probe().timerCallback();
        EXPECT_EQ(bubble->getText(), t.text);
        EXPECT_EQ(bubble->level, t.level);
    }
}

// A number in the first atom is printed with four decimals, even the integer 3. A symbol in front
// joins the atoms instead, giving "hz 0.5". The level is the second atom, and 0 when there is
// none.
TEST_F(SignalProbeTest, ValueTextAndLevelComeFromTheAtoms) {
    t_atom av[3];
    struct Case {
        std::vector<t_atom> atoms;
        const char *text;
        double level;
    };
    atom_setlong(av, 3);
    atom_setfloat(av + 1, 0.5f);
    atom_setsym(av + 2, S("hz"));
    const Case cases[] = {
        {{av[0]}, "3.0000", 0.0},        {{av[0], av[1]}, "3.0000", 0.5},
        {{av[1], av[0]}, "0.5000", 0.0}, // a level that is not a float counts as none
        {{av[2], av[1]}, "hz 0.5", 0.5}, {{}, "", 0.0},
    };
    for (const Case &c : cases) {
        const auto n = static_cast<t_atom_long>(c.atoms.size());
        EXPECT_EQ(SignalProbePatcherComponentListener::valueText(c.atoms.data(), n), c.text);
        EXPECT_EQ(SignalProbePatcherComponentListener::valueLevel(c.atoms.data(), n), c.level);
    }
}

// In this table a halving costs two segments: 1.0 lights 12, 0.5 lights 10 and 0.25 lights 8, so
// the scale follows the logarithm of the level. Levels above 1.0 stay at 12, because the red
// segment is not part of this count.
TEST_F(SignalProbeTest, SegmentsLitForALevel) {
    const std::pair<double, int> cases[] = {{0.5, 10}, {0.0, 0},   {1.2, 12}, {1.0, 12},
                                            {0.25, 8}, {0.001, 0}, {0.1, 5},  {-1.0, 0}};
    for (auto [level, lit] : cases)
        EXPECT_EQ(SignalBubbleMessageComponent::litSegments(level), lit) << level;
}

// The bubble painted into an image, and the colour at the middle of meter segment i.
struct Painted {
    juce::Image image;
    juce::Rectangle<int> area;
    int textHeight;

    // segmentBounds counts from the corner of the content area, so the area's position is added to
    // reach image pixels. Reading the centre keeps clear of softened edges.
    juce::Colour segment(int i) const {
        const juce::Rectangle<int> r =
            SignalBubbleMessageComponent::segmentBounds(i, area.getWidth(), textHeight) +
            area.getPosition();
        return image.getPixelAt(r.getCentreX(), r.getCentreY());
    }
};

// The bubble must already have a size. The image starts out transparent, so a segment that is not
// lit reads back as the default juce::Colour().
Painted paint_bubble(SignalBubbleMessageComponent &bubble) {
    juce::Image image(juce::Image::ARGB, bubble.getWidth(), bubble.getHeight(), true);
    juce::Graphics g(image);
    // The meter as the bubble draws it over its body (the body's fade-in is not waited for).
    bubble.paintOverBubble(g);
    return {image, bubble.getContentArea(), static_cast<int>(bubble.getTextLayout().getHeight())};
}

TEST_F(SignalProbeTest, TheMeterIsPaintedInGreenYellowOrangeAndRedAboveFullScale) {
    // The level 1.2 lights the twelve ordinary segments, six green, three yellow and three orange,
    // and also the red one at index 12.
    source().atoms = {1.0f, 1.2f};
    overCord();
    SignalBubbleMessageComponent *bubble = probe().getBubble();
    ASSERT_NE(bubble, nullptr);
    ASSERT_GT(bubble->getWidth(), 0);
    Painted full = paint_bubble(*bubble);
    for (int i = 0; i < 12; ++i) {
        const juce::Colour expected = i < 6   ? SignalBubbleMessageComponent::kGreen
                                      : i < 9 ? SignalBubbleMessageComponent::kYellow
                                              : SignalBubbleMessageComponent::kOrange;
        EXPECT_EQ(full.segment(i), expected) << i;
    }
    EXPECT_EQ(full.segment(12), SignalBubbleMessageComponent::kRed);

    // Setting the level on the bubble itself needs no tick. 0.5 lights ten segments, indices 0 to
    // 9, so index 9 is the last with a colour.
    bubble->level = 0.5;
    Painted half = paint_bubble(*bubble);
    EXPECT_EQ(half.segment(9), SignalBubbleMessageComponent::kOrange);
    for (int i : {10, 11, 12})
        EXPECT_EQ(half.segment(i), juce::Colour()) << i;
}

TEST_F(SignalProbeTest, TheProbeEndsWhenItsCordGoes) {
    overCord();
    ASSERT_NE(probe().getBubble(), nullptr);
    // The mouse has not moved, so it is the cord's removal that ends the probe. The log is checked
    // at its two ends alone, leaving open how many values were asked for in between.
    object_free(cord);
    EXPECT_EQ(probe().getBubble(), nullptr);
    EXPECT_EQ(probe().getProbedCord(), nullptr);
    EXPECT_FALSE(probe().isTimerRunning());
    EXPECT_EQ(log().front(), "start");
    EXPECT_EQ(log().back(), "end");
}

TEST_F(SignalProbeTest, ClosingTheViewWhileProbingTakesTheBubbleDown) {
    overCord();
    ASSERT_NE(probe().getBubble(), nullptr);
    // A SafePointer turns null once its component is deleted, so it can still be looked at after
    // the patcher is gone.
    juce::Component::SafePointer<juce::Component> shown(probe().getBubble());
    object_free(patcher);
    // TearDown frees whatever patcher points to, so a new one takes the place of the one just
    // freed.
    patcher = new_patcher();
    // Dismissed: gone, or fading out on its way to going.
    if (auto *fading = dynamic_cast<MyBubbleMessageComponent *>(shown.getComponent())) {
        EXPECT_EQ(fading->getTargetOpacity(), 0.0);
    }
}

} // namespace
