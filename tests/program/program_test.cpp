// program tests: the "vek" program on a virtual display, each start with configuration and runtime
// folders of its own: files named on the command line, the hand-over to a running instance, and
// an orderly end with the preferences written.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "tests/app/app_test_support.h"

namespace {

namespace fs = std::filesystem;

constexpr const char *kQuitText = "vek quit;\r\n";

class ProgramTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(dir_.file("config"));
        fs::create_directories(dir_.file("run"));
        fs::permissions(dir_.file("run"), fs::perms::owner_all, fs::perm_options::replace);
        dir_.write("quit.txt", kQuitText);
    }
    // The command that starts the program with its own folders; its output and exit code go to
    // files named after tag.
    std::string command(const std::string &args, const std::string &tag) const {
        return "cd '" + dir_.path() + "' && XDG_CONFIG_HOME='" + dir_.file("config") +
               "' XDG_RUNTIME_DIR='" + dir_.file("run") +
               "' VEK_DEBUG_OUTPUT=1 timeout 60 '" VEK_PROGRAM "' " + args + " >'" +
               dir_.file(tag + ".out") + "' 2>&1; echo $? >'" + dir_.file(tag + ".rc") + "'";
    }
    int run(const std::string &args, const std::string &tag) const {
        std::system(command(args, tag).c_str());
        return std::stoi(dir_.read(tag + ".rc"));
    }
    std::string output(const std::string &tag) const { return dir_.read(tag + ".out"); }
    bool waitfor(const std::string &name, int seconds) const {
        for (int i = 0; i < seconds * 20; ++i) {
            if (fs::exists(name)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    TempFolder dir_;
};

TEST_F(ProgramTest, AFileNamedInQuotesOpensAndPsnWordsAndMissingFilesDoNot) {
    EXPECT_EQ(run("-psn_1_2 nosuchfile '\"" + dir_.file("quit.txt") + "\"'", "first"), 0);
    std::string out = output("first");
    EXPECT_NE(out.find("Vek: unable to open nosuchfile\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("unable to open -psn"), std::string::npos) << out;
    EXPECT_NE(out.find("startup call: eventcontext_end\n"), std::string::npos);
    std::string prefs = dir_.read("config/Orrelow/Vek 6 Preferences Files/vekpreferences.vekpref");
    EXPECT_EQ(prefs.rfind("{\r\n", 0), 0u) << prefs;
    EXPECT_NE(prefs.find("\"preferences\""), std::string::npos);
}

TEST_F(ProgramTest, ASecondStartHandsItsFilesOverAndTheFirstEndsInOrder) {
    std::string first = "(" + command("", "first") + ") &";
    std::system(first.c_str());
    ASSERT_TRUE(waitfor(dir_.file("run/vek/handover"), 30));
    EXPECT_EQ(run(dir_.file("quit.txt"), "second"), 0);
    ASSERT_TRUE(waitfor(dir_.file("first.rc"), 30));
    EXPECT_EQ(std::stoi(dir_.read("first.rc")), 0) << output("first");
    EXPECT_EQ(output("second").find("startup call"), std::string::npos) << output("second");
    EXPECT_TRUE(
        fs::exists(dir_.file("config/Orrelow/Vek 6 Preferences Files/vekpreferences.vekpref")));
}

TEST_F(ProgramTest, SigtermEndsTheProgramAfterItsShutdownSteps) {
    std::string start = "cd '" + dir_.path() + "' && (XDG_CONFIG_HOME='" + dir_.file("config") +
                        "' XDG_RUNTIME_DIR='" + dir_.file("run") +
                        "' sh -c 'echo $$ >vek.pid; exec \"" VEK_PROGRAM "\"' >term.out 2>&1;"
                        " echo $? >term.rc) &";
    std::system(start.c_str());
    ASSERT_TRUE(waitfor(dir_.file("run/vek/handover"), 30));
    std::string pid = dir_.read("vek.pid");
    ASSERT_FALSE(pid.empty());
    std::system(("kill -TERM " + pid).c_str());
    ASSERT_TRUE(waitfor(dir_.file("term.rc"), 30));
    EXPECT_EQ(std::stoi(dir_.read("term.rc")), 0) << output("term");
    EXPECT_TRUE(
        fs::exists(dir_.file("config/Orrelow/Vek 6 Preferences Files/vekpreferences.vekpref")));
}

TEST_F(ProgramTest, WithoutADisplayItSaysSoAndFails) {
    std::string cmd = "cd '" + dir_.path() + "' && env -u DISPLAY '" VEK_PROGRAM "' >'" +
                      dir_.file("nodisplay.out") + "' 2>&1; echo $? >'" +
                      dir_.file("nodisplay.rc") + "'";
    std::system(cmd.c_str());
    EXPECT_NE(std::stoi(dir_.read("nodisplay.rc")), 0);
    EXPECT_NE(output("nodisplay").find("Vek: no display"), std::string::npos);
}

} // namespace
