// The events of the toolkit's display connection that a request waiting for the server's reply
// read into Xlib's queue, where the toolkit's loop, waiting on the socket, does not look.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <string>
#include <vector>

#include "runtime/host/platform_toolkitqueue.h"
#include "tests/graphics/windowed_support.h"

namespace {

class KeyWindow : public juce::Component {
  public:
    KeyWindow() {
        setWantsKeyboardFocus(true);
        setBounds(100, 100, 200, 100);
        addToDesktop(0);
        setVisible(true);
    }
    ~KeyWindow() override { removeFromDesktop(); }
    bool keyPressed(const juce::KeyPress &key) override {
        keys.push_back(key);
        return true;
    }
    std::vector<juce::KeyPress> keys;
};

// Ctrl+N typed while the program asks the server for the pointer (as the toolkit's own timers
// do) reaches Xlib's queue with the answer, leaving nothing on the socket to wake the loop. The
// queue handed over delivers it at once, as Ctrl+N: the Ctrl press came before it on the same
// connection, though Ctrl is up again by the time the key is handled.
// A focused window whose queue is empty, the display's requests watched.
void focus(KeyWindow &window) {
    juce::ComponentPeer *peer = window.getPeer();
    ASSERT_NE(peer, nullptr);
    const std::string id =
        std::to_string(reinterpret_cast<juce::pointer_sized_uint>(peer->getNativeHandle()));
    ASSERT_TRUE(run_loop_until(
        [&] {
            if (!window.hasKeyboardFocus(false) && xdotool("windowfocus --sync " + id))
                window.grabKeyboardFocus();
            return window.hasKeyboardFocus(false) && peer->isFocused();
        },
        10000));
    run_loop_until([] { return !platform_toolkitqueue::dispatch(); }, 1000);
    window.keys.clear();
}

TEST(ToolkitQueueWindowedTest, AKeyReadAheadByARoundTripArrivesWithItsModifiers) {
    KeyWindow window;
    ASSERT_NO_FATAL_FAILURE(focus(window));

    ASSERT_TRUE(xdotool("key ctrl+n"));
    juce::ModifierKeys::getCurrentModifiersRealtime(); // a round trip on the toolkit's connection
    EXPECT_TRUE(window.keys.empty());
    ASSERT_TRUE(platform_toolkitqueue::dispatch());
    ASSERT_EQ(window.keys.size(), 1u);
    EXPECT_EQ(window.keys[0].getKeyCode(), 'n');
    EXPECT_EQ(window.keys[0].getModifiers().getRawFlags(), juce::ModifierKeys::ctrlModifier);
    EXPECT_FALSE(juce::ModifierKeys::currentModifiers.isCtrlDown());
    EXPECT_FALSE(platform_toolkitqueue::dispatch());
}

// The same key read ahead reaches the window through the message loop alone: the request that
// read it posted the hand-over, so nothing has to look for it on a timer.
TEST(ToolkitQueueWindowedTest, AKeyReadAheadArrivesThroughTheLoopAlone) {
    KeyWindow window;
    ASSERT_NO_FATAL_FAILURE(focus(window));

    ASSERT_TRUE(xdotool("key ctrl+n"));
    juce::ModifierKeys::getCurrentModifiersRealtime();
    ASSERT_TRUE(run_loop_until([&] { return !window.keys.empty(); }, 10000));
    EXPECT_EQ(window.keys[0].getKeyCode(), 'n');
    EXPECT_EQ(window.keys[0].getModifiers().getRawFlags(), juce::ModifierKeys::ctrlModifier);
}

} // namespace
