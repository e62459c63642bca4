// Translation lines: the quoted pairs a line stores in the translation table, the rules of a
// quoted text (escapes, percent signs), lines that stop early with a console error, and the
// toolkit strings of translated texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/translate.h"
#include "tests/support/console_capture.h"
#include "ui/translation/translation.h"
#include "vek.h"

namespace {

// The translation the table holds for the text, or "(none)".
std::string stored(const std::string &text) {
    // Symbols are interned, so the same text gives the same pointer. symbol_tr hands back the key
    // itself when the table has no entry, which makes a pointer comparison enough to tell the two
    // cases apart.
    t_symbol *key = gensym(text.c_str());
    t_symbol *value = symbol_tr(key);
    return value == key ? "(none)" : value->s_name;
}

} // namespace

// Each input begins just after an opening quote, the place where translation_readquoted takes
// over. Both results are checked: the text it builds and the pointer at which reading would go on.
TEST(TranslationLine, QuotedTextsFollowTheEscapeAndPercentRules) {
    struct Case {
        const char *from; // after the opening quote
        const char *text;
        const char *rest; // after the closing quote; null when the text is not closed
    };
    // An unescaped percent sign gets one blank before it unless one is there already, and blanks
    // after it are dropped: "100%   done" becomes "100 %done", while "at % s" becomes "at %s". The
    // rule holds at the start of a text too, so "%ld items" gains a leading blank. A backslash
    // before the percent sign switches it off, and "\%d" stays "%d".
    const Case cases[] = {
        {"Open\" x", "Open", " x"},
        {"\"", "", ""},
        {"say \\\"hi\\\"\"", "say \"hi\"", ""},
        {"a\\\\b\"", "a\\b", ""},
        {"\\%d\"", "%d", ""},
        {"%ld items\"", " %ld items", ""},
        {"100%   done\"", "100 %done", ""},
        {"at % s\"", "at %s", ""},
        {"%%\"", " % %", ""},
        {"caf\xc3\xa9\"", "caf\xc3\xa9", ""},
        {"no end", "no end", nullptr},
        {"ends in a backslash\\", "ends in a backslash", nullptr},
        {"", "", nullptr},
    };
    for (const Case &k : cases) {
        // The old content must be replaced even when the result is an empty or unclosed text, so
        // the string does not start empty.
        std::string out = "old";
        const char *rest = translation_readquoted(k.from, out);
        EXPECT_EQ(out, k.text) << k.from;
        if (k.rest) {
            ASSERT_NE(rest, nullptr) << k.from;
            EXPECT_STREQ(rest, k.rest) << k.from;
        } else {
            EXPECT_EQ(rest, nullptr) << k.from;
        }
    }
}

TEST(TranslationLine, EveryCompletePairOfALineIsStored) {
    struct Case {
        const char *line;
        t_atom_long pairs;
        std::vector<std::pair<std::string, std::string>> table;
        const char *error; // the console error, or null
    };
    const Case cases[] = {
        {"\"tlA Save\" \"Enregistrer\"", 1, {{"tlA Save", "Enregistrer"}}, nullptr},
        {"  \"tlB a\" = \"1\";  \"tlB b\" \"2\" trailing",
         2,
         {{"tlB a", "1"}, {"tlB b", "2"}},
         nullptr},
        {"\"tlC \\\"quoted\\\" key\" \"value\"", 1, {{"tlC \"quoted\" key", "value"}}, nullptr},
        {"\"tlD %ld of%s\" \"%s \\u00e9l\\u00e9ments\"",
         1,
         {{"tlD %ld of %s", " %s u00e9lu00e9ments"}},
         nullptr},
        {"no quotes at all", 0, {}, nullptr},
        {"", 0, {}, nullptr},
        {"\"tlE first\" \"one\" \"tlE lonely\"",
         1,
         {{"tlE first", "one"}, {"tlE lonely", "(none)"}},
         "translation: \"tlE lonely\" has no translation"},
        {"\"tlF open", 0, {{"tlF open", "(none)"}}, "translation: a quoted text is not closed"},
        {"\"tlG key\" \"open value",
         0,
         {{"tlG key", "(none)"}},
         "translation: a quoted text is not closed"},
        {"\"tlH key\" \"v\" \"tlH bad\\",
         1,
         {{"tlH key", "v"}},
         "translation: a quoted text is not closed"},
    };
    for (const Case &k : cases) {
        ConsoleCapture console;
        EXPECT_EQ(translation_parsequoted(k.line), k.pairs) << k.line;
        for (const auto &[text, translated] : k.table)
            EXPECT_EQ(stored(text), translated) << k.line;
        // The whole list is compared, so a good line must post nothing and a bad one exactly one
        // error.
        const std::vector<std::string> expected =
            k.error ? std::vector<std::string>{k.error} : std::vector<std::string>{};
        EXPECT_EQ(console.texts(), expected) << k.line;
    }
}

TEST(TranslationLine, ALaterPairReplacesAnEarlierOneAndANullLineStoresNothing) {
    // The count is of pairs read, not of entries left in the table: the same key twice gives 2.
    EXPECT_EQ(translation_parsequoted("\"tlI Close\" \"Fermer\" \"tlI Close\" \"Schliessen\""), 2);
    EXPECT_EQ(stored("tlI Close"), "Schliessen");
    EXPECT_EQ(translation_parsequoted("\"tlI Close\" \"Chiudi\""), 1);
    EXPECT_EQ(stored("tlI Close"), "Chiudi");
    EXPECT_EQ(translation_parsequoted(nullptr), 0);
}

TEST(TranslationLine, TranslatedTextsBecomeToolkitStrings) {
    // No translation is active: the table is not consulted and the text stays as it is.
    translation_parsequoted("\"tlJ Open\" \"Ouvrir\"");
    struct Case {
        const char *text;
        juce::String expected;
    };
    // The last text is not valid UTF-8, as the byte e9 stands alone; it is expected to be read as
    // the single character of that code. A null text gives an empty string.
    const Case cases[] = {
        {"tlJ Open", "tlJ Open"},
        {"", ""},
        {nullptr, ""},
        {"caf\xc3\xa9", juce::String::fromUTF8("caf\xc3\xa9")},
        {"caf\xe9", juce::String::charToString(0x63) + "af" + juce::String::charToString(0xe9)},
    };
    for (const Case &k : cases) {
        juce::String out = "old";
        string_fromtranslated(k.text, out);
        EXPECT_EQ(out, k.expected) << (k.text ? k.text : "(null)");
    }
}
