// patcher file tests: the byte-exact patcher dictionary, what is written when, loading and the
// round trip, and saving to a file in one step.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "patcher/jpatcher_internal.h"
#include "patcher/jpatchercontroller.h"
#include "tests/patcher/patcher_test_support.h"
#include "tests/storage/paths_test_support.h"
#include "tests/support/allocation_faults.h"
#include "tests/support/console_capture.h"
#include "vek.h"
#include "patcher/filewatcherclient.h"
#include "vek_filewatcher.h"
#include "vek_loading.h"

namespace {

t_symbol *S(const char *s) {
    return gensym(s);
}

std::string fixture(const char *name) {
    std::ifstream in(std::string(VEK_FIXTURES_DIR) + "/patcher/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool has_key(const std::string &json, const char *key) {
    return json.find(std::string("\"") + key + "\" :") != std::string::npos;
}

} // namespace

TEST(JpatcherFile, AnEmptyPatcherSavesByteForByte) {
    t_jpatcher *x = new_patcher();
    EXPECT_EQ(patcher_tojson(x), fixture("empty.vekpat"));
    object_free(x);
}

TEST(JpatcherFile, TheWindowRectanglesFollowOpenrect) {
    struct Case {
        double openrect[4];
        bool rect;
        bool openrectkey;
    };
    const Case cases[] = {
        {{0, 0, 0, 0}, true, false},
        {{10, 20, 300, 200}, false, true},
        {{0, 0, 300, 200}, true, true},
        {{10, 20, 0, 0}, true, true},
    };
    for (const Case &c : cases) {
        t_jpatcher *x = new_patcher();
        object_attr_setdouble_array(&x->p_ob, S("openrect"), 4, c.openrect);
        std::string json = patcher_tojson(x);
        EXPECT_EQ(has_key(json, "rect"), c.rect) << c.openrect[0] << " " << c.openrect[2];
        EXPECT_EQ(has_key(json, "openrect"), c.openrectkey)
            << c.openrect[0] << " " << c.openrect[2];
        EXPECT_FALSE(has_key(json, "bgcolor"));
        object_free(x);
    }
}

TEST(JpatcherFile, OptionalKeysAreWrittenOnlyWhenTheyCount) {
    t_jpatcher *x = new_patcher();
    object_attr_setlong(&x->p_ob, S("showrootpatcherontab"), 0);
    object_attr_setsym(&x->p_ob, S("title"), S("named"));
    std::string json = patcher_tojson(x);
    EXPECT_NE(json.find("\"showrootpatcherontab\" : 0"), std::string::npos);
    EXPECT_NE(json.find("\"title\" : \"named\""), std::string::npos);
    EXPECT_FALSE(has_key(json, "globalpatchername"));
    double red[4] = {1, 0, 0, 1};
    object_attr_setdouble_array(&x->p_ob, S("bgcolor"), 4, red);
    EXPECT_TRUE(has_key(patcher_tojson(x), "bgcolor"));
    const double white[4] = {1, 1, 1, 1};
    object_attr_setdouble_array(&x->p_ob, S("bgcolor"), 4, white);
    EXPECT_FALSE(has_key(patcher_tojson(x), "bgcolor"));
    object_attr_setlong(&x->p_ob, S("imprint"), 1);
    EXPECT_TRUE(has_key(patcher_tojson(x), "bgcolor"));
    object_attr_setlong(&x->p_ob, S("savingdefault"), 1);
    EXPECT_FALSE(has_key(patcher_tojson(x), "boxes"));
    EXPECT_FALSE(has_key(patcher_tojson(x), "dependency_cache"));
    EXPECT_EQ(jpatcher_appendtodictionary(x, nullptr), -1);
    object_free(x);
}

TEST(JpatcherFile, AnOpenSubpatcherWritesVisibleExceptInABpatcher) {
    for (const char *cls : {"ptest_sub", "bpatcher"}) {
        t_jpatcher *x = new_patcher();
        t_jbox *b = new_box(x, std::string("{\"vekclass\": \"") + cls + "\", \"patcher\": {}}");
        ASSERT_NE(b, nullptr);
        t_jpatcher *sub = box_subpatcher(b);
        RecordingView *v = view_new(sub);
        std::string json = patcher_tojson(x);
        EXPECT_EQ(json.find("\"visible\" : 1") != std::string::npos,
                  cls == std::string("ptest_sub"))
            << cls;
        EXPECT_FALSE(has_key(patcher_tojson(sub), "visible")) << cls; // saved on its own
        view_free(v, sub);
        object_free(x);
    }
}

TEST(JpatcherFile, LoadingConvertsOldFontSizesAndReportsTheCurrentVersion) {
    t_jpatcher *x = patcher_fromjson(
        R"({"patcher": {"fileversion": 0, "default_fontsize": 9, "gridsize": [7]}})");
    ASSERT_NE(x, nullptr);
    EXPECT_DOUBLE_EQ(x->p_default_fontsize, 9 * 1.333333333333 / jpatcher_fontratio(S("Arial"), 9));
    EXPECT_EQ(object_attr_getlong(&x->p_ob, S("fileversion")), 1);
    EXPECT_EQ(x->p_gridsize.width, 15); // one atom keeps the reset value
    EXPECT_EQ(x->p_gridsize.height, 15);
    object_free(x);
    t_jpatcher *y = patcher_fromjson(
        R"({"patcher": {"fileversion": 1, "default_fontsize": 9, "gridsize": [7, 8],
            "openrect": [5, 6, 70, 80], "classnamespace": ""}})");
    ASSERT_NE(y, nullptr);
    EXPECT_EQ(y->p_default_fontsize, 9);
    EXPECT_EQ(y->p_gridsize.width, 7);
    EXPECT_EQ(y->p_defrect.x, 5);
    EXPECT_EQ(y->p_defrect.height, 80);
    EXPECT_EQ(y->p_classnamespace, S("box"));
    object_free(y);
}

