// preferences tests: the file's form and place, undefined keys kept, setters' ranges, defaults
// for a file without "preferences", files that did not read, folders that cannot be made or
// written, and the text preference files.
#include <gtest/gtest.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/app_init.h"
#include "storage/prefs/appfile.h"
#include "storage/prefs/preferences.h"
#include "app/vekapp_internal.h"
#include "runtime/time/sched_internal.h"
#include "runtime/time/systimer_internal.h"
#include "tests/app/app_test_support.h"
#include "tests/support/console_capture.h"
#include "tests/support/env_scope.h"
#include "tests/support/unique_name.h"
#include "vek_atom.h"
#include "vek_attr.h"
#include "vek_dictionary.h"
#include "vek_object.h"
#include "vek_preferences.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// Every test runs against a preferences folder of its own.
class PreferencesTest : public ::testing::Test {
  protected:
    // Points the preferences code at a base folder that belongs to this test. folder_ repeats the
    // path the code under test builds below it: the maker's folder, then the preferences name with
    // " Files" behind it. Nothing is created here, so a test that writes into folder_ directly has
    // to make it first, as writeprefs does.
    void SetUp() override {
        preferences_setbasefolder(base_.root().c_str());
        folder_ = base_.root() + "/Orrelow/Vek 6 Preferences Files";
    }
    // The base folder is a setting of the whole process and outlasts the fixture, so it is set
    // back here; otherwise later tests would go on using this test's folder.
    void TearDown() override { startup_headlessfolders(); }
    // The result of the read is dropped: a file that cannot be read shows up as a text that does
    // not match in the caller's comparison.
    std::string prefs() const {
        std::string text;
        appfile_read(folder_ + "/vekpreferences.vekpref", &text);
        return text;
    }
    // preferences_path with 1 as its second argument makes the folder, and a null name stands for
    // the default preferences name. It has to run before the write, because the fixture only
    // computes the path.
    void writeprefs(const std::string &text) const {
        preferences_path(nullptr, 1, nullptr);
        appfile_write(folder_ + "/vekpreferences.vekpref", text);
    }

    std::string file() const { return folder_ + "/vekpreferences.vekpref"; }
    // Empty when the file still holds the text, else what went wrong.
    std::string unchanged(const std::string &text) const {
        std::string kept;
        // A file that can no longer be read counts as changed, just as one with another text does.
        return appfile_read(file(), &kept) == 0 && kept == text ? "" : "the file changed\n";
    }

    TempFolder base_;
    std::string folder_;
};

// The id Linux systems give by convention to the user and group nobody. The tests give it rights
// to a folder only by chown or by permission bits for others.
constexpr uid_t kNobody = 65534;

// Ends the process with 0 when the check and the look afterwards find nothing wrong; what they
// found goes to the error output. The check runs with an ordinary user's rights (permission bits
// do not stop root); the saved user stays root, so the look afterwards and the removal of the
// folder have the rights again.
[[noreturn]] void exit_unprivileged(const std::string &cleanup,
                                    const std::function<std::string()> &check,
                                    const std::function<std::string()> &afterwards) {
    // When the tests already run as an ordinary user the permission bits apply to them anyway, and
    // the switching of ids below is skipped both ways.
    bool root = geteuid() == 0;
    // The groups go first and the user last, because a process that has given up root as its user
    // may no longer change its groups. The third argument keeps 0 as the saved id, which is what
    // makes the way back possible. Going on with root's rights would make the check meaningless,
    // so a failure ends the process with a code of its own.
    if (root && (setgroups(0, nullptr) != 0 || setresgid(kNobody, kNobody, 0) != 0 ||
                 setresuid(kNobody, kNobody, 0) != 0))
        std::_Exit(2);
    std::string found = check();
    // The user comes back first, through the saved id 0, and the group follows with root's rights
    // again.
    if (root && (setresuid(0, 0, 0) != 0 || setresgid(0, 0, 0) != 0)) std::_Exit(3);
    found += afterwards();
    // The folder is removed by hand because _Exit runs no destructors, so the fixture's TempFolder
    // gets no chance to clean up. The error code form keeps a failed removal from throwing out of
    // a function that must not return.
    std::error_code ignored;
    std::filesystem::remove_all(cleanup, ignored);
    std::fputs(found.c_str(), stderr);
    std::_Exit(found.empty() ? 0 : 1);
}

