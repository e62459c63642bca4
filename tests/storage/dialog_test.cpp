// The open, save and folder dialogs through a chooser that answers as a user would: the type
// lists built from the file-type registry, the name a picked type gives, the folders remembered
// per key (in the run and through "vekdialogpaths.txt"), the state kept for the next dialog,
// cancelling and failing, and the answers read from a file for the program's own tests.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "storage/dialogs/dialog.h"
#include "storage/dialogs/dialogchooser.h"
#include "storage/dialogs/dialogfolders.h"
#include "storage/storage_init.h"
#include "tests/doubles/storage_dialogs.h"
#include "tests/support/console_capture.h"
#include "tests/support/env_scope.h"
#include "tests/support/preferences_switch.h"
#include "tests/support/temp_folder.h"
#include "vek_fileformat.h"
#include "vek_preferences.h"
#include "vek_symbol.h"

namespace {

constexpr t_fourcc kJson = VEK_FOURCC('J', 'S', 'O', 'N');
constexpr t_fourcc kText = VEK_FOURCC('T', 'E', 'X', 'T');
constexpr t_fourcc kBinary = VEK_FOURCC('v', 'e', 'k', 'b');
constexpr t_fourcc kZip = VEK_FOURCC('m', 'Z', 'i', 'p');

// A user who answers each dialog with the next of the given answers and remembers what each
// dialog showed; with no answers left they cancel.
class DialogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(tmp.root().empty());
        // Records the request before looking for an answer, so `asked` also holds the dialogs that
        // end in a cancel. Answers are used from the front, one for each dialog.
        dialog_setchooser([this](const DialogRequest &r) {
            asked.push_back(r);
            if (answers.empty()) return DialogAnswer{};
            DialogAnswer a = answers.front();
            answers.erase(answers.begin());
            return a;
        });
    }
    // The installed chooser holds a pointer to this fixture, so it has to be replaced before the
    // fixture is destroyed.
    void TearDown() override { dialog_setchooser(storage_dialoguser); }

    // Queues a chosen file for the next dialog. `filter` is an index into the type list that
    // dialog shows, where 0 is "All Files"; -1 means the user picked no type.
    void pick(const std::string &relative, int filter = -1) {
        answers.push_back({DialogAnswer::Outcome::chosen, tmp.full(relative), filter});
    }
    // Writes a small file inside so that the folder exists on disk, then turns its full name into
    // the id of the folder itself. `leaf` is needed for the call and not used further.
    t_pathid folder(const std::string &relative) {
        tmp.write(relative + "/.keep", "");
        t_pathid id = 0;
        char leaf[MAX_PATH_CHARS];
        EXPECT_EQ(path_frompathname(tmp.full(relative).c_str(), &id, leaf), 0);
        return id;
    }

    TempFolder tmp;
    std::vector<DialogAnswer> answers;
    std::vector<DialogRequest> asked;
};

std::vector<DialogFilter> filters(std::vector<t_fourcc> types, bool alldocuments) {
    return dialog_buildfilters(types.data(), static_cast<short>(types.size()), alldocuments);
}

} // namespace

