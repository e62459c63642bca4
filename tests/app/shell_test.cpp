// program shell tests without windows: the alert dialog's texts and answers, the user history
// and its file, recent files and their file, the key-command tables, the application object's
// menu messages and the commands of the program's interface definition.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/app_init.h"
#include "app/keycommands.h"
#include "app/ouch.h"
#include "storage/prefs/preferences.h"
#include "app/recent.h"
#include "app/userhistory.h"
#include "app/vekmenus.h"
#include "app/windowlist.h"
#include "runtime/host/class.h"
#include "runtime/host/qelem.h"
#include "tests/app/app_test_support.h"
#include "tests/support/unique_name.h"
#include "tests/ui/jmenu_test_support.h"
#include "tests/doubles/app_shell.h"
#include "tests/support/console_capture.h"
#include "vek.h"
#include "vek_json.h"
#include "vek_path.h"
#include "vek_jmenu.h"
#include "vek_preferences.h"
#include "vek_stringobj.h"

namespace {

// Each alert shown through record_alert, in order. The fixture empties it before a test; within a
// test it grows unless the test clears it.
std::vector<AlertTexts> g_alerts;
// The button the next alerts answer with, counted from 1 at the left; 0 stands for an alert closed
// from its frame.
short g_answer = 1;

short record_alert(const AlertTexts &texts) {
    g_alerts.push_back(texts);
    return g_answer;
}

// Puts record_alert in the place of the dialog, so that alerts return at once and their texts can
// be examined. TearDown puts back the recorder the other tests of the program rely on.
class AlertTest : public ::testing::Test {
  protected:
    void SetUp() override {
        g_alerts.clear();
        g_answer = 1;
        alert_setanswer(record_alert);
    }
    void TearDown() override { alert_setanswer(app_alertrecorder); }
};

TEST_F(AlertTest, EntryPointsShowTheirButtonsAndAnswerTheButtonPressed) {
    struct Case {
        std::function<short()> show;
        const char *message;
        const char *buttons[3];
    };
    const Case cases[] = {
        {[] { return advise("Replace %d boxes?", 3); },
         "Replace 3 boxes?",
         {"Yes", "No", "Cancel"}},
        {[] { return wind_advise("Save changes to %s?", "a.vekpat"); },
         "Save changes to a.vekpat?",
         {"Save", "Don't Save", "Cancel"}},
        {[] { return advise_explain("Title", "Why", "One", nullptr, "Three"); },
         "Title",
         {"One", "", "Three"}},
    };
    for (const Case &c : cases) {
        g_alerts.clear();
        // 2 is neither the first button nor the last, so a function that answers with a fixed
        // default would be noticed.
        g_answer = 2;
        EXPECT_EQ(c.show(), 2) << c.message;
        ASSERT_EQ(g_alerts.size(), 1u) << c.message;
        EXPECT_EQ(g_alerts[0].message, c.message);
        // All three places are compared. A button given as null, as in the last case, must come
        // out as an empty text and not move the third one up.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(g_alerts[0].buttons[i], c.buttons[i]) << c.message << " " << i;
    }
    // The list was cleared at the start of each case, so entry 0 is the alert of the last one, the
    // only case that gives an explanation.
    EXPECT_EQ(g_alerts[0].explanation, "Why");
}

TEST_F(AlertTest, TextsAreCutToTheirRoomAndNeverReadAsFormats) {
    // 616 characters, longer than any limit below. The percent signs would fetch arguments that
    // were never passed, and %n would even write to memory, if one of these texts were used as a
    // format.
    const std::string name = "50%s %d %n done " + std::string(600, 'x');
    advise_explain(name.c_str(), name.c_str(), name.c_str(), "b", "c");
    ASSERT_EQ(g_alerts.size(), 1u);
    // The message and the explanation keep 511 bytes each, a button keeps 127.
    EXPECT_EQ(g_alerts[0].message, name.substr(0, 511));
    EXPECT_EQ(g_alerts[0].explanation, name.substr(0, 511));
    EXPECT_EQ(g_alerts[0].buttons[0], name.substr(0, 127));
    // A multi-byte character across the limit is left out whole.
    const std::string wide = std::string(126, 'a') + "\xC3\xA9";
    // The accented letter takes bytes 127 and 128, so a plain cut at 127 would leave half of it
    // and make the text invalid UTF-8. The expected result is the 126 letters before it.
    advise_explain("m", nullptr, wide.c_str(), nullptr, nullptr);
    EXPECT_EQ(g_alerts.back().buttons[0], std::string(126, 'a'));
    // ouchstring does take a format, and its formatted text has a smaller limit of its own: of the
    // 400 letters 255 remain.
    ouchstring("%s", std::string(400, 'y').c_str());
    EXPECT_EQ(g_alerts.back().message.size(), 255u);
    EXPECT_EQ(g_alerts.back().buttons[0], "OK");
    EXPECT_EQ(g_alerts.back().buttons[2], "");
}

TEST_F(AlertTest, NoCancelHidesTheThirdButtonOfTheNextAlertOnly) {
    // The request is used up by the next alert: the first loses its Cancel, the second has it
    // again without any call to bring it back.
    wind_nocancel();
    wind_advise("first");
    wind_advise("second");
    ASSERT_EQ(g_alerts.size(), 2u);
    EXPECT_EQ(g_alerts[0].buttons[2], "");
    EXPECT_EQ(g_alerts[1].buttons[2], "Cancel");
}

TEST_F(AlertTest, ClosingFromTheFrameAnswersTheLastButtonPressed) {
    g_answer = 3;
    EXPECT_EQ(advise("one"), 3);
    // The remembered answer is shared by the entry points: after the 3 a closed alert gives 3, and
    // after the 1 a closed wind_advise gives the 1 that advise received.
    g_answer = 0; // closed from its frame
    EXPECT_EQ(advise("two"), 3);
    g_answer = 1;
    EXPECT_EQ(advise("three"), 1);
    g_answer = 0;
    EXPECT_EQ(wind_advise("four"), 1);
}

TEST_F(AlertTest, AnAlertFromAnotherThreadWaitsForTheMainThreadAndASecondIsDropped) {
    std::thread other([] {
        ouchstring("from a thread %d", 1);
        ouchstring("from a thread %d", 2);
    });
    // The join comes before the look at g_alerts, so both calls have surely returned and the list
    // is not read while another thread might add to it.
    other.join();
    EXPECT_TRUE(g_alerts.empty());
    // Plays the part of the main thread's event loop, serving the queue until nothing waits. The
    // second text was sent while the first still waited, so only one alert may appear.
    while (qelem_countwaiting(1) > 0)
        qelem_service(1);
    ASSERT_EQ(g_alerts.size(), 1u);
    EXPECT_EQ(g_alerts[0].message, "from a thread 1");
}

// The date that test_clock gives to new history entries; a test moves it forward by hand instead
// of waiting for real time to pass.
t_atom_long g_now = 100;
t_atom_long test_clock() {
    return g_now;
}

class UserhistoryFileTest : public ::testing::Test {
  protected:
    // The base folder is set before the history is cleared, so that whatever the history reads or
    // writes from then on belongs to this test and not to the user's own file.
    void SetUp() override {
        preferences_setbasefolder(base_.root().c_str());
        userhistory_clear();
        userhistory_setclock(test_clock);
    }
    void TearDown() override {
        // A null clock takes test_clock out again, so later entries no longer get their dates from
        // g_now.
        userhistory_setclock(nullptr);
        userhistory_clear();
        startup_headlessfolders();
    }
    std::string file() const {
        return base_.root() + "/Orrelow/Vek 6 Preferences Files/userhistory.vekpref";
    }
    TempFolder base_;
};

TEST_F(UserhistoryFileTest, TheSameTextTwiceLeavesOneEntryInFrontWithTheNewerDate) {
    t_symbol *cat = gensym("uhf_cat");
    g_now = 100;
    userhistory_add(cat, gensym("metro"), gensym("object"), nullptr);
    userhistory_add(cat, gensym("line"), gensym("object"), nullptr);
    // The clock moves on before the text is added again. The entry must then go from the back to
    // the front and take the date 250, while the number of entries stays 2.
    g_now = 250;
    userhistory_add(cat, gensym("metro"), gensym("object"), nullptr);
    t_atom_long n = 0;
    t_symbol **texts = nullptr;
    userhistory_getentries(cat, "", &n, &texts, nullptr);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(texts[0], gensym("metro"));
    EXPECT_EQ(texts[1], gensym("line"));
    // The array belongs to the caller but the symbols in it do not, so only the array is freed.
    sysmem_freeptr(texts);
    EXPECT_EQ(userhistory_getdate(cat, gensym("metro")), 250);
}

TEST_F(UserhistoryFileTest, TheFileReadsBackAndAnEntryWithoutOtherTextIsWrittenWithoutTheKey) {
    std::ofstream(base_.root() + "/probe").close();
    // Makes the preferences folder first, because an ofstream creates a file but no missing
    // folders.
    ASSERT_EQ(preferences_path(nullptr, 1, nullptr), VEK_ERR_NONE);
    std::ofstream(file()) << "{ \"newobj\" : [ { \"kind\" : \"object\", \"date\" : 7, \"text\" : "
                             "\"metro 100\" }, { \"kind\" : \"object\", \"othertext\" : \"o\", "
                             "\"date\" : 8, \"text\" : \"line\" }, 12, { \"text\" : 5 } ] }";
    t_atom_long n = 0;
    t_symbol **texts = nullptr, **kinds = nullptr;
    // No call reads the file explicitly: asking for the entries brings it in. The file must
    // therefore be written after the clear in SetUp and before this line.
    userhistory_getentries(gensym("newobj"), "", &n, &texts, &kinds);
    ASSERT_EQ(n, 4); // elements that are not entries read as empty texts
    EXPECT_EQ(texts[0], gensym("metro 100"));
    EXPECT_EQ(texts[1], gensym("line"));
    EXPECT_EQ(texts[2], gensym(""));
    EXPECT_EQ(texts[3], gensym(""));
    EXPECT_EQ(kinds[3], gensym(""));
    sysmem_freeptr(texts);
    sysmem_freeptr(kinds);
    EXPECT_EQ(userhistory_getdate(gensym("newobj"), gensym("line")), 8);
    // Writes the entries out so that their form in the file can be examined: the first has no
    // other text and must lack the key altogether, not hold an empty one.
    userhistory_save();
    t_dictionary *d = nullptr;
    ASSERT_EQ(preferences_readdictionary("userhistory.vekpref", &d), VEK_ERR_NONE);
    t_atomarray *entries = nullptr;
    ASSERT_EQ(dictionary_getatomarray(d, gensym("newobj"), &entries), VEK_ERR_NONE);
    t_atom first, second;
    ASSERT_EQ(atomarray_getindex(entries, 0, &first), VEK_ERR_NONE);
    ASSERT_EQ(atomarray_getindex(entries, 1, &second), VEK_ERR_NONE);
    auto *one = static_cast<t_dictionary *>(atom_getobj(&first));
    auto *two = static_cast<t_dictionary *>(atom_getobj(&second));
    EXPECT_FALSE(dictionary_hasentry(one, gensym("othertext")));
    EXPECT_TRUE(dictionary_hasentry(two, gensym("othertext")));
    t_atom_long date = 0;
    dictionary_getlong(one, gensym("date"), &date);
    EXPECT_EQ(date, 7);
    // The entries were only borrowed from the dictionary, so freeing it ends the use of one and
    // two as well.
    object_free(d);
}

TEST_F(UserhistoryFileTest, AnEmptyHistoryWritesNoFile) {
    userhistory_fromdictionary(nullptr);
    userhistory_save();
    // A stream on a file that does not exist is not good, so this holds only if the save made no
    // file at all.
    EXPECT_FALSE(std::ifstream(file()).good());
}

class RecentTest : public ::testing::Test {
  protected:
    // Two folders are in use: base_ receives the preferences, files_ holds the documents. The 25
    // files are more than the 20 a list keeps, so the limit can be reached with files that exist.
    void SetUp() override {
        preferences_setbasefolder(base_.root().c_str());
        recent_clear();
        char name[MAX_PATH_CHARS];
        ASSERT_EQ(path_frompathname(files_.root().c_str(), &folder_, name), 0);
        for (int i = 0; i < 25; ++i)
            files_.write("f" + std::to_string(i) + ".vekpat", "{}");
    }
    void TearDown() override {
        recent_clear();
        startup_headlessfolders();
        // One of the tests makes a menu and a command, and their tables outlive the fixture, so
        // they are emptied here.
        jmenu_reset();
    }
    // Gives the names without their folder, newest first, for either the documents or the
    // projects. It also checks that each stored path is a full one inside files_, so a wrong
    // folder is noticed in every test that uses it.
    std::vector<std::string> names(bool projects = false) {
        t_atom_long n = 0;
        t_atom *atoms = nullptr;
        recent_getlist(projects, &n, &atoms);
        std::vector<std::string> out;
        for (t_atom_long i = 0; i < n; ++i) {
            const std::string full = atom_getsym(atoms + i)->s_name;
            EXPECT_EQ(full.rfind(files_.root() + "/", 0), 0u) << full;
            out.push_back(full.substr(full.rfind('/') + 1));
        }
        if (atoms) sysmem_freeptr(atoms);
        return out;
    }
    TempFolder base_;
    TempFolder files_;
    t_pathid folder_ = 0;
};

TEST_F(RecentTest, AUseMovesTheFileToTheFrontAndTheListKeepsTwenty) {
    // f1 is used, then f2, then f1 again: the list must hold two entries with f1 in front, not
    // three.
    for (const char *name : {"f1.vekpat", "f2.vekpat", "f1.vekpat"})
        recent_add(name, folder_, VEK_FOURCC('J', 'S', 'O', 'N'), 0);
    EXPECT_EQ(names(), (std::vector<std::string>{"f1.vekpat", "f2.vekpat"}));
    // Adds f0 to f24 in turn. The newest is in front and the 20 kept ones end at f5, since f24
    // down to f5 is 20 files; f1 and f2 from above have been pushed out.
    for (int i = 0; i < 25; ++i)
        recent_add(("f" + std::to_string(i) + ".vekpat").c_str(), folder_, 0, 0);
    std::vector<std::string> all = names();
    ASSERT_EQ(all.size(), static_cast<size_t>(kRecentMax));
    EXPECT_EQ(all.front(), "f24.vekpat");
    EXPECT_EQ(all.back(), "f5.vekpat");
    EXPECT_TRUE(names(true).empty());
    // The type decides the list: this code puts a file among the projects, which are counted apart
    // and were still empty after 25 documents.
    recent_add("f3.vekpat", folder_, VEK_FOURCC('m', 'P', 'r', 'j'), 0);
    EXPECT_EQ(names(true), (std::vector<std::string>{"f3.vekpat"}));
}

TEST_F(RecentTest, TheFileOfRecentItemsReadsBackInTheSameOrder) {
    for (const char *name : {"f1.vekpat", "f2.vekpat", "f3.vekpat"})
        recent_add(name, folder_, VEK_FOURCC('J', 'S', 'O', 'N'), 0);
    recent_add("f4.vekpat", folder_, VEK_FOURCC('m', 'P', 'r', 'j'), 0);
    // There is no save before this, so adding an item must already have written the file. Reading
    // replaces the lists and does not append to them, or each name would appear twice.
    recent_read();
    EXPECT_EQ(names(), (std::vector<std::string>{"f3.vekpat", "f2.vekpat", "f1.vekpat"}));
    EXPECT_EQ(names(true), (std::vector<std::string>{"f4.vekpat"}));
    char full[MAX_PATH_CHARS];
    path_topathname(folder_, "f2.vekpat", full);
    t_recententry *e = recent_findbyname(gensym(full), false);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->type, VEK_FOURCC('J', 'S', 'O', 'N'));
    // The same path is not found among the projects: the flag picks one list and there is no
    // fallback to the other.
    EXPECT_EQ(recent_findbyname(gensym(full), true), nullptr);
    // Clearing must reach the file too; otherwise the read that follows would bring the old names
    // back.
    recent_clear();
    recent_read();
    EXPECT_TRUE(names().empty());
}