// Each text gets one line end, so a single comparison checks the wording, the number and the order
// of the messages.
std::string lines_of(const ConsoleCapture &capture) {
    std::string all;
    for (const std::string &text : capture.texts())
        all += text + "\n";
    return all;
}

using PreferencesRightsDeathTest = PreferencesTest;

TEST_F(PreferencesTest, AnUndefinedKeySurvivesStartupAndShutdown) {
    // Preferences are kept for the whole process, so the key is made unique: a value left by
    // another test could otherwise pass for the one read from this file.
    std::string key = unique_name("undefinedkey");
    writeprefs("{\"preferences\": {\"" + key + "\": 3}}");
    preferences_startup();
    EXPECT_EQ(preferences_getlong(key.c_str()), 3);
    preferences_save();
    std::string text = prefs();
    // rfind with position 0 can only match at the start, so this asks whether the text begins with
    // the brace and a CR LF.
    EXPECT_EQ(text.rfind("{\r\n", 0), 0u) << text;
    EXPECT_NE(text.find("\"preferences\""), std::string::npos);
    EXPECT_NE(text.find("\"" + key + "\" : 3"), std::string::npos) << text;
    EXPECT_EQ(text.find("setsleep"), std::string::npos);
    // Compares the first LF with the first CR LF pair. For a text starting "{\r\n" the LF is at 2
    // and the pair at 1, so 2 - 1 equals 1; a bare LF on an earlier line would break the equality.
    EXPECT_EQ(text.find("\n", 0) - 1, text.find("\r\n", 0)); // CR LF lines
}

TEST_F(PreferencesTest, SettersKeepTheirRanges) {
    // These values belong to the running process, not to the fixture, so they are noted here and
    // put back at the end of the test.
    t_atom_long throttle = sched_getpollthrottle();
    double interval = systimer_getrequestedinterval();
    t_atom_long events = vek_eventinterval();
    t_atom one;
    atom_setfloat(&one, 0.5);
    preferences_setatoms("setinterval", 1, &one);
    // An interval below the range is raised to its lower end: 0.5 becomes 1. The event interval of
    // 0 below is likewise raised to 1.
    EXPECT_DOUBLE_EQ(systimer_getrequestedinterval(), 1.0);
    preferences_setlong("seteventinterval", 0);
    EXPECT_EQ(vek_object()->eventinterval, 1);
    preferences_setlong("setpollthrottle", -1);
    // A negative throttle is not raised to a limit but refused, so the earlier value stays.
    EXPECT_EQ(sched_getpollthrottle(), throttle);
    t_atom grid[2];
    atom_setfloat(grid, 0.5);
    atom_setfloat(grid + 1, 20);
    t_atom_long ac = 0;
    t_atom *before = nullptr;
    preferences_getatoms("gridsizedefault", &ac, &before);
    preferences_setatoms("gridsizedefault", 2, grid);
    t_atom *after = nullptr;
    t_atom_long bc = 0;
    preferences_getatoms("gridsizedefault", &bc, &after);
    ASSERT_EQ(bc, 2);
    // The two grid values are judged one by one: 0.5 is refused and the earlier width stays, while
    // the 20 beside it is taken.
    EXPECT_EQ(atom_getfloat(after), atom_getfloat(before));
    EXPECT_EQ(atom_getfloat(after + 1), 20);
    // preferences_getatoms hands out arrays that the caller owns, so both are freed here.
    sysmem_freeptr(before);
    sysmem_freeptr(after);
    systimer_setrequestedinterval(interval);
    vek_object()->eventinterval = events;
}

