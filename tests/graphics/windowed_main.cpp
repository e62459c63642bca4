// Entry point of the tests that open windows: the start-up sequence without the timers, and the
// toolkit's message loop on this thread. CTest runs the binary on Xvfb. A binary whose tests need
// the real patcher view starts as a program that shows windows (VEK_TEST_STARTUP_WINDOWED).
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/startup_internal.h"
#include "runtime/host/platform_toolkitqueue.h"
#include "tests/graphics/windowed_support.h"
#include "tools/clue.h"
#include "ui/web/webchild.h"

namespace {

// The toolkit treats the process as a program of its own when an application factory is set:
// only then does it initialise Xlib for threads and install its X error handlers, which keep
// a request the display refuses (a window-manager hint Xvfb has no atom for) from ending the
// process. The factory is never called.
juce::JUCEApplicationBase *no_application() {
    return nullptr;
}

#ifdef VEK_TEST_STARTUP_WINDOWED
constexpr StartupMode kStartupMode = StartupMode::Windowed;
#else
constexpr StartupMode kStartupMode = StartupMode::Headless;
#endif

class WindowedStartup : public ::testing::Environment {
  public:
    void SetUp() override { ASSERT_EQ(main_startup(kStartupMode), 0); }
    // Hovering boxes may have made the clue window: it goes with the clue object, before the
    // toolkit shuts down.
    void TearDown() override {
        jclue_get();
        jclue_free();
    }
};

} // namespace

bool xdotool(const std::string &args) {
    const std::string command = "xdotool " + args;
    return std::system(command.c_str()) == 0;
}

// As in the program, the events a request read ahead into Xlib's queue are handed to the toolkit
// after each pass (the first pass after the display opens also watches its requests): else a
// key, a pointer move or a focus change read by a round trip would wait there for the next
// event, which on a display without a window manager may never come.
bool run_loop_until(const std::function<bool()> &condition, int milliseconds) {
    const juce::uint32 end =
        juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(milliseconds);
    while (!condition()) {
        if (juce::Time::getMillisecondCounter() >= end) return condition();
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
        platform_toolkitqueue::dispatch();
    }
    return true;
}

// The toolkit puts a window back where it was once, when it first paints it; the window is moved
// again until the toolkit has heard of the new place.
bool xdotool_placewindow(juce::Component &window, juce::Rectangle<int> bounds, int milliseconds) {
    juce::ComponentPeer *peer = window.getPeer();
    if (!peer) return false;
    const std::string id =
        std::to_string(reinterpret_cast<juce::pointer_sized_uint>(peer->getNativeHandle()));
    const std::string viewable = "xwininfo -id " + id + " | grep -q IsViewable";
    if (!run_loop_until([&] { return std::system(viewable.c_str()) == 0; }, milliseconds))
        return false;
    const std::string place = "windowmove " + id + " " + std::to_string(bounds.getX()) + " " +
                              std::to_string(bounds.getY()) + " windowsize " + id + " " +
                              std::to_string(bounds.getWidth()) + " " +
                              std::to_string(bounds.getHeight());
    return run_loop_until(
        [&] {
            return peer->getBounds() == bounds ||
                   (xdotool(place) &&
                    run_loop_until([&] { return peer->getBounds() == bounds; }, 200));
        },
        milliseconds);
}

namespace {

// The window's place and size as the X server has them, from xwininfo; empty when it is not
// viewable.
juce::Rectangle<int> windowedmain_servergeometry(const std::string &id) {
    const std::string command = "xwininfo -id " + id + " 2>/dev/null";
    FILE *out = popen(command.c_str(), "r");
    if (!out) return {};
    int x = 0, y = 0, w = 0, h = 0;
    bool viewable = false;
    char line[256];
    while (std::fgets(line, sizeof line, out)) {
        std::sscanf(line, " Absolute upper-left X: %d", &x);
        std::sscanf(line, " Absolute upper-left Y: %d", &y);
        std::sscanf(line, " Width: %d", &w);
        std::sscanf(line, " Height: %d", &h);
        if (std::strstr(line, "IsViewable")) viewable = true;
    }
    pclose(out);
    return viewable ? juce::Rectangle<int>(x, y, w, h) : juce::Rectangle<int>();
}

} // namespace

bool xdotool_windowsettled(juce::Component &window) {
    juce::ComponentPeer *peer = window.getPeer();
    if (!peer) return false;
    window.repaint();
    peer->performAnyPendingRepaintsNow();
    const std::string id =
        std::to_string(reinterpret_cast<juce::pointer_sized_uint>(peer->getNativeHandle()));
    int agreed = 0;
    return run_loop_until(
        [&] {
            const bool same = windowedmain_servergeometry(id) == peer->getBounds();
            agreed = same ? agreed + 1 : 0;
            return agreed >= 2;
        },
        30000);
}

void after(int milliseconds, std::function<void()> action) {
    juce::Timer::callAfterDelay(milliseconds, std::move(action));
}

void peer_click(juce::Component &window, juce::Point<int> at) {
    juce::ComponentPeer *peer = window.getPeer();
    if (!peer) return;
    const auto send = [&](juce::ModifierKeys mods) {
        peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, at.toFloat(), mods,
                               juce::MouseInputSource::defaultPressure,
                               juce::MouseInputSource::defaultOrientation,
                               juce::Time::currentTimeMillis());
    };
    send(juce::ModifierKeys::leftButtonModifier);
    send({});
}

int main(int argc, char **argv) {
    // A web box's browser runs in this binary started again with the toolkit's child option.
    if (webchild_isoption(argc, argv)) webchild_main(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    juce::JUCEApplicationBase::createInstance = &no_application;
    juce::ScopedJuceInitialiser_GUI toolkit;
    ::testing::AddGlobalTestEnvironment(new WindowedStartup);
    const int failed = RUN_ALL_TESTS();
    platform_toolkitqueue::stop(); // before the toolkit closes its display
    return failed;
}