TEST(DialogFilters, TypeListsComeFromTheRegistry) {
    // From the built-in registry, whatever an earlier test added to it.
    fileformat_free();
    fileformat_init();
    // An entry holds its label, its patterns and its type. The type is 0 where the entry stands
    // for no single type, as here and in the "All Documents" entries.
    const DialogFilter all{"All Files (*.*)", "*.*", 0};
    const DialogFilter json{"Vek 5 patcher (*.vekpat, *.vekhelp)", "*.vekpat;*.vekhelp", kJson};
    const DialogFilter text{"TEXT Files (*.txt, *.pat, *.help)", "*.txt;*.pat;*.help", kText};
    const DialogFilter binary{"vekb Files (*.pat, *.vkb, *.help)", "*.pat;*.vkb;*.help", kBinary};
    const DialogFilter documents{"All Documents (*.vekpat, .vekhelp, .txt, .pat, .help)",
                                 "*.vekpat;*.vekhelp;*.txt;*.pat;*.help", 0};
    // Suffixes are joined in the order of the types, with repeats left out. "vekb" gives .pat,
    // .vkb and .help; of the "TEXT" suffixes .txt, .pat and .help, just .txt is new.
    const DialogFilter both{"All Documents (*.pat, .vkb, .help, .txt)", "*.pat;*.vkb;*.help;*.txt",
                            0};
    struct Case {
        std::vector<t_fourcc> types;
        bool alldocuments;
        std::vector<DialogFilter> expected;
        size_t selected; // with no type preselected
    };
    // "All Files" comes first. "All Documents" follows only when asked for and when more than one
    // type is listed, so {kJson} with true gets none. An unregistered type adds no entry. The
    // preselected entry is the one after "All Files", or entry 0 when that is alone.
    const Case cases[] = {
        {{kJson, kText}, true, {all, documents, json, text}, 1},
        {{kJson, kText}, false, {all, json, text}, 1},
        {{kBinary, kText}, true, {all, both, binary, text}, 1},
        {{kJson}, true, {all, json}, 1},
        {{VEK_FOURCC('n', 'o', 'n', 'e'), kText}, false, {all, text}, 1},
        {{}, true, {all}, 0},
    };
    for (const Case &k : cases) {
        const std::vector<DialogFilter> got = filters(k.types, k.alldocuments);
        EXPECT_EQ(got, k.expected) << k.expected.size();
        EXPECT_EQ(dialog_filterfortype(got, 0), k.selected);
    }
    // The list is "All Files", "vekb", "TEXT", so kText is found at index 2.
    const std::vector<DialogFilter> save = filters({kBinary, kText}, false);
    EXPECT_EQ(dialog_filterfortype(save, kText), 2u);
    EXPECT_EQ(dialog_filterfortype(save, kJson), 1u); // not in the list: the second entry
}

TEST(DialogFilters, PickingATypeGivesTheNameItsSuffix) {
    // Gives "All Files" at 0, "vekb" at 1 and "TEXT" at 2, the indexes that `picked` uses below.
    // With "TEXT" picked, "x.vkb" and the default "vkb" give "x.txt", since "TEXT" lacks ".vkb";
    // with the default "help" the result is "x.help", since it has that one.
    const std::vector<DialogFilter> list = filters({kBinary, kText}, false);
    struct Case {
        const char *name;
        size_t picked;
        const char *defaultextension;
        const char *expected;
    };
    const Case cases[] = {
        {"x.vkb", 2, "vkb", "x.txt"},   // ".vkb" belongs to "vekb": replaced by the first
        {"x.pat", 2, "vkb", "x.pat"},   // ".pat" is a "TEXT" suffix too
        {"x.vkb", 2, "help", "x.help"}, // the default extension when the entry holds it
        {"x.foo", 2, "", "x.foo.txt"},  // an unknown suffix stays
        {"x", 1, "", "x.pat"},          // no suffix: the entry's first
        {"x.txt", 0, "", "x.txt"},      // all files: "*" changes nothing
        {"/a/b/x.VKB", 2, "", "x.txt"}, // the folder part goes, case does not matter
        {"x.txt", 7, "", "x.txt"},      // no such entry
    };
    for (const Case &k : cases)
        EXPECT_EQ(dialog_typechangedname(k.name, list, k.picked, k.defaultextension), k.expected)
            << k.name << " " << k.picked;
}

