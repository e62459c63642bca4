// The nested message loops that wait for the next message: a modal component's loop answers the
// value its modal state ends with and, while it waits for the user, sleeps instead of looking for
// messages every millisecond; one dispatch waits for the message it runs.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <fstream>
#include <string>

#include "graphics/framepump.h"
#include "graphics/messageloop.h"
#include "tests/graphics/windowed_support.h"

namespace {

// A wait of this length through the toolkit's own modal loop takes a few hundred sleeps.
constexpr int kWaitMs = 300;
constexpr long kMostSleeps = 60;

// The calling thread's voluntary context switches so far: each sleep in a wait is one.
long sleeps_so_far() {
    std::ifstream status("/proc/thread-self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
            return std::stol(line.substr(line.find(':') + 1));
    return -1;
}

struct Box : juce::Component {
    Box() {
        setBounds(200, 200, 120, 80);
        addToDesktop(juce::ComponentPeer::windowIsTemporary);
        setVisible(true);
    }
    ~Box() override { removeFromDesktop(); }
};

// The frame pump installed, as in the program: the boxes get no frame timer that would wake the
// loop a hundred times a second.
class MessageLoopTest : public ::testing::Test {
  protected:
    void SetUp() override { framepump_install(); }
    void TearDown() override { framepump_uninstall(); }
};

} // namespace

TEST_F(MessageLoopTest, AModalLoopAnswersTheValueItsModalStateEndsWith) {
    Box box;
    after(0, [&box] { box.exitModalState(7); });
    EXPECT_EQ(messageloop_runmodal(box), 7);
    EXPECT_FALSE(box.isCurrentlyModal(false));
}

TEST_F(MessageLoopTest, AModalLoopSleepsUntilATimerEndsIt) {
    Box box;
    after(kWaitMs, [&box] { box.exitModalState(3); });
    const long before = sleeps_so_far();
    ASSERT_GE(before, 0);
    EXPECT_EQ(messageloop_runmodal(box), 3);
    EXPECT_LT(sleeps_so_far() - before, kMostSleeps);
}

TEST_F(MessageLoopTest, OneDispatchWaitsForTheMessageItRuns) {
    bool ran = false;
    after(kWaitMs, [&ran] { ran = true; });
    const long before = sleeps_so_far();
    while (!ran)
        ASSERT_TRUE(messageloop_dispatchnext());
    EXPECT_LT(sleeps_so_far() - before, kMostSleeps);
}