TEST_F(PreferencesTest, AFileWithoutPreferencesAppliesTheDefaults) {
    // A value other than the default is set first, so that finding Arial afterwards proves the
    // defaults were applied and not merely left alone. The "Times" in the file stands under
    // another key and must not be picked up.
    preferences_setsym("default_fontname", gensym("Courier"));
    writeprefs("{\"other\": {\"default_fontname\": \"Times\"}}");
    preferences_startup();
    EXPECT_EQ(preferences_getsym("default_fontname"), gensym("Arial"));
    EXPECT_EQ(preferences_getlong("export_dpi"), 96);
}

TEST_F(PreferencesTest, AnUnparsableFileIsKeptAsideBeforeTheDefaults) {
    // The text stops in the middle of a value, so it cannot be parsed. The copy kept aside must
    // hold exactly these bytes, so that a user can still recover settings from it.
    writeprefs("{\"preferences\": {\"a\": ");
    ConsoleCapture capture;
    preferences_startup();
    std::string kept;
    EXPECT_EQ(appfile_read(folder_ + "/vekpreferences.vekpref.bad", &kept), 0);
    EXPECT_EQ(kept, "{\"preferences\": {\"a\": ");
    EXPECT_EQ(preferences_getsym("system_fontname"), gensym("Arial"));
}

TEST_F(PreferencesTest, FilesThatDidNotReadAreMovedAsideUnderNumberedNames) {
    struct Case {
        const char *text;
        const char *aside;
    };
    // The order of the cases matters: they share one folder, and each expected suffix counts on
    // the files the earlier cases left there. The first gets ".bad", the second ".bad-1", and the
    // sixth ends at ".bad-5".
    const Case cases[] = {
        {"{\"preferences\": {\"a\": ", ".bad"},           // not JSON
        {"{\"other\": {\"export_dpi\": 300}}", ".bad-1"}, // no "preferences"
        {"{\"preferences\": 5}", ".bad-2"},               // "preferences" not a dictionary
        {"{\"preferences\": [{\"export_dpi\": 300}]}", ".bad-3"},
        {"[{\"preferences\": {}}]", ".bad-4"},
        {"", ".bad-5"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // 150 is neither the default of 96 nor the 300 in some of the files, so the last check of
        // the loop can tell which of the three was applied.
        preferences_setlong("export_dpi", 150);
        writeprefs(c.text);
        ConsoleCapture capture;
        preferences_startup();
        std::string kept;
        EXPECT_EQ(appfile_read(file() + c.aside, &kept), 0);
        EXPECT_EQ(kept, c.text);
        // The file was moved and not copied, so its old name is free until the next save.
        EXPECT_FALSE(appfile_exists(file()));
        EXPECT_TRUE(capture.posted("the preferences file " + file() +
                                   " did not read; it was moved to " + file() + c.aside))
            << lines_of(capture);
        EXPECT_EQ(preferences_getlong("export_dpi"), 96);
    }
    std::string first;
    appfile_read(file() + ".bad", &first); // older copies are never replaced
    EXPECT_EQ(first, cases[0].text);
}

TEST_F(PreferencesTest, AFolderThatCannotBeMadeIsReportedOnceAndNothingIsWritten) {
    base_.write("config", "a file");
    struct Case {
        const char *what;
        std::string config;
    };
    const Case cases[] = {
        {"configuration folder is a file", base_.full("config")},
        {"configuration folder in a missing folder", base_.full("missing/config")},
    };
    // Without a base folder of its own the code takes the place from XDG_CONFIG_HOME, which each
    // case sets for the length of its turn.
    preferences_setbasefolder(nullptr);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EnvScope env("XDG_CONFIG_HOME", c.config);
        std::string folder = c.config + "/Orrelow/Vek 6 Preferences Files";
        ConsoleCapture capture;
        preferences_startup();
        // Two saves after the start-up show that the failure is remembered: the second must be as
        // silent as the first.
        preferences_save();
        preferences_save();
        t_dictionary *d = dictionary_new();
        EXPECT_NE(preferences_writedictionary(d, "other.json"), VEK_ERR_NONE);
        object_free(d);
        // The whole list is compared, so the start-up, the two saves and the dictionary write
        // together may post just this one line. The second case expects the line again, as its
        // start-up meets a different folder.
        EXPECT_EQ(capture.texts(),
                  std::vector<std::string>{"cannot make the preferences folder " + folder +
                                           "; preferences will not be saved"});
        EXPECT_FALSE(appfile_exists(folder));
    }
    EXPECT_EQ(base_.read("config"), "a file");
}