TEST_F(DialogTest, OpenGivesTheChosenFileWithItsTypeAndCancelLeavesTheOutputs) {
    tmp.write("a.vekpat", "{}");
    tmp.write("notes.txt", "text");
    t_fourcc types[] = {kJson, kText};
    // The outputs start with values that no answer in this test would give, so a cancelled dialog
    // that wrote to them would show.
    char name[MAX_PATH_CHARS] = "before";
    t_pathid path = 77;
    t_fourcc type = kZip;
    EXPECT_EQ(open_dialog(name, &path, &type, types, 2), 1); // the user cancels
    EXPECT_STREQ(name, "before");
    EXPECT_EQ(path, 77);
    EXPECT_EQ(type, kZip);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].kind, DialogKind::open);
    // An open dialog with two types also gets the "All Documents" entry: all files, all documents,
    // "JSON" and "TEXT" make four.
    EXPECT_EQ(asked[0].filters.size(), 4u);
    EXPECT_EQ(asked[0].selected, 1u);
    pick("a.vekpat");
    ASSERT_EQ(open_dialog(name, &path, &type, types, 2), 0);
    EXPECT_STREQ(name, "a.vekpat");
    char full[MAX_PATH_CHARS];
    // An empty file name gives the full name of the folder alone, which must be the one that holds
    // "a.vekpat".
    ASSERT_EQ(path_topathname(path, "", full), 0);
    EXPECT_EQ(full, tmp.root());
    EXPECT_EQ(type, kJson);
    pick("notes.txt");
    ASSERT_EQ(open_dialog(name, &path, &type, nullptr, 0), 0); // no types: by suffix
    EXPECT_EQ(type, kText);
    // An empty type list leaves "All Files" as the sole entry. The type then comes from the
    // suffix, ".txt" giving "TEXT".
    EXPECT_EQ(asked.back().filters.size(), 1u);
}

TEST_F(DialogTest, AFailedOrUnusableAnswerIsPostedAndCancels) {
    // A key that the other tests here don't use, since a folder remembered under a shared key
    // would spoil the check for 0 below.
    const t_fourcc key = VEK_FOURCC('d', 'k', 'e', '3');
    struct Case {
        DialogKind kind;
        DialogAnswer answer;
        const char *posted; // null: nothing
    };
    // Opening needs the file itself to exist, while saving needs just its folder: "no/such/x.txt"
    // fails for its folder, not for being a new file. A plain cancel posts nothing.
    const Case cases[] = {
        {DialogKind::open, {DialogAnswer::Outcome::failed, {}, -1}, "Error in file open dialog!\n"},
        {DialogKind::open,
         {DialogAnswer::Outcome::chosen, tmp.full("absent.txt"), -1},
         "Error in file open dialog!\n"},
        {DialogKind::save, {DialogAnswer::Outcome::failed, {}, -1}, "Error in save dialog!\n"},
        {DialogKind::save,
         {DialogAnswer::Outcome::chosen, tmp.full("no/such/x.txt"), -1},
         "Error in save dialog!\n"},
        {DialogKind::save, {DialogAnswer::Outcome::cancelled, {}, -1}, nullptr},
    };
    for (const Case &k : cases) {
        answers = {k.answer};
        ConsoleCapture console;
        char name[MAX_PATH_CHARS] = "x.txt";
        t_pathid path = 5;
        t_fourcc type = kText;
        dialog_setkey(key);
        // `type` serves twice in these calls, as the output and as a type list of one entry.
        const t_atom_long result = k.kind == DialogKind::open
                                       ? open_dialog(name, &path, &type, &type, 1)
                                       : saveasdialog_extended(name, &path, &type, &type, 1);
        EXPECT_EQ(result, 1);
        EXPECT_EQ(path, 5);
        EXPECT_EQ(console.texts().size(), k.posted ? 1u : 0u);
        if (k.posted) {
            EXPECT_TRUE(console.postedContaining("Error in")) << k.posted;
        }
        EXPECT_EQ(dialog_rememberedfolder(key), 0); // the key was cleared, nothing remembered
        answers.clear();
        // A second dialog, now cancelled, shows that the key was used up even though the first one
        // failed: the request carries key 0.
        open_dialog(name, &path, &type, nullptr, 0);
        EXPECT_EQ(asked.back().key, 0);
    }
}