TEST(JpatcherFile, BadBoxEntriesMakeNothingAndLoadingGoesOn) {
    ConsoleCapture capture;
    t_jpatcher *x = patcher_fromjson(R"({"patcher": {"boxes": [
        1, "text", [1, 2], {"box": {"text": "no class"}}, {"box": {"vekclass": 5}},
        {"box": {"vekclass": "ptest_nosuchclass"}}, {"box": {"vekclass": "ptest_color"}},
        {"box": "not a dictionary"}], "lines": [{"patchline": {"source": ["obj-1", 0]}}]}})");
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(jpatcher_count(x), 2); // the known class and the placeholder of the unknown one
    EXPECT_TRUE(capture.posted("ptest_nosuchclass: no such object"));
    object_free(x);
}

// The file: an abstraction (argument 5) with a named, hinted and annotated box carrying an
// instance attribute and saved attribute-attributes, a text box whose text holds "#1", and a box
// with a frozen attribute.
TEST(JpatcherFile, ARoundTripKeepsEveryByte) {
    std::string text = fixture("roundtrip.vekpat");
    t_atom args[2]; // as the loader pads them: the patcher's number, then its arguments
    atom_setlong(args, 1001);
    atom_setlong(args + 1, 5);
    for (int round = 0; round < 2; ++round) { // boxes keep their key order between patchers
        t_jpatcher *x = patcher_fromjson(text, {args[0], args[1]});
        ASSERT_NE(x, nullptr);
        EXPECT_EQ(patcher_tojson(x), text);
        object_attr_setlong(&x->p_ob, S("save_frozen_text"), 0);
        std::string replaced = patcher_tojson(x);
        EXPECT_EQ(replaced.find("#1 foo"), std::string::npos);
        EXPECT_NE(replaced.find("\"text\" : \"5 foo\""), std::string::npos);
        object_free(x);
    }
}