TEST_F(RecentTest, RecentfileMessagesSkipPathsThatNameNoFolder) {
    ConsoleCapture capture;
    char full[MAX_PATH_CHARS];
    path_topathname(folder_, "f7.vekpat", full);
    // The first message is complete. The others have a folder that does not exist, no path, or
    // numbers in place of words, and each must leave the list as it is.
    vek_send("recentfile", (std::string("JSON ") + full).c_str());
    vek_send("recentfile", "JSON /no/such/folder/anywhere.vekpat");
    vek_send("recentfile", "JSON");
    vek_send("recentfile", "12 13");
    EXPECT_EQ(names(), (std::vector<std::string>{"f7.vekpat"}));
}

TEST_F(RecentTest, TheMenuShowsEachFileAndItsItemFindsIt) {
    t_jmenu *menu = jmenu_new(gensym("rt_menu"), gensym("Recent"), nullptr, nullptr, nullptr,
                              nullptr, nullptr, nullptr, 0, 0, nullptr);
    t_jcommand *cmd = jcommand_new(gensym("rt_openrecent"), gensym("Open Recent"), gensym("vek"),
                                   gensym("vek"), gensym("listrecent"), nullptr, nullptr, "", 0, 0,
                                   nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr);
    for (const char *name : {"f1.vekpat", "f2.vekpat"})
        recent_add(name, folder_, 0, 0);
    recent_fillmenu(menu, cmd, false);
    recent_fillmenu(menu, cmd, false); // again: the old items go
    t_sysmenu *native = jmenu_getsysmenu(menu);
    // Two files, a separator and one command make 4; had the second filling kept the old items
    // there would be more. Items are counted from 1, so 1 is the newest file and 4 the last item.
    ASSERT_EQ(sysmenu_itemcount(native), 4); // the files, a separator and "Clear Menu"
    char text[256];
    sysmenu_gettext(native, 1, text);
    EXPECT_STREQ(text, "f2.vekpat");
    sysmenu_gettext(native, 4, text);
    EXPECT_STREQ(text, "Clear Menu");
    // 0 is no item's id, so it must not match an entry.
    EXPECT_EQ(recent_findfilebyitem(0), nullptr);
    t_atom_long n = 0;
    t_atom *atoms = nullptr;
    recent_getlist(false, &n, &atoms);
    t_recententry *e = recent_findbyname(atom_getsym(atoms), false);
    sysmem_freeptr(atoms);
    ASSERT_NE(e, nullptr);
    // The filling gave each entry the id of its menu item, and the way back from that id must end
    // at the very same entry, and only in the list of documents.
    EXPECT_EQ(recent_findfilebyitem(e->itemid), e);
    EXPECT_EQ(recent_findprojectbyitem(e->itemid), nullptr);
}

