// Translations: a folder of language files chosen in "translation.vekpref" changes texts at the
// next start, a missing or unknown one keeps English, choosing is recorded but changes nothing
// while running, the preference "translation", the names of languages from the locale sources,
// and the helpers that pass texts through the table.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/app_init.h"
#include "app/translate.h"
#include "app/translation_internal.h"
#include "app/vekapp_internal.h"
#include "tests/app/app_test_support.h"
#include "storage/paths/pathlist_internal.h"
#include "tests/support/console_capture.h"
#include "tests/support/env_scope.h"
#include "tests/support/preferences_switch.h"
#include "vek_atom.h"
#include "vek_attr.h"
#include "vek_preferences.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// A support folder's "translations" with a French and a German folder, a private preferences
// folder and locale sources of two languages.
class TranslationTest : public ::testing::Test {
  protected:
    // A failed ASSERT in SetUp makes GoogleTest skip the test's body, so nothing is run against a
    // folder that could not be made.
    void SetUp() override {
        ASSERT_FALSE(tmp.root().empty());
        // Shows the accepted ways to write a pair: two quoted strings side by side, or joined by
        // "=" and closed by ";", with several pairs on a line.
        put("translations/fr/menus.txt", "\"tr Save As...\" \"Enregistrer sous...\"\n"
                                         "\"tr Open\" = \"Ouvrir\"; \"tr Close\" \"Fermer\"\n");
        // Translates "tr Close" a second time, so that the tests can tell which of the two files
        // wins.
        put("translations/fr/more.txt", "\"tr Close\" \"Fermer la fen\xc3\xaatre\"");
        put("translations/fr/readme.md", "\"tr Open\" \"Ignored\"");
        // The literal is split because a hexadecimal escape takes in all hex digits that follow:
        // without the break, the "ff" of "ffnen" would become part of \x96.
        put("translations/de/menus.txt", "\"tr Open\" \"\xc3\x96"
                                         "ffnen\"");
        // Written for its side effect: put creates the folder "prefs", which must exist before a
        // choice can be recorded in it.
        put("prefs/.keep", "");
        put("locales/de_DE", "LC_IDENTIFICATION\nlang_name     \"Deutsch\"\n");
        put("locales/en_US", "lang_name \"English\"\n");
        // The name is written with <U00E7>, as locale sources do for characters outside ASCII. The
        // tests expect it back as the UTF-8 bytes C3 A7.
        put("locales/fr_FR", "lang_name \"fran<U00E7>ais\"\n");
        app_setpreferencesfolder(tmp.full("prefs"));
        translation_setlocalefolder(tmp.full("locales").c_str());
    }
    // The fixture makes no folder "none", so translation_start(0) finds neither a recorded choice
    // nor translations and drops the table that the test loaded. This must happen before the
    // preferences folder is changed again, or the test's recorded choice could not be kept out of
    // that start.
    void TearDown() override {
        app_setpreferencesfolder(tmp.full("none"));
        translation_start(0);
        app_setpreferencesfolder("");
        translation_setlocalefolder(nullptr);
    }

    void put(const std::string &relative, const std::string &bytes) {
        std::filesystem::create_directories(
            std::filesystem::path(tmp.full(relative)).parent_path());
        tmp.write(relative, bytes);
    }
    // EXPECT is used because the ASSERT macros return without a value and do not compile in a
    // function that returns one. The id begins as 0, which translation_start takes to mean no
    // translations folder.
    t_pathid translations() {
        t_pathid id = 0;
        char leaf[MAX_PATH_CHARS];
        EXPECT_EQ(path_frompathname(tmp.full("translations").c_str(), &id, leaf), 0);
        return id;
    }
    // The next start with the chosen translation.
    void choose_and_restart(const char *name) {
        // The first start makes the folder's translations known, since translation_set turns down
        // names it does not know. The choice is then recorded, and the second start reads it and
        // loads the texts.
        translation_start(translations());
        translation_set(gensym(name));
        translation_start(translations());
    }
    static std::string tr(const char *text) { return gensym_tr(text)->s_name; }

    TempFolder tmp;
};

} // namespace

TEST_F(TranslationTest, AChosenLanguageFileChangesTextsAtTheNextStart) {
    translation_start(translations());
    translation_set(gensym("fr"));
    EXPECT_EQ(tr("tr Open"), "tr Open"); // the choice waits for the next start
    const std::string recorded = tmp.read("prefs/translation.vekpref");
    EXPECT_NE(recorded.find("\"current_translation\""), std::string::npos) << recorded;
    EXPECT_NE(recorded.find("\"fr\""), std::string::npos) << recorded;
    translation_start(translations());
    EXPECT_TRUE(translation_isactive());
    // Symbols can be compared by address, because gensym gives the same symbol for the same name.
    EXPECT_EQ(translation_current(), gensym("fr"));
    EXPECT_EQ(tr("tr Save As..."), "Enregistrer sous...");
    EXPECT_EQ(tr("tr Open"), "Ouvrir");                    // the file of another type is not read
    EXPECT_EQ(tr("tr Close"), "Fermer la fen\xc3\xaatre"); // the file read last wins
    EXPECT_EQ(symbol_tr(gensym("tr Open")), gensym("Ouvrir"));
    EXPECT_STREQ(str_tr("tr Open"), "Ouvrir");
    EXPECT_EQ(tr("tr Untranslated"), "tr Untranslated");
    const char *untranslated = "tr Untranslated";
    // Compares addresses, not characters: str_tr hands back the very pointer it was given when the
    // table has no entry.
    EXPECT_EQ(str_tr(untranslated), untranslated);
}