// A text loaded as a file's text is, its box and cord entries read one at a time while its
// patcher is built, builds what its whole dictionary builds, byte for byte when saved: a file of
// every kind of box with its arguments, cords between boxes, entries the loader skips, and a
// subpatcher whose own entries stay whole in its box's entry.
TEST(JpatcherFile, EntriesReadOneAtATimeBuildWhatTheWholeDictionaryBuilds) {
    const std::string ring = R"({"patcher": {"fileversion": 1, "rect": [0, 0, 300, 200],
        "boxes": [{"box": {"vekclass": "ptest_color", "id": "obj-1"}},
                  {"box": {"vekclass": "newobj", "text": "jfnosuch 1 $1", "id": "obj-2",
                           "numinlets": 1, "numoutlets": 1}},
                  {"box": {"vekclass": "newobj", "text": "p sub", "id": "obj-3",
                           "patcher": {"boxes": [{"box": {"vekclass": "ptest_color",
                                                          "id": "obj-1"}}], "lines": []}}}],
        "lines": [{"patchline": {"source": ["obj-2", 0], "destination": ["obj-2", 0]}},
                  {"patchline": {"source": ["obj-9", 0], "destination": ["obj-2", 0]}},
                  {"patchline": {"nosource": 1}}],
        "tags": ""}})";
    const std::string skipped = R"({"patcher": {"boxes": [1, {"box": {"vekclass": "ptest_color"}}],
        "lines": [{"patchline": {"source": ["obj-1", 0]}}]}})";
    t_atom args[2];
    atom_setlong(args, 1001);
    atom_setlong(args + 1, 5);
    ConsoleCapture quiet; // the placeholders' "no such object" and the cords to nowhere
    for (std::string text : {fixture("roundtrip.vekpat"), ring, skipped}) {
        t_jpatcher *whole = patcher_fromjson(text, {args[0], args[1]});
        auto *streamed = reinterpret_cast<t_jpatcher *>(jpatcher_load_frombuffer(
            nullptr, 0, text.data(), static_cast<t_ptr_int>(text.size()), 2, args));
        ASSERT_TRUE(whole && streamed) << text;
        EXPECT_EQ(jpatcher_count(streamed), jpatcher_count(whole)) << text;
        EXPECT_EQ(linklist_getsize(streamed->p_lines), linklist_getsize(whole->p_lines)) << text;
        EXPECT_EQ(patcher_tojson(streamed), patcher_tojson(whole)) << text;
        object_free(streamed);
        object_free(whole);
    }
}

namespace {

std::string read_file(const std::string &name) {
    std::ifstream in(name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class SaveTest : public ::testing::Test {
  protected:
    SaveTest() : app_(tree_.folder("app")), scope_(app_) { id_ = folder_id(app_); }
    TempTree tree_;
    std::string app_;
    PathSystemScope scope_;
    t_pathid id_ = 0;
};

} // namespace

TEST_F(SaveTest, SavingWritesThePatcherAndTakesTheName) {
    t_jpatcher *x = new_patcher();
    ASSERT_EQ(jpatcher_saveto(x, "saved.vekpat", id_), 0);
    EXPECT_EQ(read_file(app_ + "/saved.vekpat"), fixture("empty.vekpat"));
    EXPECT_EQ(x->p_filename, S("saved.vekpat"));
    EXPECT_EQ(x->p_path, id_);
    // Saved again over itself: replaced in one step, no temporary file left.
    object_attr_setsym(&x->p_ob, S("title"), S("again"));
    ASSERT_EQ(jpatcher_saveto(x, "saved.vekpat", id_), 0);
    EXPECT_NE(read_file(app_ + "/saved.vekpat").find("\"title\" : \"again\""), std::string::npos);
    size_t files = 0;
    for (const auto &e : std::filesystem::directory_iterator(app_))
        files += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 1u);
    object_free(x);
}

TEST_F(SaveTest, ThePatcherWatchesItsFileAndItsOwnSaveIsNoChange) {
    t_jpatcher *x = new_patcher();
    EXPECT_EQ(x->p_filewatcher, nullptr);
    ASSERT_EQ(jpatcher_saveto(x, "watched.vekpat", id_), 0);
    t_filewatcher *w = filewatcherclient_watcher(x->p_filewatcher);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->w_started, 1);
    EXPECT_STREQ(w->w_filename, "watched.vekpat");
    EXPECT_EQ(w->w_path, id_);
    // Saved over itself with more text: the same watcher runs on and has seen the new file, so
    // its check finds no change.
    object_attr_setsym(&x->p_ob, S("title"), S("a longer title than before"));
    ASSERT_EQ(jpatcher_saveto(x, "watched.vekpat", id_), 0);
    EXPECT_EQ(filewatcherclient_watcher(x->p_filewatcher), w);
    EXPECT_EQ(w->w_started, 1);
    EXPECT_EQ(static_cast<uintmax_t>(w->w_size),
              std::filesystem::file_size(app_ + "/watched.vekpat"));
    // Saved under another name: a watcher of that file.
    ASSERT_EQ(jpatcher_saveto(x, "renamed.vekpat", id_), 0);
    w = filewatcherclient_watcher(x->p_filewatcher);
    ASSERT_NE(w, nullptr);
    EXPECT_STREQ(w->w_filename, "renamed.vekpat");
    EXPECT_EQ(w->w_started, 1);
    object_free(x);
}