// Sends a query to the application object with the keys as symbols. The answer starts as the long
// -1, so a method that sets nothing cannot be mistaken for one that answers with the empty symbol.
t_atom lookup(const char *selector, std::vector<const char *> keys) {
    std::vector<t_atom> av(keys.size());
    for (size_t i = 0; i < keys.size(); ++i)
        atom_setsym(&av[i], gensym(keys[i]));
    t_atom rv;
    atom_setlong(&rv, -1);
    object_method_typed(gensym("vek")->s_thing, gensym(selector),
                        static_cast<t_atom_long>(av.size()), av.data(), &rv);
    return rv;
}

TEST(KeyCommandTest, DefinecommandIsFoundWithTheKeysInTheOtherOrder) {
    // The definition names the inner key first, while the query below names the outer one first.
    vek_send("definecommand", "kc_inner kc_outer insertobj metro 100");
    t_atom found = lookup("lookupcommand", {"kc_outer", "kc_inner"});
    ASSERT_EQ(atom_gettype(&found), ATOM_OBJ);
    auto *list = static_cast<t_atomarray *>(atom_getobj(&found));
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    atomarray_getatoms(list, &ac, &av);
    ASSERT_EQ(ac, 5);
    // The message has 5 atoms: two keys, insertobj, metro and 100. Less three, that makes the 2 at
    // the front of the stored list.
    EXPECT_EQ(atom_getlong(av), 2); // atoms of the message less three
    EXPECT_EQ(atom_getlong(av + 1), 0);
    EXPECT_EQ(atom_getsym(av + 2), gensym("insertobj"));
    EXPECT_EQ(atom_getsym(av + 3), gensym("metro"));
    EXPECT_EQ(atom_getlong(av + 4), 100);
    // Each of these must miss: the order of the definition, an unknown outer key, an unknown inner
    // key, and an outer key alone. A miss is answered with the empty symbol and not with an
    // object.
    for (auto keys : {std::vector<const char *>{"kc_inner", "kc_outer"},
                      std::vector<const char *>{"kc_nothere", "kc_inner"},
                      std::vector<const char *>{"kc_outer", "kc_nothere"},
                      std::vector<const char *>{"kc_outer"}}) {
        t_atom none = lookup("lookupcommand", keys);
        EXPECT_EQ(atom_gettype(&none), ATOM_SYM) << keys[0];
        EXPECT_EQ(atom_getsym(&none), gensym("")) << keys[0];
    }
    EXPECT_TRUE(keycommand_matchitem(list, gensym("box")));
}