TEST_F(TranslationTest, WithoutAUsableChoiceTheProgramStaysEnglish) {
    struct Case {
        const char *label;
        const char *prefs; // the content of "translation.vekpref", or null for none
        bool folder;       // whether the support folder has "translations"
    };
    const Case cases[] = {
        {"no preferences file", nullptr, true},
        {"no translations folder", "{ \"current_translation\" : \"fr\" }", false},
        {"a name matching no folder", "{ \"current_translation\" : \"xx\" }", true},
        {"English chosen", "{ \"current_translation\" : \"English (en)\" }", true},
        {"bad JSON", "{ \"current_translation\" : ", true},
    };
    // The cases share one process and one folder, so the file of the previous case is removed
    // first; removing a missing file is no error. Passing 0 plays the absent folder although
    // "translations" still exists on disk.
    for (const Case &k : cases) {
        std::filesystem::remove(tmp.full("prefs/translation.vekpref"));
        if (k.prefs) put("prefs/translation.vekpref", k.prefs);
        translation_start(k.folder ? translations() : 0);
        EXPECT_FALSE(translation_isactive()) << k.label;
        // The name falls back to English as well, so a recorded "xx" is not reported as the
        // current translation.
        EXPECT_EQ(translation_current(), gensym("English (en)")) << k.label;
        EXPECT_EQ(tr("tr Open"), "tr Open") << k.label;
    }
}

TEST_F(TranslationTest, ChoosingIsRecordedButChangesNothingWhileRunning) {
    choose_and_restart("de");
    EXPECT_EQ(tr("tr Open"), "\xc3\x96"
                             "ffnen");
    // The bare code is recorded under the full name "English (en)". From here on
    // translation_current tells the choice, while the texts still come from the German table
    // loaded at the last start.
    translation_set(gensym("en"));
    EXPECT_NE(tmp.read("prefs/translation.vekpref").find("\"English (en)\""), std::string::npos);
    EXPECT_EQ(translation_current(), gensym("English (en)"));
    EXPECT_EQ(tr("tr Open"), "\xc3\x96"
                             "ffnen"); // still German until the next start
    {
        ConsoleCapture console;
        translation_set(gensym("Klingon (tl)"));
        EXPECT_TRUE(console.posted("Klingon (tl): no such translation"));
    }
    // A refused name leaves the earlier choice in place.
    EXPECT_EQ(translation_current(), gensym("English (en)"));
    translation_set(gensym("Deutsch (de)")); // a display name chooses by its code
    translation_start(translations());
    EXPECT_EQ(translation_current(), gensym("Deutsch (de)"));
    EXPECT_TRUE(translation_isactive());
    translation_set(gensym(""));
    translation_start(translations());
    EXPECT_FALSE(translation_isactive());
    vek_send("settranslation", "fr"); // the application's message chooses the same way
    EXPECT_EQ(translation_current(), gensym("fr"));
    // Without an argument the message goes back to English.
    vek_send("settranslation");
    EXPECT_EQ(translation_current(), gensym("English (en)"));
}

TEST_F(TranslationTest, ThePreferenceOffersEnglishAndEveryTranslationAndChooses) {
    translation_start(translations());
    // The names are put together from lang_name in the locale sources and the folder's code, such
    // as "Deutsch" and "de". The vectors are compared in order, so English has to come first.
    const std::vector<std::string> expected = {"English (en)", "Deutsch (de)",
                                               "fran\xc3\xa7"
                                               "ais (fr)"};
    EXPECT_EQ(translation_choices(), expected);
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    // With ac at 0 and av null the call allocates the array itself, so the test has to free it
    // below. The count is asserted before av + 2 is read.
    ASSERT_EQ(class_attr_attr_getvalueof(vek_class(), gensym("translation"), gensym("enumvals"),
                                         &ac, &av),
              0);
    ASSERT_EQ(ac, 3);
    EXPECT_EQ(atom_getsym(av + 2), gensym("fran\xc3\xa7"
                                          "ais (fr)"));
    sysmem_freeptr(av);
    EXPECT_EQ(preferences_getsym("translation"), gensym("English (en)"));
    // Setting the preference makes the same kind of choice as translation_set: it reads back at
    // once, but the French texts come with the next start.
    preferences_setsym("translation", gensym("fran\xc3\xa7"
                                             "ais (fr)"));
    EXPECT_EQ(preferences_getsym("translation"), gensym("fran\xc3\xa7"
                                                        "ais (fr)"));
    translation_start(translations());
    EXPECT_EQ(tr("tr Open"), "Ouvrir");
}