// `binary` works in both directions. On the way in it selects the entry shown first, 1 for "vekb"
// or 2 for "TEXT"; on the way out it tells which format the saved name or the picked type stands
// for.
TEST_F(DialogTest, SaveAsOldFormPicksTheBinaryTypeAndRenamesForAPickedType) {
    struct Case {
        const char *proposed;
        short binary;
        size_t shown;
        const char *typed;
        int picked;
        const char *saved;
        short binaryafter;
    };
    // Picking entry 2 turns "x.vkb" into "x.txt" and clears `binary`. "x.pat" keeps its name,
    // since both types have that suffix, but `binary` is cleared all the same. With no type
    // picked, "y.vkb" stays binary and comes back as 2, although 1 went in.
    const Case cases[] = {
        {"x.vkb", 1, 1, "x.vkb", 2, "x.txt", 0},
        {"x.pat", 1, 1, "x.pat", 2, "x.pat", 0},
        {"x.vkb", 1, 1, "y.vkb", -1, "y.vkb", 2},
        {"x.txt", 0, 2, "x.txt", -1, "x.txt", 0},
    };
    for (const Case &k : cases) {
        pick(k.typed, k.picked);
        char name[MAX_PATH_CHARS];
        // The buffer carries the proposed name in and the saved name out, so it has to be filled
        // again for each case.
        std::snprintf(name, sizeof name, "%s", k.proposed);
        t_pathid path = 0;
        short binary = k.binary;
        ASSERT_EQ(saveas_dialog(name, &path, &binary), 0) << k.proposed;
        EXPECT_EQ(asked.back().name, k.proposed);
        EXPECT_EQ(asked.back().selected, k.shown) << k.proposed;
        EXPECT_STREQ(name, k.saved) << k.proposed;
        EXPECT_EQ(binary, k.binaryafter) << k.proposed;
    }
    pick("z.txt");
    char name[MAX_PATH_CHARS] = "z";
    t_pathid path = 0;
    // A null `binary` removes the "vekb" entry from the list, so two entries are shown instead of
    // three.
    ASSERT_EQ(saveas_dialog(name, &path, nullptr), 0);
    EXPECT_EQ(asked.back().filters.size(), 2u); // all files and "TEXT"
}

TEST_F(DialogTest, TheDefaultExtensionIsAddedOnlyWhenTheProposedNameHadARegisteredSuffix) {
    struct Case {
        const char *proposed;
        std::vector<t_fourcc> types;
        const char *extension;
        const char *typed;
        const char *saved;
        t_fourcc type;
    };
    // "untitled" has no suffix, so there is no default extension and the typed name stays bare.
    // "a.vekpat" makes "vekpat" the default, and "b" becomes "b.vekpat". A typed suffix is kept
    // and decides the type, even one outside the offered types: "b.txt" gives "TEXT" although just
    // "JSON" was offered. The shared ".pat" gives the first type that has it, "vekb".
    const Case cases[] = {
        {"untitled", {kJson}, "", "untitled", "untitled", kJson},
        {"a.vekpat", {kJson}, "vekpat", "b", "b.vekpat", kJson},
        {"p_1.vekzip", {kZip}, "vekzip", "snap", "snap.vekzip", kZip},
        {"a.vekpat", {kJson}, "vekpat", "b.txt", "b.txt", kText},
        {"a.pat", {kBinary, kText}, "pat", "c.pat", "c.pat", kBinary},
    };
    for (const Case &k : cases) {
        pick(k.typed);
        char name[MAX_PATH_CHARS];
        std::snprintf(name, sizeof name, "%s", k.proposed);
        t_pathid path = 0;
        t_fourcc type = 0;
        auto types = k.types;
        ASSERT_EQ(saveasdialog_extended(name, &path, &type, types.data(),
                                        static_cast<short>(types.size())),
                  0);
        EXPECT_EQ(asked.back().defaultextension, k.extension) << k.proposed;
        EXPECT_STREQ(name, k.saved);
        EXPECT_EQ(type, k.type) << k.typed;
    }
    // The type the user picked wins over the first registered type of a shared suffix.
    pick("d.pat", 2);
    char name[MAX_PATH_CHARS] = "a.pat";
    t_pathid path = 0;
    t_fourcc type = 0;
    t_fourcc both[] = {kBinary, kText};
    ASSERT_EQ(saveasdialog_extended(name, &path, &type, both, 2), 0);
    EXPECT_EQ(type, kText);
}