TEST(KeyCommandTest, InstructionsBelongToADefinedCommandAndGoWhenItIsReplaced) {
    // The tables last for the process: a repeated run needs keys of its own.
    const std::string outer = unique_name("ki_outer"), inner = unique_name("ki_inner");
    const std::vector<const char *> keys{outer.c_str(), inner.c_str()};
    const std::string pair = outer + " " + inner, definition = inner + " " + outer;
    // Nothing is defined for these keys yet, so the instructions are dropped. They are not kept
    // for a later definition.
    vek_send("definecommandinstructions", (pair + " \"not yet defined\"").c_str());
    t_atom text = lookup("lookupcommandinstructions", keys);
    EXPECT_EQ(atom_getsym(&text), gensym(""));
    vek_send("definecommand", (definition + " keycommandmenu").c_str());
    vek_send("definecommandinstructions", (pair + " \"press it\"").c_str());
    text = lookup("lookupcommandinstructions", keys);
    EXPECT_EQ(atom_getsym(&text), gensym("press it"));
    // A new definition takes the old instructions with it, so a text can never describe a command
    // that is no longer bound. Instructions must therefore be sent after their definition.
    vek_send("definecommand", (definition + " other").c_str());
    text = lookup("lookupcommandinstructions", keys);
    EXPECT_EQ(atom_getsym(&text), gensym(""));
}