TEST_F(PreferencesRightsDeathTest, AFolderThatCannotBeWrittenIsReportedOnceAndItsFileKept) {
    std::string key = unique_name("readonlykey");
    struct Case {
        std::string text;
        std::string moved; // the line of a file that did not read, or empty
    };
    const Case cases[] = {
        {"{\"preferences\": {\"" + key + "\": 5}}", ""},
        {"{\"preferences\": 5}", "the preferences file " + file() +
                                     " did not read and cannot be moved aside (Permission "
                                     "denied); it is left as it is\n"},
    };
    // In this style the child runs the test program anew, up to the same EXPECT_EXIT, instead of
    // going on from a fork. It therefore has a fixture and a temporary folder of its own, which
    // exit_unprivileged removes.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        writeprefs(c.text);
        // The ordinary user must be able to walk down through the parents; without these bits the
        // failure would come from reaching the folder and not from writing in it.
        for (const std::string &name : {base_.root(), base_.root() + "/Orrelow"})
            ASSERT_EQ(chmod(name.c_str(), 0755), 0);
        // 0555 lets everyone list and enter the folder but not create, rename or replace a file in
        // it.
        ASSERT_EQ(chmod(folder_.c_str(), 0555), 0);
        auto check = [&] {
            ConsoleCapture capture;
            preferences_startup();
            preferences_save();
            preferences_save();
            std::string found;
            // The folder's line comes before the file's, and the two saves add nothing. c.moved is
            // empty for the readable file, so that case expects one line and the other expects
            // two.
            std::string expected = "cannot write in the preferences folder " + folder_ +
                                   "; preferences will not be saved\n" + c.moved;
            if (lines_of(capture) != expected) found += "console:\n" + lines_of(capture);
            // A folder closed to writing must not stop the reading: the stored 5 has to arrive
            // even though it cannot be saved again.
            if (c.moved.empty() && preferences_getlong(key.c_str()) != 5)
                found += "the file was not read\n";
            return found;
        };
        auto afterwards = [&] {
            // Opens the folder again so that its files can be removed even when the tests do not
            // run as root.
            chmod(folder_.c_str(), 0755);
            return unchanged(c.text) + (appfile_exists(file() + ".bad") ? "moved aside\n" : "");
        };
        // The parent sees only the exit code. The empty pattern matches whatever the child wrote
        // to its error output, where the findings are meant for a reader.
        EXPECT_EXIT(exit_unprivileged(base_.root(), check, afterwards),
                    ::testing::ExitedWithCode(0), "");
        // The parent closed its own folder above, so it opens it again for the next case's
        // writeprefs.
        chmod(folder_.c_str(), 0755);
    }
}

TEST_F(PreferencesRightsDeathTest, AFileThatCannotBeOpenedIsReportedAndLeftAlone) {
    std::string text = "{\"preferences\": {\"export_dpi\": 300}}";
    writeprefs(text);
    // Gives the folders to the user the check will run as, so that writing in them is allowed and
    // the file's own mode is the one obstacle. The group argument of -1 leaves the group as it is.
    for (const std::string &name : {base_.root(), base_.root() + "/Orrelow", folder_})
        ASSERT_EQ(chown(name.c_str(), geteuid() == 0 ? kNobody : geteuid(), -1), 0);
    // Mode 0 refuses opening even to the owner, unless the owner is root. Renaming would still be
    // possible, since that needs rights on the folder only, so the check for a ".bad" file below
    // tests a real choice.
    ASSERT_EQ(chmod(file().c_str(), 0), 0);
    auto check = [&] {
        preferences_setlong("export_dpi", 150);
        ConsoleCapture capture;
        preferences_startup();
        preferences_save();
        std::string found;
        std::string expected = "cannot read the preferences file " + file() +
                               " (Permission denied); it is left as it is\n";
        if (lines_of(capture) != expected) found += "console:\n" + lines_of(capture);
        if (preferences_getlong("export_dpi") != 96) found += "the defaults did not apply\n";
        if (appfile_exists(file() + ".bad")) found += "the file was moved aside\n";
        return found;
    };
    auto afterwards = [&] {
        // The file needs its read bit back before unchanged can compare it when the tests run
        // without root's rights.
        chmod(file().c_str(), 0644);
        return unchanged(text);
    };
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(exit_unprivileged(base_.root(), check, afterwards), ::testing::ExitedWithCode(0),
                "");
}