TEST_F(SaveTest, AFailedSaveKeepsTheOldFileAndTheName) {
    t_jpatcher *x = new_patcher();
    ASSERT_EQ(jpatcher_saveto(x, "kept.vekpat", id_), 0);
    std::string before = read_file(app_ + "/kept.vekpat");
    tree_.file("app/other.vekpat/inside", "x"); // a folder cannot be replaced by the file
    ConsoleCapture capture;
    EXPECT_NE(jpatcher_saveto(x, "other.vekpat", id_), 0);
    EXPECT_TRUE(capture.postedContaining("jpatcher_saveto: error "));
    EXPECT_TRUE(capture.postedContaining(" writing other.vekpat"));
    EXPECT_EQ(read_file(app_ + "/kept.vekpat"), before);
    EXPECT_TRUE(std::filesystem::is_directory(app_ + "/other.vekpat"));
    size_t entries = 0;
    for (const auto &e : std::filesystem::directory_iterator(app_))
        entries += e.path().filename() != "kept.vekpat" && e.path().filename() != "other.vekpat";
    EXPECT_EQ(entries, 0u); // no temporary file left
    EXPECT_EQ(x->p_filename, S("kept.vekpat"));
    object_free(x);
}

// A save cleans the patcher and its embedded patchers: their views hear "dirty" and take the
// unsaved mark off. A failed save tells nobody and leaves the document dirty.
TEST_F(SaveTest, ASaveTellsTheViewsOfEachPatcherItCleaned) {
    t_jpatcher *x = new_patcher();
    t_jpatcher *sub = box_subpatcher(new_box(x, R"({"vekclass": "ptest_sub", "patcher": {}})"));
    ASSERT_NE(sub, nullptr);
    RecordingView *outer = view_new(x);
    RecordingView *inner = view_new(sub);
    t_atom rgba[4];
    for (t_atom &a : rgba)
        atom_setfloat(&a, 0.5);
    ASSERT_EQ(jpatchercontroller_setpatcherattr_values(jpatcher_get_controller(&sub->p_ob),
                                                       S("bgcolor"), 4, rgba),
              VEK_ERR_NONE);
    ASSERT_EQ(object_attr_getlong(&x->p_ob, S("dirty")), 1);
    auto told = [](RecordingView *v) {
        return std::count(v->log->begin(), v->log->end(), "patchernotify dirty");
    };
    outer->log->clear();
    inner->log->clear();
    tree_.file("app/refused.vekpat/inside", "x"); // a folder cannot be replaced by the file
    ConsoleCapture capture;
    EXPECT_NE(jpatcher_saveto(x, "refused.vekpat", id_), 0);
    EXPECT_EQ(told(outer), 0);
    EXPECT_EQ(told(inner), 0);
    EXPECT_EQ(object_attr_getlong(&x->p_ob, S("dirty")), 1);

    ASSERT_EQ(jpatcher_saveto(x, "cleaned.vekpat", id_), 0);
    EXPECT_EQ(object_attr_getlong(&x->p_ob, S("dirty")), 0);
    EXPECT_EQ(object_attr_getlong(&sub->p_ob, S("dirty")), 0);
    EXPECT_EQ(told(outer), 1);
    EXPECT_EQ(told(inner), 1);
    view_free(inner, sub);
    view_free(outer, x);
    object_free(x);
}

TEST_F(SaveTest, ASaveKeepsTheFilesPermissionBitsAndWritesThroughALink) {
    t_jpatcher *x = new_patcher();
    std::string real = tree_.file("elsewhere/real.vekpat", "old");
    std::filesystem::permissions(real, std::filesystem::perms(0640));
    std::filesystem::create_symlink(real, app_ + "/linked.vekpat");
    ASSERT_EQ(jpatcher_saveto(x, "linked.vekpat", id_), 0);
    EXPECT_TRUE(std::filesystem::is_symlink(app_ + "/linked.vekpat"));
    EXPECT_EQ(read_file(real), fixture("empty.vekpat"));
    EXPECT_EQ(std::filesystem::status(real).permissions(), std::filesystem::perms(0640));
    object_free(x);
}

