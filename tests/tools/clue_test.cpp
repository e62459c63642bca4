// clue tests: the clue table read from a clue file, the texts and highlight flag kept between
// calls, what the clue object tells its display and its listeners, and bad clue files.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/console_capture.h"
#include "tools/clue.h"
#include "tools/tools_init.h"
#include "vek.h"
#include "vek_preferences.h"

namespace {

// Drives the clue functions through a recording display and a recording status hook, then compares
// what was recorded with the exact sequence expected. The clue state and the preferences outlast a
// single test, so the fixture resets the clue state around each one, and tests that change
// preferences or the quitting flag write a value back at the end. Clue files come from the
// fixtures folder or are written to the temporary folder just before they are read.
struct Lookup {
    const char *cls;
    const char *element;
    bool found;
    const char *headline;
    const char *text;
};

t_pathid folder_of(const std::string &fullname) {
    t_pathid path = 0;
    char name[MAX_PATH_CHARS];
    EXPECT_EQ(path_frompathname(fullname.c_str(), &path, name), 0) << fullname;
    return path;
}

t_pathid fixture_folder() {
    return folder_of(std::string(VEK_FIXTURES_DIR) + "/tools/vekclues.json");
}

// A failed ASSERT here leaves only this helper, and the calling test goes on with the failure
// recorded.
void write_temp(const char *name, const std::string &text) {
    char folder[MAX_PATH_CHARS];
    ASSERT_EQ(path_topathname(path_tempfolder(), "", folder), 0);
    std::string full = std::string(folder) + "/" + name;
    FILE *f = std::fopen(full.c_str(), "wb");
    ASSERT_TRUE(f);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

// One call to the display's texts function. The defaulted comparison lets a test check a whole
// sequence of calls in one EXPECT_EQ.
struct Shown {
    std::string headline, text;
    t_atom_long flag;
    bool operator==(const Shown &) const = default;
};
std::vector<Shown> g_shown;
int g_showcount = 0;
std::vector<std::string> g_status;

void record_show() {
    ++g_showcount;
}
void record_texts(const char *headline, const char *text, t_atom_long flag) {
    g_shown.push_back(Shown{headline, text, flag});
}
void record_forget() {}
bool record_getrect(double *) {
    return false;
}
const JClueDisplay kRecorder{record_show, record_texts, record_forget, record_getrect};

// Puts the frame's class name before the text, so a linklist used as a frame gives "linklist:
// one".
void record_status(t_object *frame, const char *text) {
    g_status.push_back(std::string(object_classname(frame)->s_name) + ": " + text);
}

class ClueTest : public ::testing::Test {
  protected:
    // The texts and flag are blanked before the recorder is installed, and the records are cleared
    // last, so nothing from the reset counts as output of the test.
    void SetUp() override {
        jclue_initclass();
        jclue_free();
        jclue_set("", 0, "");
        jclue_setdisplay(&kRecorder);
        g_shown.clear();
        g_showcount = 0;
        g_status.clear();
    }
    // Takes the status hook out as well, since the listener test sets it and does not remove it
    // itself.
    void TearDown() override {
        jclue_free();
        jclue_setdisplay(nullptr);
        jcluelistener_setstatushook(nullptr);
    }
};

TEST_F(ClueTest, TheTableHoldsTheClueFilesElementsByClassAndId) {
    ConsoleCapture console;
    ASSERT_EQ(jclue_readfile("vekclues.json", fixture_folder()), 0);
    const Lookup cases[] = {
        {"vekwindow", "object", true, "Object", "The object that posted the message."},
        {"vekwindow", "message", true, "Message", "What was posted."},
        {"vekwindow", "", true, "Numbered", "Stored under no name."},
        {"vekwindow", "12", false, "", ""},
        {"vekwindow", "headonly", true, "Only a headline", ""},
        {"vekwindow", "order", false, "", ""},
        {"empty", "object", false, "", ""},
        {"twice", "first", false, "", ""},
        {"twice", "second", true, "Second", "two"},
        {"nosuchclass", "object", false, "", ""},
    };
    for (const Lookup &c : cases) {
        // A marker value: a lookup that reports success without filling its outputs would fail the
        // comparisons below.
        t_symbol *headline = gensym("unset");
        t_symbol *text = gensym("unset");
        bool found = jclue_lookup(gensym(c.cls), gensym(c.element), &headline, &text);
        EXPECT_EQ(found, c.found) << c.cls << " " << c.element;
        // For a row that must be missing only the result is checked; its empty texts are
        // placeholders.
        if (!found) continue;
        EXPECT_STREQ(headline->s_name, c.headline) << c.cls << " " << c.element;
        EXPECT_STREQ(text->s_name, c.text) << c.cls << " " << c.element;
    }
    EXPECT_TRUE(console.lines().empty());
}

TEST_F(ClueTest, AMissingClueFileEmptiesTheTableQuietly) {
    ConsoleCapture console;
    // Fills the table first, so the failed lookup below shows that the missing file emptied it,
    // not that it was empty all along.
    ASSERT_EQ(jclue_readfile("vekclues.json", fixture_folder()), 0);
    EXPECT_EQ(jclue_readfile("no_such_clues.json", fixture_folder()), 0);
    EXPECT_FALSE(jclue_lookup(gensym("vekwindow"), gensym("object"), nullptr, nullptr));
    EXPECT_TRUE(console.lines().empty());
}

TEST_F(ClueTest, AMalformedClueFileGivesOneConsoleErrorAndNoClues) {
    // A dictionary cut short, an array at the top level, an empty file and bytes that are no JSON.
    const char *bad[] = {"{\"clues\": [ {\"class\": \"x\", ", "[1, 2, 3]", "", "\x01\x02 not json"};
    for (const char *text : bad) {
        // Refilled on each round, so each bad file has to empty a full table.
        ASSERT_EQ(jclue_readfile("vekclues.json", fixture_folder()), 0);
        write_temp("vek_bad_clues.json", text);
        // Created inside the loop, so the single line expected below belongs to this file alone.
        ConsoleCapture console;
        EXPECT_NE(jclue_readfile("vek_bad_clues.json", path_tempfolder()), 0) << text;
        EXPECT_FALSE(jclue_lookup(gensym("vekwindow"), gensym("object"), nullptr, nullptr));
        // An ASSERT, because the next checks index the first line.
        ASSERT_EQ(console.lines().size(), 1u) << text;
        EXPECT_EQ(console.lines()[0].kind, 1);
        EXPECT_EQ(console.lines()[0].text,
                  "vek_bad_clues.json: not a clue file (no JSON dictionary); no clues are shown");
    }
}

TEST_F(ClueTest, AWellFormedFileOfTheWrongShapeGivesNoCluesAndNoError) {
    // All three parse as dictionaries, but "clues" is absent, a number, or an array whose entries
    // have the wrong types.
    const char *odd[] = {"{}", "{\"clues\": 3}", "{\"clues\": [\"a\", 1, {\"elements\": 7}]}"};
    for (const char *text : odd) {
        write_temp("vek_odd_clues.json", text);
        ConsoleCapture console;
        EXPECT_EQ(jclue_readfile("vek_odd_clues.json", path_tempfolder()), 0) << text;
        EXPECT_FALSE(jclue_lookup(gensym("vekwindow"), gensym("object"), nullptr, nullptr));
        EXPECT_TRUE(console.lines().empty()) << text;
    }
}

TEST_F(ClueTest, TheFlagIsKeptByNegativeFlagsAndByClearing) {
    // Makes the clue object; without one the texts would be kept but not sent to the display.
    jclue_get();
    EXPECT_EQ(jclue_set("Head", 1, "Text"), 1);
    // The flag of -1 leaves the 1 set before in force, and the call returns the flag that results.
    // Clearing then sends empty texts still with flag 1, until an explicit 0 replaces it.
    EXPECT_EQ(jclue_set("Next", -1, "More"), 1);
    jclue_clear();
    EXPECT_EQ(jclue_set("Plain", 0, "Back"), 0);
    EXPECT_EQ((g_shown),
              (std::vector<Shown>{
                  {"Head", "Text", 1}, {"Next", "More", 1}, {"", "", 1}, {"Plain", "Back", 0}}));
}

TEST_F(ClueTest, WithoutAClueObjectTheTextsAreOnlyKeptAndShownWhenItShows) {
    // There is no jclue_get before this, so the display hears nothing until jclue_show delivers
    // the kept texts once.
    jclue_set("Early", 1, "Before the window");
    EXPECT_TRUE(g_shown.empty());
    jclue_show();
    EXPECT_EQ(g_showcount, 1);
    EXPECT_EQ(g_shown, (std::vector<Shown>{{"Early", "Before the window", 1}}));
}

TEST_F(ClueTest, TheStoredCopyPassedBackIsKept) {
    jclue_set("Head", 0, "Text");
    const char *headline = jclue_headline();
    const char *text = jclue_text();
    // The arguments point into the clue's own storage. EXPECT_EQ on char pointers compares
    // addresses, so the checks show that the stored copies stayed where they were, and the last
    // one that the content survived too.
    jclue_set(jclue_headline(), -1, jclue_text());
    EXPECT_EQ(jclue_headline(), headline);
    EXPECT_EQ(jclue_text(), text);
    EXPECT_STREQ(jclue_text(), "Text");
}

TEST_F(ClueTest, AnEntryIsShownWithFlagZeroOnlyWhenTheTableHasIt) {
    ASSERT_EQ(jclue_readfile("vekclues.json", fixture_folder()), 0);
    jclue_get();
    jclue_set("Kept", 1, "as it was");
    // An element the table lacks must leave the current texts alone, so "Kept" is still the
    // headline afterwards.
    jclue_showentry(gensym("vekwindow"), gensym("nosuchelement"));
    EXPECT_STREQ(jclue_headline(), "Kept");
    jclue_showentry(gensym("vekwindow"), gensym("message"));
    EXPECT_STREQ(jclue_headline(), "Message");
    EXPECT_STREQ(jclue_text(), "What was posted.");
    // The flag was 1 from the "Kept" call, so 0 here comes from showing the entry.
    EXPECT_EQ(jclue_flag(), 0);
}

TEST_F(ClueTest, ListenersWriteEachTextToTheirFramesStatusBarUntilFreed) {
    jcluelistener_setstatushook(record_status);
    // A linklist serves as the frame; the hook needs only an object with a class name.
    t_object *frame = static_cast<t_object *>(object_new(gensym("nobox"), gensym("linklist")));
    t_object *first = jcluelistener_new(frame);
    t_object *second = jcluelistener_new(frame);
    ASSERT_TRUE(first && second);
    jclue_set("Head", 0, "one");
    // With two listeners "one" is written twice, with one left "two" is written once, and "three"
    // reaches nobody.
    object_free(second);
    jclue_set("Head", 0, "two");
    object_free(first);
    jclue_set("Head", 0, "three");
    EXPECT_EQ(g_status,
              (std::vector<std::string>{"linklist: one", "linklist: one", "linklist: two"}));
    object_free(frame);
}

TEST_F(ClueTest, TheClueObjectsAttributesAreTheTextsShown) {
    t_object *clue = jclue_get();
    jclue_set("Head", 0, "Body");
    // Symbols are interned, so equal pointers mean equal texts.
    EXPECT_EQ(object_attr_getsym(clue, gensym("headline")), gensym("Head"));
    EXPECT_EQ(object_attr_getsym(clue, gensym("text")), gensym("Body"));
}

} // namespace

namespace {

std::vector<double> pref_floats(const char *key) {
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    std::vector<double> values;
    // A preference that cannot be read gives an empty vector, which then fails the caller's
    // comparison.
    if (preferences_getatoms(key, &ac, &av) != 0) return values;
    for (t_atom_long i = 0; i < ac; ++i)
        values.push_back(atom_getfloat(av + i));
    // The atoms were allocated for the caller, so they are freed once their values are copied.
    sysmem_freeptr(av);
    return values;
}

void set_pref_floats(const char *key, std::vector<double> values) {
    std::vector<t_atom> atoms(values.size());
    for (size_t i = 0; i < values.size(); ++i)
        atom_setfloat(&atoms[i], values[i]);
    ASSERT_EQ(preferences_setatoms(key, static_cast<t_atom_long>(atoms.size()), atoms.data()), 0);
}

TEST_F(ClueTest, ThePreferenceRectangleKeepsSidesOfAtLeast50) {
    // The last two numbers are the sides: 20 is raised to 50 and 300 stays. In the second case 140
    // stays and 30 becomes 50.
    set_pref_floats("cluewindow_rect", {10, 20, 20, 300});
    EXPECT_EQ(pref_floats("cluewindow_rect"), (std::vector<double>{10, 20, 50, 300}));
    set_pref_floats("cluewindow_rect", {200, 200, 140, 30});
    EXPECT_EQ(pref_floats("cluewindow_rect"), (std::vector<double>{200, 200, 140, 50}));
    // Leaves a rectangle of ordinary size behind for whatever runs later in this process.
    set_pref_floats("cluewindow_rect", {200, 200, 140, 300});
}

TEST_F(ClueTest, ClosingTheWindowAtQuitKeepsItOpeningAtTheNextStart) {
    t_object *vek = gensym("vek")->s_thing;
    ASSERT_TRUE(vek);
    const double rect[4] = {1, 2, 140, 300};
    struct Case {
        t_atom_long quitting;
        bool startup;
    };
    // Hiding the window with quitting at 0 turns opening at start-up off; with quitting at 1 it
    // stays on.
    for (Case c : {Case{0, false}, Case{1, true}}) {
        // Shown again on each round, because the first round's hiding has turned start-up opening
        // off.
        jclue_show();
        EXPECT_TRUE(jclue_startupvisible());
        object_attr_setlong(vek, gensym("quitting"), c.quitting);
        jclue_windowhidden(rect);
        EXPECT_EQ(jclue_startupvisible(), c.startup) << c.quitting;
        EXPECT_EQ(preferences_getchar("cluewindow_startup"), c.startup ? 1 : 0);
    }
    // The flag sits on the shared application object, so it must not stay at 1 for later tests.
    object_attr_setlong(vek, gensym("quitting"), 0);
    EXPECT_EQ(pref_floats("cluewindow_rect"), (std::vector<double>{1, 2, 140, 300}));
    set_pref_floats("cluewindow_rect", {200, 200, 140, 300});
}

TEST_F(ClueTest, ANewBackgroundColourRedrawsTheTextsShown) {
    jclue_get();
    jclue_set("Head", 1, "Text");
    // Drops the call made by jclue_set, so the one entry expected below can only come from the
    // colour change.
    g_shown.clear();
    set_pref_floats("cluewindow_bgcolor", {0.5, 0.5, 0.5, 1});
    EXPECT_EQ(pref_floats("cluewindow_bgcolor"), (std::vector<double>{0.5, 0.5, 0.5, 1}));
    // 0.5 has an exact binary form, so a plain equality check is enough.
    EXPECT_EQ(jclue_colour(CLUE_BACKGROUND).red, 0.5);
    EXPECT_EQ(g_shown, (std::vector<Shown>{{"Head", "Text", 1}}));
    // Replaces the grey, so it does not stay in the preferences for later tests.
    set_pref_floats("cluewindow_bgcolor", {250 / 255., 1., 206 / 255., 1.});
}

} // namespace
