// Entry point of the patcher view tests: the toolkit initialised on this thread, then the
// start-up sequence of a program that shows windows, without the timers. CTest runs the binary
// on Xvfb.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "app/startup_internal.h"

namespace {

// With an application factory set the toolkit installs its X error handlers (a hint Xvfb has
// no atom for does not end the process). The factory is never called.
juce::JUCEApplicationBase *no_application() {
    return nullptr;
}

class WindowedStartup : public ::testing::Environment {
  public:
    void SetUp() override { ASSERT_EQ(main_startup(StartupMode::Windowed), 0); }
};

} // namespace

int main(int argc, char **argv) {
    ::testing::InitGoogleTest(&argc, argv);
    juce::JUCEApplicationBase::createInstance = &no_application;
    juce::ScopedJuceInitialiser_GUI toolkit;
    ::testing::AddGlobalTestEnvironment(new WindowedStartup);
    return RUN_ALL_TESTS();
}
