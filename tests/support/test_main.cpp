// Test entry point: runs the start-up sequence once per process, without the timers.
#include <gtest/gtest.h>

#include "app/startup_internal.h"

namespace {

class RuntimeStartup : public ::testing::Environment {
  public:
    void SetUp() override { ASSERT_EQ(main_startup(StartupMode::Headless), 0); }
};

} // namespace

// LeakSanitizer's suppressions for libraries not ours: the JACK client library keeps its metadata
// database (Berkeley DB) open until the process ends; Mesa's off-screen renderer keeps state of
// its own for the life of the process.
// The sanitizer runtime finds the function by its exported name.
extern "C" __attribute__((visibility("default"))) const char *__lsan_default_suppressions();
extern "C" const char *__lsan_default_suppressions() {
    return "leak:libdb-5.3.so\n"
           "leak:libOSMesa.so\n";
}

int main(int argc, char **argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new RuntimeStartup);
    return RUN_ALL_TESTS();
}