TEST_F(DialogTest, WithoutTypesSaveOffersTextAndLeavesTheTypeVariable) {
    pick("n.txt");
    char name[MAX_PATH_CHARS] = "n.txt";
    t_pathid path = 0;
    // Set to a type this dialog doesn't offer, so that a write to it would show. With no types
    // given, "TEXT" is put in the request but not reported back.
    t_fourcc type = kZip;
    ASSERT_EQ(saveasdialog_extended(name, &path, &type, nullptr, 0), 0);
    EXPECT_EQ(type, kZip);
    EXPECT_EQ(asked.back().types, std::vector<t_fourcc>{kText});
    EXPECT_EQ(asked.back().defaultextension, "txt");
}

TEST_F(DialogTest, AKeyRemembersTheFolderChosenLastForTheNextDialogWithIt) {
    // Remembered folders outlast a single dialog, so this test uses keys of its own; a key shared
    // with another test could start with that test's folder.
    const t_fourcc key = VEK_FOURCC('d', 'k', 'e', '1');
    const t_fourcc other = VEK_FOURCC('d', 'k', 'e', '2');
    tmp.write("one/a.txt", "a");
    tmp.write("two/b.txt", "b");
    char name[MAX_PATH_CHARS];
    t_pathid path = 0;
    t_fourcc type = 0;
    dialog_setkey(key);
    pick("one/a.txt");
    ASSERT_EQ(open_dialog(name, &path, &type, nullptr, 0), 0);
    EXPECT_EQ(asked.back().key, key);
    // A key serves one dialog, so it is set again before each dialog that should use it.
    dialog_setkey(key);
    open_dialog(name, &path, &type, nullptr, 0); // cancelled
    EXPECT_EQ(asked.back().folder, tmp.full("one"));
    dialog_setkey(other);
    // Nothing was chosen under this key yet, so the dialog gets no starting folder, whatever the
    // first key remembers.
    open_dialog(name, &path, &type, nullptr, 0);
    EXPECT_EQ(asked.back().folder, "");
    open_dialog(name, &path, &type, nullptr, 0); // the key went with the last dialog
    EXPECT_EQ(asked.back().folder, "");
    dialog_setkey(key); // a save dialog with the same key starts there and remembers its folder
    pick("two/c.txt");
    std::snprintf(name, sizeof name, "c.txt");
    ASSERT_EQ(saveasdialog_extended(name, &path, &type, nullptr, 0), 0);
    // Still "one": the dialog cancelled in between did not change what the key remembers. This
    // save then moves the key to "two", although "c.txt" itself doesn't exist there.
    EXPECT_EQ(asked.back().folder, tmp.full("one"));
    EXPECT_EQ(dialog_rememberedfolder(key), folder("two"));
}

