// Entry point of the tests that open windows: the start-up sequence without the timers, and the
// toolkit's message loop on this thread. CTest runs the binary on Xvfb. A binary whose tests need
// the real patcher view starts as a program that shows windows (VEK_TEST_STARTUP_WINDOWED).
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>

#include "app/startup_internal.h"
#include "tests/graphics/windowed_support.h"
#include "tools/clue.h"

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

bool run_loop_until(const std::function<bool()> &condition, int milliseconds) {
    const juce::uint32 end =
        juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(milliseconds);
    while (!condition()) {
        if (juce::Time::getMillisecondCounter() >= end) return condition();
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    }
    return true;
}

void after(int milliseconds, std::function<void()> action) {
    juce::Timer::callAfterDelay(milliseconds, std::move(action));
}

int main(int argc, char **argv) {
    ::testing::InitGoogleTest(&argc, argv);
    juce::JUCEApplicationBase::createInstance = &no_application;
    juce::ScopedJuceInitialiser_GUI toolkit;
    ::testing::AddGlobalTestEnvironment(new WindowedStartup);
    return RUN_ALL_TESTS();
}