TEST(KeyCommandTest, MenuItemsMatchByTheirThirdAtomOrTheNamespace) {
    struct Case {
        std::vector<t_atom> atoms;
        const char *name_space;
        bool match;
    };
    // Builds a list in the stored form: two numbers in front, then the words, so the first word is
    // the third atom.
    auto list = [](std::vector<const char *> words) {
        std::vector<t_atom> atoms(2);
        atom_setlong(&atoms[0], 0);
        atom_setlong(&atoms[1], 0);
        for (const char *w : words) {
            atoms.emplace_back();
            atom_setsym(&atoms.back(), gensym(w));
        }
        return atoms;
    };
    // A list whose fourth atom is a number where a class name would stand; it must be turned down
    // without being read as a symbol.
    std::vector<t_atom> numeric = list({"insertobj"});
    numeric.emplace_back();
    atom_setlong(&numeric.back(), 5);
    // A match comes from the word keycommandmenu, from the namespace box whatever the words are,
    // or from insertobj with a class that exists in the given namespace. "other" with the same
    // class fails, so the class alone is not enough, and a list of just the two numbers must not
    // be read past its end.
    const Case cases[] = {
        {list({"keycommandmenu"}), "nobox", true},
        {list({"anything"}), "box", true},
        {list({"insertobj", "jpatcher"}), "nobox", true},
        {list({"insertobj", "kc_noclass"}), "nobox", false},
        {list({"insertobj"}), "nobox", false},
        {numeric, "nobox", false},
        {list({"other", "jpatcher"}), "nobox", false},
        {list({}), "nobox", false},
    };
    for (const Case &c : cases) {
        t_atomarray *a = atomarray_new(static_cast<t_atom_long>(c.atoms.size()), c.atoms.data());
        EXPECT_EQ(keycommand_matchitem(a, gensym(c.name_space)), c.match)
            << c.atoms.size() << " " << c.name_space;
        // The array object was made for this case alone and is freed here; the atoms of the case
        // stay with the vector.
        object_free(a);
    }
    EXPECT_FALSE(keycommand_matchitem(nullptr, gensym("nobox")));
}