TEST_F(DialogTest, RememberedFoldersComeBackThroughThePreferencesFile) {
    TempFolder prefs;
    app_setpreferencesfolder(prefs.root());
    const t_pathid one = folder("one");
    const t_pathid two = folder("two");
    // Clears what earlier tests in the run remembered. The saved file is compared in full below,
    // so a leftover key would add a line and fail the test.
    dialog_forgetfolders();
    dialog_setpathfortype(gensym(tmp.full("one").c_str()), gensym("JSON"));
    dialog_setpathfortype(gensym(tmp.full("two").c_str()), gensym("dk"));
    // The second folder for "dk" replaces the first but keeps its place, so the saved order is
    // JSON, dk, mZip.
    dialog_setpathfortype(gensym(tmp.full("one").c_str()), gensym("dk"));
    {
        ConsoleCapture console;
        // A folder that doesn't exist is reported and not stored, so "TEXT" still gives 0 below
        // and has no line in the saved file.
        dialog_setpathfortype(gensym(tmp.full("absent").c_str()), gensym("TEXT"));
        EXPECT_TRUE(console.postedContaining("setdialogpath"));
    }
    // A key shorter than four characters is filled up with spaces. The file has it without them,
    // as "dk".
    EXPECT_EQ(dialog_rememberedfolder(VEK_FOURCC('d', 'k', ' ', ' ')), one);
    EXPECT_EQ(dialog_rememberedfolder(kText), 0);
    dialog_rememberfolder(kZip, two);
    dialog_savepaths();
    // Each remembered folder is saved as a message of its own, ended by a semicolon and a line
    // break. Reading the file sends these messages again, which is how the folders come back.
    EXPECT_EQ(prefs.read("vekdialogpaths.txt"),
              "vek setdialogpath JSON " + tmp.full("one") + ";\r\nvek setdialogpath dk " +
                  tmp.full("one") + ";\r\nvek setdialogpath mZip " + tmp.full("two") + ";\r\n");
    // The memory is emptied between saving and reading, so the folders found afterwards can only
    // come from the file.
    dialog_forgetfolders();
    ASSERT_EQ(textpreferences_read("vekdialogpaths.txt", 0, 0), 0); // the next start
    dialog_setkey(kJson);
    char name[MAX_PATH_CHARS];
    t_pathid path = 0;
    t_fourcc type = 0;
    open_dialog(name, &path, &type, nullptr, 0);
    EXPECT_EQ(asked.back().folder, tmp.full("one"));
    EXPECT_EQ(dialog_rememberedfolder(kZip), two);
    // Folders and the preferences folder are shared by the whole program, so both are reset here
    // for the tests that follow.
    dialog_forgetfolders();
    app_setpreferencesfolder("");
}

TEST_F(DialogTest, StateForTheNextDialogIsUsedOnceByTheDialogOfItsKind) {
    const t_pathid start = folder("start");
    char name[MAX_PATH_CHARS] = "x.txt";
    t_pathid path = 0;
    t_fourcc type = 0;
    t_fourcc both[] = {kBinary, kText};
    // The four calls up to the first dialog set state in advance: three for saving, one for
    // opening. No answers are queued, so the dialogs here are cancelled, and that still uses the
    // state up.
    saveasdialog_pathset(start, 1);
    saveas_setselectedtype(kText);
    saveas_promptset("Keep It");
    open_promptset("Find It");
    saveasdialog_extended(name, &path, &type, both, 2);
    EXPECT_EQ(asked.back().folder, tmp.full("start"));
    EXPECT_EQ(asked.back().selected, 2u);
    EXPECT_EQ(asked.back().title, "Keep It");
    // The same call again, now without prepared state: no folder, no title, and the selection is
    // back at entry 1.
    saveasdialog_extended(name, &path, &type, both, 2);
    EXPECT_EQ(asked.back().folder, "");
    EXPECT_EQ(asked.back().selected, 1u);
    EXPECT_EQ(asked.back().title, "");
    open_dialog(name, &path, &type, nullptr, 0);
    // The open title was set before two save dialogs ran and is still there, so a dialog takes
    // just the state of its own kind.
    EXPECT_EQ(asked.back().title, "Find It");
    saveasdialog_pathset(start, 0); // the setting is off: not forced, not kept
    saveasdialog_extended(name, &path, &type, both, 2);
    EXPECT_EQ(asked.back().folder, "");
}