// Every allocation of a save fails in turn: a save that fails says so and leaves the old file
// byte for byte; one that goes on regardless writes the whole patcher.
TEST_F(SaveTest, ASaveThatRunsOutOfMemoryFailsAndKeepsTheOldFile) {
    t_jpatcher *x = new_patcher();
    new_box(x, R"({"vekclass": "ptest_color", "varname": "kept", "level": 3})");
    new_box(x, R"({"vekclass": "ptest_text", "text": "one line", "fontsize": 2})");
    new_box(x, R"({"vekclass": "ptest_dict", "patching_rect": [1, 2, 30, 40]})");
    object_attr_setsym(&x->p_ob, S("title"), S("swept"));
    ConsoleCapture quiet;
    t_atom_long failures = allocation_faults::sweep(app_ + "/swept.vekpat", "old patcher", [&] {
        return jpatcher_saveto(x, "swept.vekpat", id_);
    });
    EXPECT_GT(failures, 0);
    object_free(x);
}

TEST_F(SaveTest, TheLoaderBuildsTheSavedPatcherAgain) {
    t_jpatcher *x = new_patcher();
    new_box(x, R"({"vekclass": "ptest_color", "varname": "kept", "level": 3})");
    ASSERT_EQ(jpatcher_saveto(x, "built.vekpat", id_), 0);
    std::string name = "built.vekpat";
    auto *y = reinterpret_cast<t_jpatcher *>(fileload(name.data(), id_));
    ASSERT_NE(y, nullptr);
    EXPECT_EQ(jpatcher_count(y), 1);
    EXPECT_EQ(y->p_filename, S("built.vekpat"));
    EXPECT_EQ(patcher_tojson(y), patcher_tojson(x));
    object_free(y);
    object_free(x);
}

TEST_F(SaveTest, APluginBoxAddsItsFileToTheDependencyCache) {
    std::filesystem::copy_file(std::string(VEK_TEST_PLUGINS_DIR) + "/ptestbox.vke",
                               app_ + "/ptestbox.vke");
    t_jpatcher *x = new_patcher();
    t_jbox *b = new_box(x, R"({"vekclass": "ptestbox", "patching_rect": [1, 2, 30, 40]})");
    ASSERT_NE(b, nullptr);
    new_box(x, R"({"vekclass": "ptestbox"})"); // one entry per class
    std::string json = patcher_tojson(x);
    size_t at = json.find("\"name\" : \"ptestbox.vke\"");
    ASSERT_NE(at, std::string::npos) << json;
    EXPECT_EQ(json.find("\"name\" : \"ptestbox.vke\"", at + 1), std::string::npos);
    EXPECT_NE(json.find("\"type\" : \"iLaF\"", at), std::string::npos);
    object_free(x);
}

TEST(JpatcherFile, ArgumentsInBoxKeysAreReplacedAndSavedAsWritten) {
    t_atom args[2];
    atom_setlong(args, 1001);
    atom_setlong(args + 1, 5);
    t_jpatcher *x = patcher_fromjson(
        R"({"patcher": {"boxes": [{"box": {"vekclass": "ptest_color", "level": "#1"}}]}})",
        {args[0], args[1]});
    ASSERT_NE(x, nullptr);
    ASSERT_EQ(jpatcher_count(x), 1);
    auto *b = static_cast<t_jbox *>(linklist_getindex(x->p_boxes, 0));
    EXPECT_EQ(object_attr_getlong(&b->b_ob, S("level")), 5);
    std::string json = patcher_tojson(x);
    EXPECT_NE(json.find("\"level\" : \"#1\""), std::string::npos) << json;
    EXPECT_FALSE(has_key(json, "frozen_box_attributes")); // frozen by the replacement only
    object_free(x);
}