TEST_F(TranslationTest, TranslatedHelpFoldersTakeThePlaceOfTheirNamesakes) {
    // Made before the restart, because it is translation_start that adds a translation's help
    // folders to the search path.
    put("translations/fr/help/patching/a.vekhelp", "{}");
    choose_and_restart("fr");
    t_pathid found = 0;
    ASSERT_EQ(nameinpath("patching", &found), 0);
    char full[MAX_PATH_CHARS];
    // An empty file name asks for the path of the folder itself, which shows that the one found
    // lies inside the translation.
    ASSERT_EQ(path_topathname(found, "", full), 0);
    EXPECT_EQ(std::string(full), tmp.full("translations/fr/help/patching"));
    translation_start(0); // leaving the translation takes its folders out of the search path
    EXPECT_NE(nameinpath("patching", &found), 0);
}

TEST_F(TranslationTest, LanguageNamesComeFromTheLocaleSources) {
    EXPECT_EQ(translation_nativename("de"), "Deutsch");
    EXPECT_EQ(translation_nativename("fr"), "fran\xc3\xa7"
                                            "ais");
    EXPECT_EQ(translation_nativename("xx"), "");
    struct Case {
        const char *lcall, *lang;
        const char *code, *name;
    };
    // In turn: the encoding after "." is cut off; LC_ALL goes before LANG and loses its "@euro";
    // "C" counts as English; and a language without a locale source still gives its code "xx" but
    // no name.
    const Case cases[] = {
        {nullptr, "de_DE.UTF-8", "de", "Deutsch"},
        {"fr_FR@euro", "de_DE", "fr",
         "fran\xc3\xa7"
         "ais"},
        {nullptr, "C", "en", "English"},
        {nullptr, "xx_YY", "xx", "(none)"},
    };
    for (const Case &k : cases) {
        EnvScope all("LC_ALL", k.lcall);
        // Keeps a setting of the machine that runs the tests from deciding the result. The three
        // scopes are named objects so that they last until the end of the pass.
        EnvScope messages("LC_MESSAGES", nullptr);
        EnvScope lang("LANG", k.lang);
        const char *code = "";
        // A marker that shows whether the call wrote a name: for "xx_YY" it is expected to be
        // still there afterwards.
        const char *name = "(none)";
        translation_getpreferredlanguage(&code, &name);
        EXPECT_STREQ(code, k.code) << k.lang;
        EXPECT_STREQ(name, k.name) << k.lang;
    }
}

TEST(TranslationTexts, MatchingQuotingAndFormatting) {
    struct Match {
        const char *first, *second;
        bool matches;
    };
    // The first name matches when it equals the second or ends with it in brackets. The order
    // matters: "Deutsch (de)" matches "de", but "de" does not match "Deutsch (de)".
    const Match matches[] = {
        {"fr", "fr", true},
        {"Deutsch (de)", "de", true},
        {"English (en)", "en", true},
        {"English (en)", "de", false},
        {"de", "Deutsch (de)", false},
        {"x (e)", "en", false},
    };
    for (const Match &m : matches)
        EXPECT_EQ(translation_matches(gensym(m.first), gensym(m.second)), m.matches) << m.first;
    struct Quote {
        const char *text, *expected;
    };
    // Quotes are added to text with a space in it, unless it has them already. Empty text and
    // single words come back as they are, and null stays null.
    const Quote quotes[] = {
        {"Save As", "\"Save As\""}, {"\"Save As\"", "\"Save As\""}, {"", ""}, {"Save", "Save"}};
    for (const Quote &q : quotes)
        EXPECT_STREQ(mayquote(q.text), q.expected) << q.text;
    EXPECT_EQ(mayquote(nullptr), nullptr);
}

TEST_F(TranslationTest, AFormatIsTranslatedOnlyWhenItTakesTheSameValues) {
    // The first pair takes a long and then a string in both languages. The second swaps %s for
    // %ld, which would read the string pointer as a number, so the call below must fall back to
    // the untranslated format.
    put("translations/fr/formats.txt", "\"tr %ld files in %s\" \"%ld fichiers dans %s\"\n"
                                       "\"tr %s is missing\" \"%ld manque\"\n");
    choose_and_restart("fr");
    char buffer[64];
    // The translation was stored with a space before its leading percent sign.
    EXPECT_EQ(sprintf_tr(buffer, sizeof buffer, "tr %ld files in %s", 3L, "a"), 18);
    EXPECT_STREQ(buffer, " 3 fichiers dans a");
    sprintf_tr(buffer, sizeof buffer, "tr %s is missing", "x");
    EXPECT_STREQ(buffer, "tr x is missing");
    // The result is the full length, as with snprintf, even when the text is cut: "tr x is
    // missing" has 15 characters, while a buffer of 8 holds the first 7 and the closing zero.
    EXPECT_EQ(sprintf_tr(buffer, 8, "tr %s is missing", "x"), 15);
    EXPECT_STREQ(buffer, "tr x is");
}