// The command layer's tables are emptied after each test.
class VekMenuTest : public JmenuTest {};

t_jmenu *new_menu(const char *name) {
    return jmenu_new(gensym(name), gensym(name), nullptr, nullptr, nullptr, nullptr, nullptr,
                     nullptr, 0, 0, nullptr);
}

// Makes a command whose id and label are the same name. The target is the application unless
// another is given, and the flags are passed on unchanged.
t_jcommand *new_command(const char *name, const char *target = "vek", t_atom_long flags = 0) {
    return jcommand_new(gensym(name), gensym(name), gensym(target), nullptr, nullptr, nullptr,
                        nullptr, "", flags, 0, nullptr, nullptr, nullptr, nullptr, nullptr, 0,
                        nullptr);
}

TEST_F(VekMenuTest, ListcolorsAddsSeventeenEmptyItems) {
    t_jmenu *menu = new_menu("vm_colormenu");
    t_jcommand *cmd = new_command("vm_color");
    object_method(gensym("vek")->s_thing, gensym("listcolors"), menu, cmd);
    t_sysmenu *native = jmenu_getsysmenu(menu);
    ASSERT_EQ(sysmenu_itemcount(native), 17);
    char text[256];
    // Items are counted from 1, so the loop runs up to and including 17. They have no text because
    // the item itself is there to show a colour.
    for (t_atom_long i = 1; i <= 17; ++i) {
        sysmenu_gettext(native, i, text);
        EXPECT_STREQ(text, "") << i;
    }
}

TEST_F(VekMenuTest, SnaptogridWithTheValueItHasDoesNothing) {
    jmenu_addcommand(new_menu("vm_snapmenu"), new_command("snaptogrid", "vek", 1));
    t_object *vek = gensym("vek")->s_thing;
    const t_atom_long was = *vek_snaptogridflag();
    t_atom_long state = -1;
    // If the flag was 1, the mark is 0. Sending 1 again must leave that 0 alone, which shows that
    // the message returned before it touched the menu.
    jmenu_command_setstate(gensym("snaptogrid"), !was); // a mark only a change would overwrite
    object_method(vek, gensym("snaptogrid"), was);
    jmenu_command_getstate(gensym("snaptogrid"), &state);
    EXPECT_EQ(state, !was);
    // Now the mark is put to the old value, so that the real change has to overwrite it: with 1
    // before, sending 0 must bring both the state and the flag to 0.
    jmenu_command_setstate(gensym("snaptogrid"), was);
    object_method(vek, gensym("snaptogrid"), static_cast<t_atom_long>(!was));
    jmenu_command_getstate(gensym("snaptogrid"), &state);
    EXPECT_EQ(state, !was);
    EXPECT_EQ(*vek_snaptogridflag(), !was);
    auto *bound = static_cast<void *>(gensym("g_vek_snaptogrid")->s_thing);
    // The symbol is bound to the address of the flag itself and not to a copy, so code that reads
    // through the symbol sees each change.
    EXPECT_EQ(bound, static_cast<void *>(vek_snaptogridflag()));
    // The flag belongs to the process, so the value found at the start is put back.
    object_method(vek, gensym("snaptogrid"), was);
}

TEST_F(VekMenuTest, UpdatecommandAnswersTheTraceAndResumeStatesAndOtherwiseHasNoOpinion) {
    t_object *vek = gensym("vek")->s_thing;
    auto answer = [vek](const char *name) {
        // object_method returns a pointer, so the number is taken out through an integer of
        // pointer size; -1 survives that because the type is signed.
        return static_cast<t_atom_long>(
            reinterpret_cast<t_ptr_int>(object_method(vek, gensym("updatecommand"), gensym(name))));
    };
    for (const char *name :
         {"tracestep", "tracecontinue", "traceabort", "tracepause", "resume", "removeallwiretaps"})
        EXPECT_EQ(answer(name), 0) << name;
    // An attribute of that name holding a long becomes the command's check state.
    jmenu_addcommand(new_menu("vm_intervalmenu"), new_command("eventinterval"));
    // -1 means that the application has no opinion on whether the command is enabled, yet the call
    // still sets the check mark from the attribute.
    EXPECT_EQ(answer("eventinterval"), -1);
    // -5 is no check state, so a state that was not written would be noticed.
    t_atom_long state = -5;
    jmenu_command_getstate(gensym("eventinterval"), &state);
    EXPECT_EQ(state, object_attr_getlong(vek, gensym("eventinterval")) != 0 ? 1 : 0);
    EXPECT_EQ(answer("vm_nosuchthing"), -1);
}