TEST_F(PreferencesTest, ValuesHoldingDictionariesAndArraysAreWrittenBackAndOutliveTheFile) {
    std::string one = unique_name("nestedkey"), two = unique_name("nestedkey");
    writeprefs("{\"preferences\": {\"" + one + "\": {\"a\": 1, \"b\": [2, {\"c\": \"d\"}]}, \"" +
               two + "\": [3, {\"e\": 4}]}}");
    ConsoleCapture capture;
    preferences_startup();
    preferences_save(); // the written dictionary only refers to the values: nothing freed twice
    std::string written = prefs();
    // The exact layout is spelled out: a nested dictionary starts on the line of its key and is
    // indented by its depth, also when it stands inside an array.
    EXPECT_NE(written.find("\t\t\"" + one +
                           "\" : \t\t{\r\n\t\t\t\"a\" : 1,\r\n\t\t\t\"b\" : [ 2, \t\t\t\t{\r\n"
                           "\t\t\t\t\t\"c\" : \"d\"\r\n\t\t\t\t}\r\n ]\r\n\t\t}\r\n"),
              std::string::npos)
        << written;
    EXPECT_NE(
        written.find("\t\t\"" + two + "\" : [ 3, \t\t\t{\r\n\t\t\t\t\"e\" : 4\r\n\t\t\t}\r\n ]"),
        std::string::npos)
        << written;
    // An empty "preferences" dictionary takes nothing away from the values in memory, so the next
    // save must give the same text again, byte for byte.
    writeprefs("{\"preferences\": {}}"); // the values outlive the file they came from
    preferences_startup();
    preferences_save();
    EXPECT_EQ(prefs(), written);
    EXPECT_EQ(lines_of(capture), "");
}

TEST_F(PreferencesTest, ALaterDefinitionReceivesTheStoredValueThroughItsSetter) {
    std::string key = unique_name("laterkey");
    writeprefs("{\"preferences\": {\"" + key + "\": 42}}");
    preferences_startup();
    // Static because the setter below must be a lambda without captures: only such a one converts
    // to the plain function pointer that preferences_define takes.
    static t_atom_long received;
    received = 0;
    auto set = [](t_object *, t_object *, t_atom_long ac, t_atom *av) -> void * {
        if (ac > 0) received = atom_getlong(av);
        return nullptr;
    };
    // The key already has its 42 from the file, so the definition itself must call the setter. The
    // plus sign turns the lambda into a function pointer, which the cast to method needs.
    preferences_define(key.c_str(), "long", "Later Key", nullptr, "Test", 0, nullptr,
                       reinterpret_cast<method>(+set), 0);
    EXPECT_EQ(received, 42);
    t_atom stored;
    EXPECT_EQ(preferences_getatomforkey(gensym(key.c_str()), &stored), VEK_ERR_NONE);
    EXPECT_EQ(atom_getlong(&stored), 42);
}

TEST_F(PreferencesTest, TheFolderIsNamedAfterThePreferencesNameInsideTheMakersFolder) {
    t_pathid id = 0;
    ASSERT_EQ(preferences_path("Other Prefs", 1, &id), VEK_ERR_NONE);
    EXPECT_TRUE(appfile_exists(base_.root() + "/Orrelow/Other Prefs Files"));
    // With 0 as the second argument a missing folder is an error and is not made.
    EXPECT_EQ(preferences_path("Not Made", 0, &id), VEK_ERR_GENERIC);
    // Asking for other names does not change which folder the program uses for its own
    // preferences.
    EXPECT_EQ(preferences_folder(), folder_);
}