// Saving, loading and saving again give the same text, also for entries the loader takes only in
// part: a short "rect" given to an object box sets a presentation rectangle without width or
// height, which loading would not take, so it is not written (zeros when imprinting); a box
// starts with the patcher's font size, but at least the smallest size a box takes.
TEST(JpatcherFile, SavingWhatWasLoadedGivesTheSameText) {
    struct Case {
        const char *patcher; // keys of the patcher before its one box
        const char *box;     // the box entry after "vekclass"
        const char *saved;   // a part of the first save
        const char *absent;  // a key the first save lacks, or null
    };
    const Case cases[] = {
        {"", R"("newobj", "text": "jfnosuch", "rect": [10])", "\"patching_rect\" : [ 10.0, 0.0",
         "presentation_rect"},
        {"", R"("newobj", "text": "jfnosuch", "rect": [10, 20])",
         "\"patching_rect\" : [ 10.0, 20.0", "presentation_rect"},
        {"", R"("newobj", "text": "jfnosuch", "rect": [5, 5, 0, 0])",
         "\"patching_rect\" : [ 5.0, 5.0", "presentation_rect"},
        {R"("imprint": 1,)", R"("newobj", "text": "jfnosuch", "rect": [10, 20])",
         "\"presentation_rect\" : [ 0.0, 0.0, 0.0, 0.0 ]", nullptr},
        {"", R"("ptest_color", "presentation_rect": [10, 20, 30])", "\"vekclass\"",
         "presentation_rect"},
        {R"("default_fontsize": 0.001,)", R"("ptest_text")", "\"fontsize\" : 4.0", nullptr},
        {R"("default_fontsize": 0.001,)", R"("newobj", "text": "jfnosuch")", "\"fontsize\" : 4.0",
         nullptr},
    };
    ConsoleCapture quiet; // the placeholders' "no such object"
    for (const Case &c : cases) {
        std::string text = std::string(R"({"patcher": {"fileversion": 1, )") + c.patcher +
                           R"("boxes": [{"box": {"vekclass": )" + c.box + "}}]}}";
        t_jpatcher *x = patcher_fromjson(text);
        ASSERT_NE(x, nullptr) << text;
        std::string saved = patcher_tojson(x);
        object_free(x);
        EXPECT_NE(saved.find(c.saved), std::string::npos) << text << "\n" << saved;
        if (c.absent) {
            EXPECT_EQ(saved.find(c.absent), std::string::npos) << text << "\n" << saved;
        }
        t_jpatcher *y = patcher_fromjson(saved);
        ASSERT_NE(y, nullptr) << saved;
        EXPECT_EQ(patcher_tojson(y), saved) << text;
        object_free(y);
    }
}

// A box's width settles where its text lays out no wider: lines of a text that breaks at blanks
// hang a fraction past the box (the blanks are measured), so that the width the text asks for
// asks for more again. Loading a box at its settled width with the line count saved there
// changes nothing, also for a box whose line count no width gives ("linecount" 1, the default,
// for a text of many lines), for one whose text has bytes that are not UTF-8, and for one placed
// by an old file's "rect", which the box takes after its text was fitted: narrower than a
// character, or at a width its text hangs past, the box is made ready at its settled width.
TEST(JpatcherFile, ABoxLoadsAgainAtTheWidthItSaved) {
    std::string words;
    for (int i = 0; i < 200; ++i)
        words += " w" + std::to_string(i);
    auto box = [](const std::string &keys, const std::string &text) {
        return R"({"patcher": {"fileversion": 1, "default_fontsize": 0.001, "boxes": [{"box": {)" +
               keys + R"("vekclass": "newobj", "text": ")" + text + R"("}}]}})";
    };
    struct Case {
        const char *what;
        std::string file;
    };
    const Case cases[] = {
        {"a long text of bytes that are not UTF-8 at the smallest font",
         fixture("hanging_text.json")},
        {"not UTF-8, then words", box("", std::string(25, '\x93') + words)},
        {"words at the smallest font", box("", words)},
        {"words given a width and line count",
         box(R"("patching_rect": [0, 0, 100, 20], "linecount": 27, )", words)},
        {"an old rectangle narrower than a character", fixture("narrow_rect.json")},
        {"an old rectangle the text hangs past",
         R"({"patcher": {"fileversion": 0, "default_fontsize": 9, "boxes": [{"box": {)"
         R"("vekclass": "newobj", "text": "16, 17, 18, 19, 20", "rect": [5, 100, 38, 8]}}]}})"},
    };
    ConsoleCapture quiet; // the placeholders' "no such object"
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        t_jpatcher *x = patcher_fromjson(c.file);
        ASSERT_NE(x, nullptr);
        const std::string saved = patcher_tojson(x);
        object_free(x);
        t_jpatcher *y = patcher_fromjson(saved);
        ASSERT_NE(y, nullptr) << saved;
        EXPECT_EQ(patcher_tojson(y), saved);
        object_free(y);
    }
}