TEST_F(VekMenuTest, WindowMessagesWithoutAKnownItemDoNothing) {
    // No argument, one argument, an id that no item has, and 0. Both messages have to take each of
    // them without a window to act on.
    for (const char *args : {"", "5", "5 987654", "5 0"}) {
        vek_send("window", args);
        vek_send("subwindow", args);
    }
    EXPECT_EQ(windowmenu_window(987654), nullptr);
    windowmenu_markwindow(987654); // no menubar object: nothing to tell
}

TEST_F(VekMenuTest, WindowItemsCompareTitlesByteByByte) {
    EXPECT_EQ(windowitem_gettitle(windowitem_new(nullptr, 0)), "<untitled>");
    // Neither item has a window, so both have the title "<untitled>" and compare as equal although
    // their second arguments differ.
    EXPECT_EQ(windowitem_compare(windowitem_new(nullptr, 0), windowitem_new(nullptr, 1)), 0);
}

TEST_F(VekMenuTest, DocumentationWithoutItsWindowsPostsErrors) {
    struct Case {
        const char *selector;
        const char *args;
        const char *error;
    };
    // The errors also show how the file names are built: the word is put between "vekvig." and
    // ".xml", and intro takes its place when the argument is missing or is a number. xolindex does
    // the same with "vektut.".
    const Case cases[] = {
        {"showdoc", "", "vek showdoc needs URL/filename and optional style arg"},
        {"opendoc", "12", "vek showdoc needs URL/filename and optional style arg"},
        {"showdoc", "intro.xml", "vek: no documentation window to show intro.xml"},
        {"docintro", "start", "vek: no documentation window to show vekvig.start.xml"},
        {"docintro", "", "vek: no documentation window to show vekvig.intro.xml"},
        {"docintro", "3", "vek: no documentation window to show vekvig.intro.xml"},
        {"xolindex", "all", "vek: no documentation window to show vektut.all.xml"},
        {"openweb", "", "vek showweb needs URL/filename"},
    };
    for (const Case &c : cases) {
        // A new capture for each case, so that an error posted by an earlier one cannot satisfy
        // this check.
        ConsoleCapture capture;
        vek_send(c.selector, c.args);
        EXPECT_TRUE(capture.posted(c.error)) << c.selector << " " << c.args;
    }
    ConsoleCapture capture;
    vek_send("newtable");
    EXPECT_TRUE(capture.posted("vek_newtable: no longer supported"));
}

// The program's interface definition as read from its file, which the caller frees, and the
// dictionary under its "interface" key.
void read_interface_definition(t_dictionary **file, t_dictionary **interface) {
    // The results go out through pointers because the ASSERT macros return without a value and so
    // need a void function. They end only this function, which is why callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE.
    t_pathid folder = 0;
    const std::string interfaces =
        std::filesystem::canonical(std::string(VEK_FIXTURES_DIR) + "/../../resources/interfaces")
            .string();
    char name[MAX_PATH_CHARS];
    ASSERT_EQ(path_frompathname(interfaces.c_str(), &folder, name), 0);
    ASSERT_EQ(dictionary_read("vekinterface.json", folder, file), VEK_ERR_NONE);
    // The inner dictionary is part of the file's dictionary. The caller frees only the file, and
    // only after it has finished with the inner one.
    ASSERT_EQ(dictionary_getdictionary(*file, gensym("interface"), interface), VEK_ERR_NONE);
}

