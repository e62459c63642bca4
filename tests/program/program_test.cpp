// program tests: the "vek" program on a virtual display, each start with configuration and runtime
// folders of its own: files named on the command line, the hand-over to a running instance, and
// an orderly end with the preferences written.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "tests/app/app_test_support.h"
#include "tests/support/python3.h"

namespace {

namespace fs = std::filesystem;

constexpr const char *kQuitText = "vek quit;\r\n";

// Seconds a start may take to open its hand-over socket and show its first window: a sanitized
// start takes two seconds on a quiet machine and up to two minutes on one loaded six times over.
constexpr int kStartSeconds = 240;

constexpr const char *kPrefsFile = "config/Orrelow/Vek 6 Preferences Files/vekpreferences.vekpref";

// How one start is made: the folder it starts in (relative to the test's folder) and the
// variables set before the program name ("env -u DISPLAY" runs it without a display).
struct Start {
    std::string folder = ".";
    std::string env = "VEK_DEBUG_OUTPUT=1";
    int seconds = 300; // the program is ended after this long, if the test has not ended it
};

// The output of a command, or an empty text when it fails.
std::string output_of(const std::string &cmd) {
    std::string out;
    if (FILE *p = popen(cmd.c_str(), "r")) {
        std::array<char, 256> buf;
        while (size_t n = std::fread(buf.data(), 1, buf.size(), p))
            out.append(buf.data(), n);
        if (pclose(p) != 0) out.clear();
    }
    return out;
}

// What the display shows, for a failure's message: the window with the keyboard focus and every
// window shown, with their places; the whole screen is kept in the file shot.
std::string display_report(const std::string &shot) {
    std::system(("xwd -root -silent >'" + shot + "'").c_str());
    std::string report = "focus: " + output_of("xdotool getwindowfocus getwindowname 2>&1");
    std::istringstream ids(output_of("xdotool search --onlyvisible --name '' 2>/dev/null"));
    for (std::string id; std::getline(ids, id);)
        report += "window " + id + " " + output_of("xdotool getwindowname " + id) +
                  output_of("xdotool getwindowgeometry " + id);
    return report + "screen in " + shot + "\n";
}

class ProgramTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(dir_.full("config"));
        fs::create_directories(dir_.full("run"));
        fs::permissions(dir_.full("run"), fs::perms::owner_all, fs::perm_options::replace);
        dir_.write("quit.txt", kQuitText);
        // The pointer where an earlier test left it would hover over the new window's boxes.
        std::system("xdotool mousemove 1 1 >/dev/null 2>&1");
    }
    // A test that failed half-way leaves its program running; on the shared display it would
    // take the keys and clicks of the tests after it.
    void TearDown() override {
        for (const auto &entry : fs::directory_iterator("/proc")) {
            std::error_code error;
            const fs::path cwd = fs::read_symlink(entry.path() / "cwd", error);
            if (error || cwd.string().rfind(dir_.root(), 0) != 0) continue;
            const std::string pid = entry.path().filename().string();
            if (pid.find_first_not_of("0123456789") == std::string::npos)
                std::system(("kill -KILL " + pid + " 2>/dev/null").c_str());
        }
    }
    // The command that starts the program with its own folders; its standard output, standard
    // error and exit code go to files named after tag.
    std::string command(const std::string &args, const std::string &tag,
                        const Start &start = {}) const {
        return "cd '" + dir_.full(start.folder) + "' && XDG_CONFIG_HOME='" + dir_.full("config") +
               "' XDG_RUNTIME_DIR='" + dir_.full("run") + "' " + start.env + " timeout " +
               std::to_string(start.seconds) + " '" + VEK_PROGRAM "' " + args + " >'" +
               dir_.full(tag + ".out") + "' 2>'" + dir_.full(tag + ".err") + "'; echo $? >'" +
               dir_.full(tag + ".rc") + "'";
    }
    int run(const std::string &args, const std::string &tag, const Start &start = {}) const {
        std::system(command(args, tag, start).c_str());
        return std::stoi(dir_.read(tag + ".rc"));
    }
    std::string stdout_of(const std::string &tag) const { return dir_.read(tag + ".out"); }
    // Standard error without the toolkit's banner line of a debug build.
    std::string stderr_of(const std::string &tag) const {
        std::string err = dir_.read(tag + ".err");
        return err.rfind("JUCE v", 0) == 0 ? err.substr(err.find('\n') + 1) : err;
    }
    // What a start wrote, and its exit status once it ended.
    std::string output(const std::string &tag) const {
        std::string status =
            dir_.exists(tag + ".rc") ? "exit status: " + dir_.read(tag + ".rc") : "";
        return stdout_of(tag) + stderr_of(tag) + status;
    }
    bool waitfor(const std::string &name, int seconds) const {
        return waituntil([&] { return fs::exists(name); }, seconds);
    }
    // Waits for the exit status a start writes to tag.rc: the whole line, not only the file.
    bool waitfor_status(const std::string &tag, int seconds) const {
        return waituntil(
            [&] {
                std::string status = dir_.exists(tag + ".rc") ? dir_.read(tag + ".rc") : "";
                return !status.empty() && status.back() == '\n';
            },
            seconds);
    }
    // Sends the keys once to the window, focused first, and waits until what they do shows.
    template <class Shown>
    bool press(const std::string &window, const char *keys, int seconds, Shown shown) const {
        std::system(("xdotool windowfocus --sync " + window + " key " + keys).c_str());
        return waituntil(shown, seconds);
    }
    // The first visible window the search (xdotool's arguments) finds within the seconds. The
    // search runs again until it finds one: xdotool stops with an error when a window goes away
    // while it walks the window tree.
    std::string find_window(const std::string &search, int seconds) const {
        std::string ids;
        waituntil(
            [&] {
                ids = output_of("xdotool search --onlyvisible " + search + " 2>/dev/null");
                return !ids.empty();
            },
            seconds);
        return ids.substr(0, ids.find('\n'));
    }
    // Starts the program without a file in the background, its save dialog answered with the file
    // of the name in the test's folder; the window id of "Untitled1", or "" when none shows.
    std::string start_untitled(const std::string &tag, const std::string &saveas) const {
        dir_.write("chooser.txt", dir_.full(saveas) + "\n");
        Start start;
        start.env += " VEK_TEST_CHOOSER='" + dir_.full("chooser.txt") + "'";
        std::system(("(" + command("", tag, start) + ") &").c_str());
        return find_window("--name '^Untitled1$'", kStartSeconds);
    }
    // Checks the condition every 50 ms until it holds or the seconds have passed; a condition
    // that reads the screen may itself take a second on a loaded machine.
    template <class Condition> bool waituntil(Condition condition, int seconds) const {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        for (;;) {
            if (condition()) return true;
            if (std::chrono::steady_clock::now() >= end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

    TempFolder dir_;
};

TEST_F(ProgramTest, AFileNamedInQuotesOpensAndPsnWordsAndMissingFilesDoNot) {
    EXPECT_EQ(run("-psn_1_2 nosuchfile '\"" + dir_.full("quit.txt") + "\"'", "first"), 0);
    std::string out = output("first");
    EXPECT_NE(out.find("Vek: unable to open " + dir_.full("nosuchfile") + "\n"), std::string::npos)
        << out;
    EXPECT_EQ(out.find("unable to open -psn"), std::string::npos) << out;
    EXPECT_NE(out.find("startup call: eventcontext_end\n"), std::string::npos);
    std::string prefs = dir_.read(kPrefsFile);
    EXPECT_EQ(prefs.rfind("{\r\n", 0), 0u) << prefs;
    EXPECT_NE(prefs.find("\"preferences\""), std::string::npos);
}

TEST_F(ProgramTest, ASecondStartHandsItsFilesOverAndTheFirstEndsInOrder) {
    std::string first = "(" + command("", "first") + ") &";
    std::system(first.c_str());
    ASSERT_TRUE(waitfor(dir_.full("run/vek/handover"), kStartSeconds));
    EXPECT_EQ(run(dir_.full("quit.txt"), "second"), 0);
    ASSERT_TRUE(waitfor_status("first", 30));
    EXPECT_EQ(std::stoi(dir_.read("first.rc")), 0) << output("first");
    EXPECT_EQ(output("second").find("startup call"), std::string::npos) << output("second");
    EXPECT_TRUE(fs::exists(dir_.full(kPrefsFile)));
}

// SIGTERM and SIGHUP end the program in order: the preferences are written and the hand-over
// socket is removed.
class SignalTest : public ProgramTest, public ::testing::WithParamInterface<const char *> {};

TEST_P(SignalTest, EndsTheProgramAfterItsShutdownSteps) {
    std::string start = "cd '" + dir_.root() + "' && (XDG_CONFIG_HOME='" + dir_.full("config") +
                        "' XDG_RUNTIME_DIR='" + dir_.full("run") +
                        "' sh -c 'echo $$ >vek.pid; exec \"" VEK_PROGRAM "\"' >term.out 2>&1;"
                        " echo $? >term.rc) &";
    std::system(start.c_str());
    ASSERT_TRUE(waitfor(dir_.full("run/vek/handover"), kStartSeconds));
    std::string pid = dir_.read("vek.pid");
    ASSERT_FALSE(pid.empty());
    std::system(("kill -" + std::string(GetParam()) + " " + pid).c_str());
    bool ended = waitfor_status("term", 30);
    if (!ended) std::system(("kill -KILL " + pid).c_str());
    ASSERT_TRUE(ended);
    EXPECT_EQ(std::stoi(dir_.read("term.rc")), 0) << dir_.read("term.out");
    EXPECT_TRUE(fs::exists(dir_.full(kPrefsFile)));
    EXPECT_FALSE(fs::exists(dir_.full("run/vek/handover")));
}

INSTANTIATE_TEST_SUITE_P(TermAndHup, SignalTest, ::testing::Values("TERM", "HUP"));

TEST_F(ProgramTest, RelativeNamesOpenFromTheFolderTheCommandStartedIn) {
    fs::create_directories(dir_.full("sub/deeper"));
    dir_.write("sub/quit.txt", kQuitText);
    for (const char *args : {"quit.txt", "./quit.txt", "deeper/../quit.txt", "'\"quit.txt\"'"}) {
        SCOPED_TRACE(args);
        EXPECT_EQ(run(args, "relative", {"sub"}), 0) << output("relative");
        EXPECT_EQ(output("relative").find("unable to open"), std::string::npos);
    }
}

TEST_F(ProgramTest, ASecondStartHandsOverRelativeNamesFromItsOwnFolder) {
    fs::create_directories(dir_.full("first"));
    fs::create_directories(dir_.full("second"));
    dir_.write("second/quit.txt", kQuitText);
    std::string first = "(" + command("", "first", {"first"}) + ") &";
    std::system(first.c_str());
    ASSERT_TRUE(waitfor(dir_.full("run/vek/handover"), kStartSeconds));
    EXPECT_EQ(run("quit.txt", "second", {"second"}), 0) << output("second");
    ASSERT_TRUE(waitfor_status("first", 60));
    EXPECT_EQ(std::stoi(dir_.read("first.rc")), 0) << output("first");
    EXPECT_EQ(output("first").find("unable to open"), std::string::npos) << output("first");
}

// Each file that cannot be opened is named on standard error with the reason, without the
// debugger output switched on; the files after it still open.
TEST_F(ProgramTest, FilesThatCannotBeOpenedAreNamedOnStandardErrorWithTheReason) {
    fs::create_directories(dir_.full("afolder"));
    dir_.write("odd.xyz", std::string("\x01\x02\x03\xff", 4));
    EXPECT_EQ(run("nosuch.vekpat afolder odd.xyz quit.txt", "bad", {".", ""}), 0);
    std::string err = stderr_of("bad");
    for (const std::string &line :
         {"unable to open " + dir_.full("nosuch.vekpat") + ": no such file\n",
          "unable to open " + dir_.full("afolder") + ": it is a folder\n",
          "unable to open " + dir_.full("odd.xyz") +
              ": it is not a patcher nor any other kind of file vek opens\n"})
        EXPECT_NE(err.find(line), std::string::npos) << line << "\n" << err;
    EXPECT_EQ(err.find("startup call"), std::string::npos) << err;
}

// The text begins with the expected one; an empty expectation wants an empty text.
bool begins(const std::string &text, const std::string &expected) {
    return expected.empty() ? text.empty() : text.rfind(expected, 0) == 0;
}

// "--help" and "--version" answer on standard output and end; an option not ours is refused
// with the usage on standard error. None of them needs a display or starts anything.
TEST_F(ProgramTest, OptionsAreAnsweredBeforeAnythingStarts) {
    struct Case {
        const char *args;
        int status;
        std::string out;
        std::string err;
    };
    const std::string usage = "usage: vek [--help | --version] [/sms NAME] [--] [FILE...]\n";
    const Case cases[] = {
        {"--help", 0, usage, ""},
        {"quit.txt --version --bogus", 0, "Vek 6.0\n", ""},
        {"quit.txt --bogus --help", 2, "", "vek: unknown option --bogus\n" + usage},
        {"-x", 2, "", "vek: unknown option -x\n" + usage},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args);
        EXPECT_EQ(run(c.args, "option", {".", "VEK_DEBUG_OUTPUT=1 env -u DISPLAY"}), c.status);
        EXPECT_TRUE(begins(stdout_of("option"), c.out)) << stdout_of("option");
        EXPECT_TRUE(begins(stderr_of("option"), c.err)) << stderr_of("option");
        EXPECT_EQ(output("option").find("startup call"), std::string::npos);
        EXPECT_FALSE(fs::exists(dir_.full("run/vek")));
    }
}

TEST_F(ProgramTest, WithoutADisplayItSaysSoAndFails) {
    std::string cmd = "cd '" + dir_.root() + "' && env -u DISPLAY '" VEK_PROGRAM "' >'" +
                      dir_.full("nodisplay.out") + "' 2>&1; echo $? >'" +
                      dir_.full("nodisplay.rc") + "'";
    std::system(cmd.c_str());
    EXPECT_NE(std::stoi(dir_.read("nodisplay.rc")), 0);
    EXPECT_NE(output("nodisplay").find("Vek: no display"), std::string::npos);
}

// A screenshot of the whole display in the X window dump form (pixels of three or four bytes),
// read back pixel by pixel.
class Screen {
  public:
    explicit Screen(std::string dump) : dump_(std::move(dump)) {}
    bool valid() const {
        return dump_.size() >= 100 && field(1) == 7 && field(2) == 2 &&
               (field(11) == 24 || field(11) == 32) && field(12) >= bytes() * field(4) &&
               dump_.size() >= data() + field(12) * field(5);
    }
    // The red, green and blue of the pixel at x, y.
    std::array<int, 3> pixel(uint32_t x, uint32_t y) const {
        size_t at = data() + y * field(12) + x * bytes();
        uint32_t v = 0;
        for (uint32_t i = 0; i < bytes(); ++i) {
            uint32_t byte = static_cast<unsigned char>(dump_[at + i]);
            v |= field(7) == 0 ? byte << (8 * i) : byte << (8 * (bytes() - 1 - i));
        }
        return {channel(v, field(14)), channel(v, field(15)), channel(v, field(16))};
    }

  private:
    uint32_t field(int i) const {
        uint32_t v = 0;
        for (int b = 0; b < 4; ++b)
            v = v << 8 | static_cast<unsigned char>(dump_[i * 4 + b]);
        return v;
    }
    static int channel(uint32_t v, uint32_t mask) {
        return mask ? static_cast<int>((v & mask) >> __builtin_ctz(mask)) : 0;
    }
    size_t data() const { return field(0) + field(19) * 12; }
    uint32_t bytes() const { return field(11) / 8; }
    std::string dump_;
};

// A patcher named on the command line opens in a program window of its "rect", titled with the
// file's name, painted (not the black of an empty display).
TEST_F(ProgramTest, APatcherFileOpensInAWindowOfItsRectTitledWithItsName) {
    dir_.write("viewcheck.vekpat",
               "{\"patcher\": {\"rect\": [100.0, 120.0, 400.0, 300.0], \"boxes\": [], "
               "\"lines\": []}}");
    std::string first = "(" + command("viewcheck.vekpat", "first") + ") &";
    std::system(first.c_str());
    ASSERT_TRUE(waitfor(dir_.full("run/vek/handover"), kStartSeconds)) << output("first");
    std::string id = find_window("--name '^viewcheck'", kStartSeconds);
    ASSERT_FALSE(id.empty()) << output("first");
    std::string geometry = output_of("xdotool getwindowgeometry " + id);
    // The patcher's rect is its canvas: the window's menu bar (24 px) lies above it.
    EXPECT_NE(geometry.find("Position: 100,96"), std::string::npos) << geometry;
    EXPECT_NE(geometry.find("Geometry: 400x324"), std::string::npos) << geometry;
    // The window is painted some time after it is mapped: the screen is read until it shows.
    std::array<int, 3> inside{};
    bool painted = waituntil(
        [&] {
            Screen screen(output_of("xwd -root -silent"));
            if (!screen.valid()) return false;
            inside = screen.pixel(300, 270);
            return inside[0] + inside[1] + inside[2] > 3 * 64;
        },
        30);
    EXPECT_TRUE(painted) << inside[0] << " " << inside[1] << " " << inside[2];
    EXPECT_EQ(run(dir_.full("quit.txt"), "second"), 0);
    ASSERT_TRUE(waitfor_status("first", 60));
    EXPECT_EQ(std::stoi(dir_.read("first.rc")), 0) << output("first");
}

// A start whose only file does not open leaves no window with menus: the console comes forward
// with the error.
TEST_F(ProgramTest, AStartWhoseFilesDoNotOpenShowsTheConsole) {
    std::string first = "(" + command("missing.vekpat", "first") + ") &";
    std::system(first.c_str());
    ASSERT_TRUE(waitfor(dir_.full("run/vek/handover"), kStartSeconds)) << output("first");
    EXPECT_FALSE(find_window("--name '^Vek Runtime$'", kStartSeconds).empty()) << output("first");
    EXPECT_EQ(run(dir_.full("quit.txt"), "second"), 0);
    ASSERT_TRUE(waitfor_status("first", 60));
    EXPECT_EQ(std::stoi(dir_.read("first.rc")), 0) << output("first");
}

// The keys of the program's own interface definition: the start opens "Untitled1", unlocked;
// Ctrl+N there opens "Untitled2" and places no box in it (a plain "n" would), Ctrl+S saves
// "Untitled1" through the dialog (answered from the chooser file) and names the window after the
// file, and Ctrl+Q ends the program in order.
TEST_F(ProgramTest, NewSaveAndQuitFromTheKeyboard) {
    const std::string untitled = start_untitled("keys", "keyed.vekpat");
    ASSERT_FALSE(untitled.empty()) << output("keys");
    auto shows = [](const char *name) {
        return !output_of(std::string("xdotool search --onlyvisible --name '") + name + "'")
                    .empty();
    };
    ASSERT_TRUE(press(untitled, "ctrl+n", 45, [&] { return shows("^Untitled2$"); }))
        << display_report((fs::temp_directory_path() / "vek_program_new.xwd").string())
        << output("keys");
    ASSERT_TRUE(
        press(untitled, "ctrl+s", 45, [&] { return fs::exists(dir_.full("keyed.vekpat")); }))
        << display_report((fs::temp_directory_path() / "vek_program_save.xwd").string())
        << output("keys");
    EXPECT_TRUE(waituntil([&] { return shows("^keyed$"); }, 30));
    const std::string saved = dir_.read("keyed.vekpat");
    EXPECT_NE(saved.find("\"patcher\""), std::string::npos) << saved;
    EXPECT_NE(saved.find("\"boxes\" : [  ]"), std::string::npos) << saved;
    ASSERT_TRUE(press(untitled, "ctrl+q", 45, [&] { return waitfor_status("keys", 0); }))
        << display_report((fs::temp_directory_path() / "vek_program_quit.xwd").string())
        << output("keys");
    EXPECT_EQ(std::stoi(dir_.read("keys.rc")), 0) << output("keys");
}

// A new user's first box, end to end: the start opens "Untitled1"; with the mouse over its canvas,
// "n" opens an object box there, the typed "print placed" and Return make the object, and Ctrl+S
// saves the patcher through the save dialog (answered from the chooser file) into a file that
// holds the box with its text.
TEST_F(ProgramTest, ABoxPlacedWithNTypedAndSavedIsInTheSavedFile) {
    const std::string untitled = start_untitled("place", "placed.vekpat");
    ASSERT_FALSE(untitled.empty()) << output("place");
    // The window's top-left corner on the screen, then a point well inside its canvas.
    std::string geometry;
    ASSERT_TRUE(waituntil(
        [&] {
            geometry = output_of("xdotool getwindowgeometry " + untitled);
            return geometry.find("Position: ") != std::string::npos;
        },
        30));
    int x = 0, y = 0;
    ASSERT_EQ(
        std::sscanf(geometry.c_str() + geometry.find("Position: "), "Position: %d,%d", &x, &y), 2)
        << geometry;
    const std::string point = std::to_string(x + 150) + " " + std::to_string(y + 120);
    std::system(("xdotool windowfocus --sync " + untitled + " mousemove --sync " + point +
                 " key n type --delay 20 'print placed'")
                    .c_str());
    std::system(("xdotool windowfocus --sync " + untitled + " key Return").c_str());
    ASSERT_TRUE(
        press(untitled, "ctrl+s", 120, [&] { return fs::exists(dir_.full("placed.vekpat")); }))
        << display_report((fs::temp_directory_path() / "vek_program_placed.xwd").string())
        << output("place");
    // The file may still be being written when it first shows.
    std::string saved;
    EXPECT_TRUE(waituntil(
        [&] {
            saved = dir_.read("placed.vekpat");
            return saved.find("\"text\" : \"print placed\"") != std::string::npos;
        },
        60))
        << saved << output("place");
    EXPECT_NE(saved.find("\"vekclass\" : \"newobj\""), std::string::npos) << saved;
}

// The first y from top to bottom at which column x of the screen is dark (a box's inlet or
// outlet, not its pale border nor the canvas), or -1.
int first_dark(const Screen &screen, uint32_t x, uint32_t top, uint32_t bottom) {
    for (uint32_t y = top; y < bottom; ++y) {
        std::array<int, 3> p = screen.pixel(x, y);
        if (p[0] + p[1] + p[2] < 3 * 128) return static_cast<int>(y);
    }
    return -1;
}

// Editing with the mouse in the program: a fixture of two "+ 1" boxes opens, Ctrl+E unlocks it,
// the first box is dragged 40 px to the right and a cord drawn from its outlet to the second
// box's inlet; Ctrl+S saves it to its own file, which then differs from the fixture only there.
TEST_F(ProgramTest, DraggingABoxAndDrawingACordSaveOnlyThoseChanges) {
    fs::copy_file(VEK_FIXTURES_DIR "/program/two_adders.vekpat", dir_.full("two_adders.vekpat"));
    // Reading the screen is slow on a loaded machine: the program gets time for every step (it
    // ends with the test).
    Start slow;
    slow.seconds = 1200;
    std::string first = "(" + command("two_adders.vekpat", "edit", slow) + ") &";
    std::system(first.c_str());
    std::string id = find_window("--name '^two_adders'", kStartSeconds);
    ASSERT_FALSE(id.empty()) << output("edit");
    // The window's left edge is the file's x (100), the canvas starts below its menu bar: the
    // first box (40, 40, 60 x 18 on the canvas) shows its inlet at the canvas's y 40.
    constexpr int kLeft = 100 + 40 + 9; // a column through the first box's inlet and outlet
    // The canvas's top on screen, 40 px above the first box's inlet at column x, once two
    // screenshots in a row agree: a window still being laid out or painted (a bar appearing
    // above the canvas) shows it elsewhere, or not yet.
    auto canvas_top = [&](int x, int seconds) {
        int top = -1;
        int last = -2;
        waituntil(
            [&] {
                Screen screen(output_of("xwd -root -silent"));
                int found = screen.valid() ? first_dark(screen, x, 120, 400) - 40 : -1;
                bool steady = found >= 120 && found == last;
                last = found;
                if (steady) top = found;
                return steady;
            },
            seconds);
        return top;
    };
    int top = canvas_top(kLeft, 30);
    ASSERT_GE(top, 120) << output("edit");
    auto dark = [](int x, int y) {
        Screen screen(output_of("xwd -root -silent"));
        if (!screen.valid()) return false;
        std::array<int, 3> p = screen.pixel(x, y);
        return p[0] + p[1] + p[2] < 3 * 250;
    };
    auto xdotool = [&](const std::string &args) {
        std::system(("xdotool windowfocus --sync " + id + " " + args).c_str());
    };
    // Unlocked, the canvas shows its grid: a point at canvas (15, 15) is no longer white.
    ASSERT_TRUE(press(id, "ctrl+e", 30, [&] { return dark(100 + 15, top + 15); }))
        << output("edit");
    // The moved box shows its inlet 40 px further right before the cord is drawn from it.
    top = canvas_top(kLeft, 30);
    ASSERT_GE(top, 120) << output("edit");
    xdotool("mousemove --sync 170 " + std::to_string(top + 48) +
            " mousedown 1 mousemove --sync 190 " + std::to_string(top + 56) +
            " mousemove --sync 210 " + std::to_string(top + 48) + " mouseup 1");
    ASSERT_EQ(canvas_top(kLeft + 40, 30), top)
        << display_report((fs::temp_directory_path() / "vek_program_missed.xwd").string())
        << output("edit");
    // From the moved box's outlet (canvas 89, 56) to the second box's inlet (canvas 209, 161).
    xdotool("mousemove --sync " + std::to_string(kLeft + 40) + " " + std::to_string(top + 56) +
            " mousedown 1 mousemove --sync 250 " + std::to_string(top + 110) +
            " mousemove --sync 309 " + std::to_string(top + 161) + " mouseup 1");
    const std::string original = dir_.read("two_adders.vekpat");
    ASSERT_TRUE(press(id, "ctrl+s", 60, [&] { return dir_.read("two_adders.vekpat") != original; }))
        << display_report((fs::temp_directory_path() / "vek_program_unsaved.xwd").string())
        << output("edit");
    // The file may still be being written when it first differs. Quitting from the keyboard is
    // the keyboard test's; this program ends with the test.
    const std::string expected = "patcher.boxes[0].box.patching_rect[0]: 40.0 -> 80.0\n"
                                 "patcher.lines: [] -> [{\"patchline\":{\"source\":[\"obj-1\",0],"
                                 "\"destination\":[\"obj-2\",0],\"hidden\":0,\"disabled\":0}}]\n";
    std::string changes;
    EXPECT_TRUE(waituntil(
        [&] {
            changes = output_of(test_python3() +
                                " '" VEK_PATCHER_CHANGES "' '" VEK_FIXTURES_DIR
                                "/program/two_adders.vekpat' '" +
                                dir_.full("two_adders.vekpat") + "' 2>&1");
            return changes == expected;
        },
        60))
        << changes << output("edit");
}

} // namespace
