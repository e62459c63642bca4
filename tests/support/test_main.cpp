// Test entry point: runs the start-up sequence once per process, without the timers.
#include <gtest/gtest.h>

#include "app/startup_internal.h"

namespace {

class RuntimeStartup : public ::testing::Environment {
  public:
    void SetUp() override { ASSERT_EQ(main_startup(StartupMode::Headless), 0); }
};

} // namespace

int main(int argc, char **argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new RuntimeStartup);
    return RUN_ALL_TESTS();
}