// Every command of the program's interface definition reaches an object that answers its message
// with atoms, and every enumerated one an object that fills it.
TEST(InterfaceDefinitionTest, EveryCommandResolvesToAHandler) {
    t_dictionary *file = nullptr, *interface = nullptr;
    ASSERT_NO_FATAL_FAILURE(read_interface_definition(&file, &interface));
    t_atomarray *commands = nullptr;
    ASSERT_EQ(dictionary_getatomarray(interface, gensym("commands"), &commands), VEK_ERR_NONE);
    t_atom_long n = 0;
    t_atom *av = nullptr;
    atomarray_getatoms(commands, &n, &av);
    ASSERT_GT(n, 0);
    // Finds the class that would receive a message. "window" means whichever window is in front,
    // and there is none here, so its class is looked up by name; other targets must be bound to an
    // object already, and a null result makes the test fail.
    auto class_of_target = [](t_symbol *target) -> t_class * {
        if (target == gensym("window")) return class_findbyname(gensym("nobox"), gensym("jwind"));
        t_object *bound = target->s_thing;
        return bound ? object_class(bound) : nullptr;
    };
    for (t_atom_long i = 0; i < n; ++i) {
        auto *command = static_cast<t_dictionary *>(atom_getobj(av + i));
        // A command without a target goes to the application, so that is the value before the
        // lookup. The message starts as null because it is required.
        t_symbol *message = nullptr, *target = gensym("vek"), *enummsg = nullptr;
        ASSERT_EQ(dictionary_getsym(command, gensym("message"), &message), VEK_ERR_NONE);
        dictionary_getsym(command, gensym("target"), &target);
        // The owner of the front window answers these (the object explorer's toolbar): the
        // windowed interface test follows them to it.
        if (target == gensym("owner")) continue;
        t_class *c = class_of_target(target);
        ASSERT_NE(c, nullptr) << message->s_name << " to " << target->s_name;
        t_messlist *m = class_lookup(c, message);
        ASSERT_NE(m, nullptr) << message->s_name << " to " << target->s_name;
        // A method of the type ATOM_CCALL takes plain C arguments, so it could not make sense of
        // the atoms that a command sends.
        EXPECT_NE(m->m_type[0], ATOM_CCALL) << message->s_name << ": a command sends atoms";
        // Filling by enumeration is optional, but a command that names an enumeration message has
        // to name its target too, and that target's class must know the message.
        if (dictionary_getsym(command, gensym("enummsg"), &enummsg) == VEK_ERR_NONE) {
            t_symbol *enumtarget = nullptr;
            ASSERT_EQ(dictionary_getsym(command, gensym("enumtarget"), &enumtarget), VEK_ERR_NONE);
            t_class *e = class_of_target(enumtarget);
            ASSERT_NE(e, nullptr) << message->s_name;
            EXPECT_NE(class_lookup(e, enummsg), nullptr) << message->s_name;
        }
    }
    object_free(file);
}

// A toolbar button without a picture shows its icon's name: every command a toolbar lists names
// one, so no button shows a bare message name.
TEST(InterfaceDefinitionTest, EveryToolbarCommandNamesTheTextItsButtonShows) {
    t_dictionary *file = nullptr, *interface = nullptr;
    ASSERT_NO_FATAL_FAILURE(read_interface_definition(&file, &interface));
    t_atomarray *commands = nullptr, *toolbars = nullptr;
    ASSERT_EQ(dictionary_getatomarray(interface, gensym("commands"), &commands), VEK_ERR_NONE);
    ASSERT_EQ(dictionary_getatomarray(interface, gensym("toolbars"), &toolbars), VEK_ERR_NONE);
    // Maps each command's message to its icon name, since the toolbars refer to commands by their
    // message. A command without an icon is entered with an empty text.
    std::map<std::string, std::string> icons;
    t_atom_long n = 0;
    t_atom *av = nullptr;
    atomarray_getatoms(commands, &n, &av);
    for (t_atom_long i = 0; i < n; ++i) {
        auto *command = static_cast<t_dictionary *>(atom_getobj(av + i));
        t_symbol *message = nullptr, *icon = gensym("");
        dictionary_getsym(command, gensym("message"), &message);
        dictionary_getsym(command, gensym("icon"), &icon);
        if (message) icons[message->s_name] = icon->s_name;
    }
    // n and av are used again and now describe the toolbars; the map no longer needs the commands'
    // atoms.
    atomarray_getatoms(toolbars, &n, &av);
    ASSERT_GT(n, 0);
    for (t_atom_long i = 0; i < n; ++i) {
        auto *toolbar = static_cast<t_dictionary *>(atom_getobj(av + i));
        t_symbol *id = gensym("");
        dictionary_getsym(toolbar, gensym("id"), &id);
        t_atomarray *items = nullptr;
        ASSERT_EQ(dictionary_getatomarray(toolbar, gensym("commands"), &items), VEK_ERR_NONE);
        t_atom_long count = 0;
        t_atom *item = nullptr;
        atomarray_getatoms(items, &count, &item);
        for (t_atom_long k = 0; k < count; ++k) {
            // Texts in a list are string objects and not symbols, and the cast below is valid only
            // for those, so anything else ends the test here.
            ASSERT_TRUE(atomisstring(item + k)) << id->s_name; // a text in a list
            const std::string command =
                string_getptr(static_cast<t_string *>(atom_getobj(item + k)));
            if (command[0] == '-') continue; // a space or a spring
            // Indexing the map adds an empty text for a name it lacks, so a toolbar that lists a
            // command nobody defined fails here in the same way as one without an icon.
            EXPECT_FALSE(icons[command].empty()) << id->s_name << ": " << command;
        }
    }
    // Frees the whole tree at once; the command, toolbar and item arrays were borrowed from it.
    object_free(file);
}

} // namespace
