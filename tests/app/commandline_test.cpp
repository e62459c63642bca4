// command-line tests: which words are options, how file names are made absolute against the
// start folder, and the reasons given for files that cannot be opened.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/application_internal.h"
#include "tests/app/app_test_support.h"
#include "tests/support/console_capture.h"

namespace {

using Words = std::vector<std::string>;

// Follows the words of a command line through the application's functions for them: sorting
// options from files, making file names absolute, and opening the files. The first three tests
// compare returned values with tables of expected results. The last one works on real files in a
// temporary folder and reads the errors from a captured console.
TEST(CommandLineTest, OptionsAreReadInOrderUntilOneEndsTheProgram) {
    struct Case {
        // Each case gives the words, the action expected, the words left over for a run and the
        // word refused, if there is one.
        Words words;
        CommandAction action;
        Words kept;
        std::string refused;
    };
    // Reading stops at the first word that settles the matter, so "--bogus" after "--help" is not
    // refused, while "--bogus" before it is. The word after "/sms" is its value, so "-pipe" passes
    // there. The first "--" is dropped and ends the options; what follows is kept as it stands,
    // even another "--".
    const Case cases[] = {
        {{}, CommandAction::Run, {}, ""},
        {{"a.vekpat", "b.vekpat"}, CommandAction::Run, {"a.vekpat", "b.vekpat"}, ""},
        {{"a.vekpat", "--help", "--bogus"}, CommandAction::Help, {}, ""},
        {{"--version", "--help"}, CommandAction::Version, {}, ""},
        {{"--bogus", "--help"}, CommandAction::Refuse, {}, "--bogus"},
        {{"a.vekpat", "-x"}, CommandAction::Refuse, {}, "-x"},
        {{"-"}, CommandAction::Refuse, {}, "-"},
        {{"--help=yes"}, CommandAction::Refuse, {}, "--help=yes"},
        {{"-psn_0_1234", "a.vekpat"}, CommandAction::Run, {"-psn_0_1234", "a.vekpat"}, ""},
        {{"-psn_x"}, CommandAction::Refuse, {}, "-psn_x"},
        {{"/sms", "-pipe", "a.vekpat"}, CommandAction::Run, {"/sms", "-pipe", "a.vekpat"}, ""},
        {{"a.vekpat", "--", "--help", "-x", "--"},
         CommandAction::Run,
         {"a.vekpat", "--help", "-x", "--"},
         ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.words));
        CommandLine line = app_readcommandline(c.words);
        EXPECT_EQ(line.action, c.action);
        // The words left over are compared for a run alone; the empty lists in the other cases are
        // not checked.
        if (line.action == CommandAction::Run) {
            EXPECT_EQ(line.words, c.kept);
        }
        EXPECT_EQ(line.refused, c.refused);
    }
}

TEST(CommandLineTest, TheUsageNamesEveryOption) {
    std::string usage = app_usage();
    // Searching backwards from position 0 can match nowhere but at the start, so this asks whether
    // the usage begins with the line.
    EXPECT_EQ(usage.rfind("usage: vek [--help | --version] [/sms NAME] [--] [FILE...]\n", 0), 0u);
    // The line feed, the two spaces and the space after the name make sure that the option has a
    // line of its own and is not just mentioned in the first line.
    for (const char *option : {"\n  --help ", "\n  --version ", "\n  /sms NAME ", "\n  -- "})
        EXPECT_NE(usage.find(option), std::string::npos) << option;
    EXPECT_EQ(usage.back(), '\n');
}

