// The frame pump on an X display: windows made while it is installed have no frame timer of the
// toolkit's and are painted by the pump while they change (a repaint, an exposure, a window made
// since the last sweep), after which it rests; the mouse events of the watched windows reach the
// pump's mouse listeners.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <string>

#include "graphics/framepump.h"
#include "tests/graphics/windowed_support.h"

namespace {

// Generous for a loaded machine: a paint and the pump's rest come well within it.
constexpr int kWaitMs = 15000;

struct Painted : juce::Component {
    int paints = 0;
    void paint(juce::Graphics &g) override {
        ++paints;
        g.fillAll(juce::Colours::white);
    }
};

struct Moves : juce::MouseListener {
    int moves = 0;
    void mouseMove(const juce::MouseEvent &) override { ++moves; }
};

void put_on_desktop(Painted &w, juce::Rectangle<int> bounds) {
    w.setBounds(bounds);
    w.setOpaque(true);
    w.addToDesktop(juce::ComponentPeer::windowIsTemporary);
    w.setVisible(true);
}

// The toolkit's global mouse listeners, read through an explicit instantiation (which may name
// the desktop's private member).
int framepumptest_globallisteners();
template <auto Member> struct FramepumpTestListeners {
    friend int framepumptest_globallisteners() {
        return (juce::Desktop::getInstance().*Member).size();
    }
};
template struct FramepumpTestListeners<&juce::Desktop::mouseListeners>;

bool displays_have_no_rate() {
    for (const auto &d : juce::Desktop::getInstance().getDisplays().displays)
        if (d.verticalFrequencyHz.value_or(0.0) >= 0.0) return false;
    return true;
}

class FramePumpTest : public ::testing::Test {
  protected:
    void SetUp() override {
        framepump_install();
        put_on_desktop(window, {100, 100, 200, 150});
        ASSERT_TRUE(run_loop_until([this] { return window.paints > 0; }, kWaitMs));
        ASSERT_TRUE(rests());
    }
    void TearDown() override {
        window.removeFromDesktop();
        framepump_uninstall();
    }
    static bool rests() {
        return run_loop_until([] { return !framepump_running(); }, kWaitMs);
    }

    Painted window;
};

} // namespace

TEST_F(FramePumpTest, InstalledTheDisplaysGiveNewWindowsNoFrameTimerAndRemovedTheyDoAgain) {
    EXPECT_TRUE(framepump_installed());
    EXPECT_TRUE(displays_have_no_rate());
    framepump_install(); // a second install changes nothing
    framepump_uninstall();
    EXPECT_FALSE(framepump_installed());
    EXPECT_FALSE(displays_have_no_rate());
    framepump_request(); // nothing without the pump
    EXPECT_FALSE(framepump_running());
    framepump_install();
}

TEST_F(FramePumpTest, ARepaintWakesThePumpWhichPaintsItAndRestsAfter) {
    const int before = window.paints;
    window.repaint();
    EXPECT_TRUE(framepump_running());
    EXPECT_TRUE(run_loop_until([&] { return window.paints > before; }, kWaitMs));
    EXPECT_TRUE(rests());
}

// The display unmaps and maps the window again, as a window manager may: the exposure of the
// whole window is painted again.
TEST_F(FramePumpTest, AnExposureWakesThePump) {
    const std::string id = std::to_string(
        reinterpret_cast<juce::pointer_sized_uint>(window.getPeer()->getNativeHandle()));
    const int before = window.paints;
    ASSERT_TRUE(xdotool("windowunmap --sync " + id));
    ASSERT_TRUE(xdotool("windowmap --sync " + id));
    EXPECT_TRUE(run_loop_until([&] { return window.paints > before; }, kWaitMs));
    EXPECT_TRUE(rests());
}

// As the idle pass does after work that may have opened windows.
TEST_F(FramePumpTest, AWindowMadeWhileThePumpRestsIsPaintedFromTheNextSweep) {
    Painted other;
    put_on_desktop(other, {400, 100, 100, 80});
    framepump_sweep();
    EXPECT_TRUE(framepump_running());
    EXPECT_TRUE(run_loop_until([&] { return other.paints > 0; }, kWaitMs));
    EXPECT_TRUE(rests());
    framepump_sweep(); // nothing new: the pump stays at rest
    EXPECT_FALSE(framepump_running());
    other.removeFromDesktop();
}

TEST_F(FramePumpTest, MouseListenersHearTheWatchedWindowsAddedBeforeOrAfterTheInstall) {
    for (bool addedFirst : {false, true}) {
        Moves listener;
        if (addedFirst) framepump_uninstall();
        framepump_addmouselistener(&listener);
        framepump_addmouselistener(&listener); // once only
        if (addedFirst) framepump_install();
        const juce::Point<int> centre = window.getScreenBounds().getCentre();
        for (int dx : {0, 10}) {
            const std::string to = std::to_string(centre.x + dx) + " " + std::to_string(centre.y);
            ASSERT_TRUE(xdotool("mousemove --sync " + to));
        }
        EXPECT_TRUE(run_loop_until([&] { return listener.moves > 0; }, kWaitMs)) << addedFirst;
        framepump_removemouselistener(&listener);
        ASSERT_TRUE(xdotool("mousemove --sync 5 5"));
        const int heard = listener.moves;
        EXPECT_TRUE(rests());
        EXPECT_EQ(listener.moves, heard) << "removed, it hears no more";
    }
}

// Each text editor registers a global mouse listener, which makes the toolkit poll the mouse ten
// times a second for as long as the editor lives; quieted, it leaves the listeners as they were,
// and its own removal as it goes is harmless.
TEST(FramePumpEditorTest, AQuietedEditorLeavesNoGlobalMouseListener) {
    const int before = framepumptest_globallisteners();
    {
        juce::TextEditor editor;
        EXPECT_EQ(framepumptest_globallisteners(), before + 1);
        framepump_quieteditor(editor);
        EXPECT_EQ(framepumptest_globallisteners(), before);
        editor.setText("still edits");
        EXPECT_EQ(editor.getText(), "still edits");
    }
    EXPECT_EQ(framepumptest_globallisteners(), before);
}
