// application shell tests: the program's module, windows and command line, the support folder,
// the standalone collective's load without one, and the debugging hooks.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/application_internal.h"
#include "app/mainapp_internal.h"
#include "runtime/platform/dynlib_internal.h"
#include "tests/support/console_capture.h"
#include "vek_application.h"
#include "vek_atom.h"
#include "vek_symbol.h"

namespace {

// Looking up an exported function by name through the handle and getting the same address as the
// one linked here shows that the handle stands for the module holding that function. A handle to
// another library would fail the lookup or give a different address.
TEST(Mainapp, TheInstanceIsTheProgramsOwnModule) {
    void *instance = main_get_instance();
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(main_get_instance(), instance);
    EXPECT_EQ(dynlib_symbol(instance, "main_get_instance"),
              reinterpret_cast<void *>(&main_get_instance));
}

TEST(Mainapp, ThereIsNoFrameWindow) {
    EXPECT_EQ(main_get_frame(), nullptr);
    EXPECT_EQ(main_get_client(), nullptr);
}

TEST(Mainapp, ProcessActiveIsToldOnlyWhenTheForegroundStateChanges) {
    // The first call only fixes the starting state, so its result is ignored. With the foreground
    // known to be on, step 0 repeats it and must report no change, whatever ran before this test.
    app_processactive(true);
    const struct {
        bool foreground;
        bool told;
    } steps[] = {{true, false}, {false, true}, {false, false}, {true, true}, {true, false}};
    for (size_t i = 0; i < sizeof steps / sizeof steps[0]; ++i) {
        EXPECT_EQ(app_processactive(steps[i].foreground), steps[i].told) << i;
        EXPECT_EQ(app_isbackground(), !steps[i].foreground) << i;
    }
}

TEST(Mainapp, TheCommandLineIsMadeOnceAndNamesTheProgram) {
    const char *line = main_get_commandline();
    ASSERT_NE(line, nullptr);
    // Both sides are pointers, so this compares addresses: the second call must hand back the same
    // stored text, not an equal copy.
    EXPECT_EQ(main_get_commandline(), line);
    EXPECT_NE(std::string(line).find("vek_app_tests"), std::string::npos) << line;
}

TEST(Mainapp, TheProgramsNamesAreFoundOnce) {
    const char *file = main_get_appfilename();
    // The link /proc/self/exe exists only on Linux, which ties this test and the support folder
    // test to that platform.
    EXPECT_EQ(std::string(file), std::filesystem::read_symlink("/proc/self/exe").string());
    EXPECT_EQ(main_get_appfilename(), file);
    EXPECT_STREQ(main_get_appname(), "Vek");
    EXPECT_EQ(main_get_appname(), main_get_appname());
}

TEST(Mainapp, CommandLineWordsWithWhiteSpaceOrNothingAreQuoted) {
    struct Case {
        std::vector<std::string> words;
        const char *line;
    };
    // Words are joined by single spaces. Only the word that needs quotes gets them, so "/my
    // apps/vek" is quoted while the x after it stays bare, and a tab is kept as it is inside the
    // quotes.
    const Case cases[] = {
        {{}, ""},
        {{"vek"}, "vek"},
        {{"/opt/vek/vek", "a.vekpat", "b"}, "/opt/vek/vek a.vekpat b"},
        {{"/my apps/vek", "x"}, "\"/my apps/vek\" x"},
        {{"vek", "", "tab\there"}, "vek \"\" \"tab\there\""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(main_joincommandline(c.words), c.line);
}

TEST(Mainapp, TheSupportFolderIsBesideTheProgramFile) {
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe");
    EXPECT_EQ(std::string(main_getsupportfolder()), (program.parent_path() / "support").string());
    EXPECT_EQ(main_getsupportfolder(), main_getsupportfolder());
}

TEST(Mainapp, WithoutAStandaloneCollectiveItsLoadDoesNothing) {
    ConsoleCapture capture;
    // All arguments are null or zero, so the load has to return before it uses them, and it must
    // not post anything to the console either.
    EXPECT_EQ(single_loadcollective(nullptr, nullptr, 0, nullptr), nullptr);
    EXPECT_TRUE(capture.texts().empty());
}

TEST(Mainapp, TheDebuggingHooksDoNothing) {
    ConsoleCapture capture;
    debug_print("text");
    debug_printf("%s %d", "text", 1);
    debug_breakpoint();
    t_atom count;
    atom_setlong(&count, 3);
    // The two setters answer differently although neither does anything: this one returns -1, the
    // formatted one 0. Callers that test the result depend on that difference.
    EXPECT_EQ(vekdebug_set(gensym("jbox_instances"), 1, &count), -1);
    EXPECT_EQ(vekdebug_setformat(gensym("mainapp_probe"), "l", static_cast<t_atom_long>(3)), 0);
    EXPECT_TRUE(capture.texts().empty());
    EXPECT_EQ(capture.debugOutput(), "");
}

} // namespace