TEST(CommandLineTest, RelativeFileNamesAreMadeAbsoluteAgainstTheStartFolder) {
    const std::string folder = "/home/someone/work";
    struct Case {
        Words words;
        Words absolute;
    };
    // Dots are resolved, and outer blanks and quotes are removed when a name is joined to the
    // folder, yet a quoted absolute name keeps its quotes. The word after "/sms" is left alone,
    // but "/sms 7400" already holds its value, so the next word is a file. A leading hyphen does
    // not make a word an option here.
    const Case cases[] = {
        {{"a.vekpat"}, {"/home/someone/work/a.vekpat"}},
        {{"./b.vekpat", "sub/c.vekpat"},
         {"/home/someone/work/b.vekpat", "/home/someone/work/sub/c.vekpat"}},
        {{"../d.vekpat", "sub/../e.vekpat"},
         {"/home/someone/d.vekpat", "/home/someone/work/e.vekpat"}},
        {{"\"quoted name.vekpat\"", " 'f.vekpat' "},
         {"/home/someone/work/quoted name.vekpat", "/home/someone/work/f.vekpat"}},
        {{"/abs/g.vekpat", "\"/abs/h.vekpat\""}, {"/abs/g.vekpat", "\"/abs/h.vekpat\""}},
        {{"-psn_0_1234", "", "  "}, {"-psn_0_1234", "", "  "}},
        {{"/sms", "pipe", "i.vekpat"}, {"/sms", "pipe", "/home/someone/work/i.vekpat"}},
        {{"/sms 7400", "j.vekpat"}, {"/sms 7400", "/home/someone/work/j.vekpat"}},
        {{"-k.vekpat"}, {"/home/someone/work/-k.vekpat"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.words));
        EXPECT_EQ(app_absolutecommandline(c.words, folder), c.absolute);
    }
    // Without a start folder the name stays relative.
    EXPECT_EQ(app_absolutecommandline({"a.vekpat"}, ""), Words{"a.vekpat"});
}

// Every file that cannot be opened gives one console error naming it and the reason; the words
// that name no file give none.
TEST(CommandLineTest, FilesThatCannotBeOpenedAreReportedWithTheReason) {
    TempFolder dir;
    std::filesystem::create_directory(dir.full("afolder"));
    // The length is given because these bytes are meant as data, not as text; they match no kind
    // of file that can be opened.
    dir.write("odd.xyz", std::string("\x01\x02\x03\xff", 4));
    // One case for each reason. The last path goes through odd.xyz, a plain file, as if it were a
    // folder.
    const std::pair<std::string, std::string> cases[] = {
        {dir.full("nosuch.vekpat"), "no such file"},
        {dir.full("afolder"), "it is a folder"},
        {dir.full("odd.xyz"), "it is not a patcher nor any other kind of file vek opens"},
        {dir.full("odd.xyz/inside.vekpat"), "not a directory"},
    };
    for (const auto &[name, why] : cases) {
        SCOPED_TRACE(name);
        ConsoleCapture capture;
        // Nothing is opened, so the result is 0.
        EXPECT_EQ(app_opencommandline({name}), 0);
        std::vector<PostedLine> lines = capture.lines();
        // An assertion, since the checks below read the first line.
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].kind, 1);
        EXPECT_EQ(lines[0].text, "unable to open " + name + ": " + why);
    }
    {
        // The name has 5001 characters. The message shows the first 64, the slash and 63 letters,
        // and then three dots. The block ends this capture before the next one starts.
        ConsoleCapture capture;
        EXPECT_EQ(app_opencommandline({"/" + std::string(5000, 'n')}), 0);
        EXPECT_TRUE(capture.posted("unable to open /" + std::string(63, 'n') +
                                   "...: the name is too long"));
    }
    ConsoleCapture capture;
    // These are the words that the absolute names test leaves unchanged, apart from the empty one.
    // They are not files, so neither the console nor the debug output may mention a failed open.
    EXPECT_EQ(app_opencommandline({"-psn_0_1234", "/sms", "pipe", "/sms 7400", " "}), 0);
    EXPECT_TRUE(capture.lines().empty());
    EXPECT_EQ(capture.debugOutput().find("unable to open"), std::string::npos);
}

} // namespace