// The results differ from those of the file dialogs: a cancel, a failure or a file instead of a
// folder gives -1 rather than 1, and the path is set to 0 rather than left alone.
TEST_F(DialogTest, GetfolderGivesAFolderOrZero) {
    const t_pathid chosen = folder("f");
    tmp.write("file.txt", "x");
    struct Case {
        DialogAnswer answer;
        t_atom_long result;
        t_pathid path;
    };
    const Case cases[] = {
        {{DialogAnswer::Outcome::chosen, tmp.full("f"), -1}, 0, chosen},
        {{DialogAnswer::Outcome::cancelled, {}, -1}, -1, 0},
        {{DialogAnswer::Outcome::chosen, tmp.full("file.txt"), -1}, -1, 0},
        {{DialogAnswer::Outcome::failed, {}, -1}, -1, 0},
    };
    for (const Case &k : cases) {
        answers = {k.answer};
        // Starts at neither 0 nor a chosen folder, so the 0 expected after a cancel must have been
        // written by the call.
        t_pathid path = 99;
        EXPECT_EQ(getfolder(&path), k.result) << k.answer.fullname;
        EXPECT_EQ(path, k.path) << k.answer.fullname;
        EXPECT_EQ(asked.back().kind, DialogKind::folder);
    }
}

TEST(DialogScript, EachDialogReadsItsLineAndAnEmptyOrMissingLineCancels) {
    TempFolder tmp;
    tmp.write("answers", "/tmp/a.vekpat\n\n/tmp/b dir/c.txt\r\n");
    const std::string file = tmp.full("answers");
    struct Case {
        size_t line;
        DialogAnswer::Outcome outcome;
        const char *fullname;
    };
    const Case cases[] = {
        {0, DialogAnswer::Outcome::chosen, "/tmp/a.vekpat"},
        {1, DialogAnswer::Outcome::cancelled, ""},
        {2, DialogAnswer::Outcome::chosen, "/tmp/b dir/c.txt"},
        {3, DialogAnswer::Outcome::cancelled, ""},
    };
    for (const Case &k : cases) {
        const DialogAnswer a = dialog_scriptedchoose(file, k.line);
        EXPECT_EQ(a.outcome, k.outcome) << k.line;
        EXPECT_EQ(a.fullname, k.fullname) << k.line;
    }
    // A script file that can't be read counts as a cancel, not as a failed dialog.
    EXPECT_EQ(dialog_scriptedchoose(tmp.full("absent"), 0).outcome,
              DialogAnswer::Outcome::cancelled);
}

TEST_F(DialogTest, WithoutAnInstalledChooserTheFileOfTheEnvironmentAnswers) {
    tmp.write("docs/a.txt", "a");
    // The lines are used in turn by the dialogs below, whatever their kind: the open dialog takes
    // the first, the first save the empty one and the second save the third. "docs/new.txt" need
    // not exist, since saving needs just its folder.
    tmp.write("answers", tmp.full("docs/a.txt") + "\n\n" + tmp.full("docs/new.txt") + "\n");
    // Removes the fixture's chooser. With none installed, the file named by VEK_TEST_CHOOSER gives
    // the answers.
    dialog_setchooser({});
    EnvScope script("VEK_TEST_CHOOSER", tmp.full("answers"));
    char name[MAX_PATH_CHARS] = "new.txt";
    t_pathid path = 0;
    t_fourcc type = 0;
    EXPECT_EQ(open_dialog(name, &path, &type, nullptr, 0), 0);
    EXPECT_STREQ(name, "a.txt");
    EXPECT_EQ(saveasdialog_extended(name, &path, &type, nullptr, 0), 1); // the empty line
    EXPECT_EQ(saveasdialog_extended(name, &path, &type, nullptr, 0), 0);
    EXPECT_STREQ(name, "new.txt");
    EXPECT_EQ(open_dialog(name, &path, &type, nullptr, 0), 1); // no line left
    EXPECT_TRUE(asked.empty()); // the test's own chooser was not asked
}