TEST_F(PreferencesTest, TextPreferencesAreMessagesToTheApplicationOneALine) {
    t_binbuf *b = textpreferences_open();
    // The format names one symbol and two longs. The arguments are variadic, so the numbers are
    // written as t_atom_long to have the width that is read for them.
    textpreferences_add(b, "sll", gensym("setdialogpath"), t_atom_long{3}, t_atom_long{4});
    textpreferences_addrect(b, "rect", 1, 2, 3, 4);
    t_pathid folder = 0;
    ASSERT_EQ(preferences_path(nullptr, 1, &folder), VEK_ERR_NONE);
    ASSERT_EQ(textpreferences_close(b, "test.txt", folder), VEK_ERR_NONE);
    std::string text;
    appfile_read(folder_ + "/test.txt", &text);
    // The "vek" in front and the semicolon with CR LF behind are added by the text preference
    // functions; the calls above pass only the message.
    EXPECT_EQ(text, "vek setdialogpath 3 4;\r\nvek rect 1 2 3 4;\r\n");
}

TEST_F(PreferencesTest, ReadingRunsTheMessagesAndRefusesOtherFolders) {
    t_pathid folder = 0;
    ASSERT_EQ(preferences_path(nullptr, 1, &folder), VEK_ERR_NONE);
    appfile_write(folder_ + "/slop.txt", "vek setslop 7;\r\n");
    double slop = sched_getslop();
    // The 5 is a folder id other than the preferences folder. The call reports success but runs
    // nothing, so the slop must still have its old value.
    EXPECT_EQ(textpreferences_read("slop.txt", 5, 0), VEK_ERR_NONE); // another folder: nothing
    EXPECT_DOUBLE_EQ(sched_getslop(), slop);
    EXPECT_EQ(textpreferences_read("slop.txt", 0, 0), VEK_ERR_NONE);
    EXPECT_DOUBLE_EQ(sched_getslop(), 7.0);
    sched_setslop(slop);
    ConsoleCapture capture;
    EXPECT_EQ(textpreferences_read("missing.txt", 0, 0), VEK_ERR_GENERIC);
    // With 0 as the last argument a missing file is only reported by the result; with 1, as below,
    // a message is posted too.
    EXPECT_TRUE(capture.lines().empty());
    EXPECT_EQ(textpreferences_read("missing.txt", 0, 1), VEK_ERR_GENERIC);
    EXPECT_TRUE(capture.posted("textprefernces_default: not longer supported"));
}

TEST_F(PreferencesTest, AReadNameOfMoreThan255CharactersIsCutBeforeTheLookup) {
    t_pathid folder = 0;
    ASSERT_EQ(preferences_path(nullptr, 1, &folder), VEK_ERR_NONE);
    // 255 characters is the longest file name common Linux file systems take. The name asked for
    // has 255 + 45 = 300, so the file can be found only if the name is cut to its first 255.
    std::string kept(255, 'p');
    appfile_write(folder_ + "/" + kept, "vek setslop 9;\r\n");
    double slop = sched_getslop();
    std::string longer = kept + std::string(45, 'q');
    EXPECT_EQ(textpreferences_read(longer.c_str(), 0, 0), VEK_ERR_NONE);
    EXPECT_DOUBLE_EQ(sched_getslop(), 9.0);
    sched_setslop(slop);
}

TEST_F(PreferencesTest, ALabelWithASpaceIsStoredQuoted) {
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    ASSERT_EQ(class_attr_attr_getvalueof(vek_class(), gensym("autoboxedit_patching"),
                                         gensym("label"), &ac, &av),
              VEK_ERR_NONE);
    // The label must arrive as one atom in spite of its spaces; the quotes are part of the
    // symbol's text.
    ASSERT_EQ(ac, 1);
    EXPECT_STREQ(atom_getsym(av)->s_name,
                 "\"Typing Automatically Edits Selected Box (patching mode)\"");
    sysmem_freeptr(av);
}

} // namespace
