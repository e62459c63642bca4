// The program's tokenisers: token kinds and spans for each language, registered function names,
// kind names and colours, and texts that end inside a string or comment.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ui/codeeditor/syntaxtokeniser.h"
#include "vek_symbol.h"

namespace {

// Runs the tokenisers over short texts and compares the outcome with a compact string, so that one
// table row checks kinds and spans together. The work is done in tokens_of, which steps a new
// tokeniser through a new document and names each token with a letter from this table; the table
// is indexed by kind and must keep the order of the kinds. Registered function names live outside
// the tokenisers and last from one test to the next, so tests that add names clear the lists
// before and after. Colours, scheme names and the step at the end of the text are checked
// directly.
const char *const kKindLetters[] = {"E", "C", "K", "I", "N", "F", "S", "O", "B", "P", "CF", "UF"};

// Each call gives a new tokeniser owned by the caller. Lua is the default branch, so a language
// added to the enum would be read as Lua until it gets a case here.
std::unique_ptr<juce::CodeTokeniser> make_tokeniser(SyntaxLanguage language) {
    switch (language) {
    case SYNTAX_JS: return std::make_unique<JSCodeTokeniser>();
    case SYNTAX_EXPR: return std::make_unique<ExprCodeTokeniser>();
    default: return std::make_unique<LuaCodeTokeniser>();
    }
}

// The tokens of text as "kind:text" joined by "|", white space before each token left out.
std::string tokens_of(SyntaxLanguage language, const std::string &text) {
    auto tokeniser = make_tokeniser(language);
    juce::CodeDocument document;
    document.replaceAllContent(juce::String::fromUTF8(text.c_str()));
    juce::CodeDocument::Iterator source(document);
    std::string out;
    // The bound ends the loop even if a faulty tokeniser never reaches the end of the text.
    for (int guard = 0; guard < 10000; guard++) {
        // Skipping first keeps white space out of the span, and lets trailing space end the loop
        // instead of being read as one more token.
        source.skipWhitespace();
        if (source.isEOF()) break;
        int start = source.getPosition();
        int kind = tokeniser->readNextToken(source);
        int end = source.getPosition();
        // A token that consumed nothing would repeat for ever. The marker matches no expected
        // string, so the case fails and shows how far it got.
        if (end <= start) return out + "|stuck";
        if (!out.empty()) out += "|";
        // An unknown kind prints "?" instead of reading past the table. Positions count
        // characters, not bytes, so the two bytes of "\xc3\xa9" come out as one token.
        out += std::string(kind >= 0 && kind < SYNTAX_KINDCOUNT ? kKindLetters[kind] : "?") + ":" +
               document
                   .getTextBetween(juce::CodeDocument::Position(document, start),
                                   juce::CodeDocument::Position(document, end))
                   .toStdString();
    }
    return out;
}

struct TokenCase {
    SyntaxLanguage language;
    const char *text;
    const char *tokens;
};

class SyntaxTokens : public testing::TestWithParam<TokenCase> {
  protected:
    // Names left by another test would turn identifiers in the table into function kinds.
    void SetUp() override { syntax_cleartokens(); }
    void TearDown() override { syntax_cleartokens(); }
};

TEST_P(SyntaxTokens, ReadsKindsAndSpans) {
    const TokenCase &c = GetParam();
    EXPECT_EQ(tokens_of(c.language, c.text), c.tokens) << c.text;
}

const TokenCase kSharedCases[] = {
    // keywords by length, and the words that are never keywords
    {SYNTAX_EXPR, "in in1 out9 x", "K:in|K:in1|K:out9|I:x"},
    {SYNTAX_JS, "in in1 instanceof", "K:in|I:in1|K:instanceof"},
    {SYNTAX_LUA, "in in1 elseif function", "K:in|I:in1|K:elseif|K:function"},
    {SYNTAX_JS, "If _a @b a1_@", "I:If|I:_a|I:@b|I:a1_@"},
    {SYNTAX_JS, "i abcdefghijklmnopq", "I:i|I:abcdefghijklmnopq"},
    // numbers
    {SYNTAX_JS, "0x1F 0X0aL 017 09 42u", "N:0x1F|N:0X0aL|N:017|N:09|N:42u"},
    {SYNTAX_JS, "3.5f 1e5 .5 5f 5. 1E-3 2e+7F", "F:3.5f|F:1e5|F:.5|F:5f|F:5.|F:1E-3|F:2e+7F"},
    {SYNTAX_JS, "123abc", "E:1|E:2|E:3|I:abc"},
    {SYNTAX_JS, "1e", "E:1|I:e"},
    {SYNTAX_JS, "0x", "E:0|I:x"},
    {SYNTAX_JS, "-5 a-5 a - b", "N:-5|I:a|N:-5|I:a|O:-|I:b"},
    {SYNTAX_LUA, "-5 x-5 -.5", "N:-5|I:x|N:-5|F:-.5"},
    // strings, with escapes and to the end of the text
    {SYNTAX_JS, "\"a\\\"b\" 'c'", "S:\"a\\\"b\"|S:'c'"},
    {SYNTAX_JS, "'a\"b' x", "S:'a\"b'|I:x"},
    {SYNTAX_JS, "\"open to the end\nnext", "S:\"open to the end\nnext"},
    {SYNTAX_LUA, "'open\\", "S:'open\\"},
    {SYNTAX_EXPR, "\"", "S:\""},
    // C-like operators and punctuation
    {SYNTAX_JS, "( ) [ ] { } , : ;", "B:(|B:)|B:[|B:]|B:{|B:}|P:,|P::|P:;"},
    {SYNTAX_JS, "++ += +- -- -= ->", "O:++|O:+=|O:+|O:-|O:--|O:-=|O:-|O:>"},
    {SYNTAX_JS, "!= %= *= == ===", "O:!=|O:%=|O:*=|O:==|O:==|O:="},
    {SYNTAX_JS, "& &= && &&= |||", "O:&|O:&=|O:&&|O:&&=|O:|||O:|"},
    {SYNTAX_JS, "< <= << <<= >< >> >>=", "O:<|O:<=|O:<<|O:<<=|O:><|O:>|O:>|O:>|O:>="},
    {SYNTAX_JS, "? ~ / /= a.b", "O:?|O:~|O:/|O:/=|I:a|P:.|I:b"},
    {SYNTAX_JS, "# \xc3\xa9 $", "E:#|E:\xc3\xa9|E:$"},
    {SYNTAX_EXPR, "#", "E:#"},
    // C-like comments, the block one to the end of the text when unclosed
    {SYNTAX_JS, "a // note\nb", "I:a|C:// note|I:b"},
    {SYNTAX_JS, "/* one\ntwo */x", "C:/* one\ntwo */|I:x"},
    {SYNTAX_JS, "/**/ /*/ x", "C:/**/|C:/*/ x"},
    {SYNTAX_EXPR, "x /* never closed\n", "I:x|C:/* never closed\n"},
    // Lua operators and punctuation
    {SYNTAX_LUA, "( ) ] { } [ , : ;", "B:(|B:)|B:]|B:{|B:}|B:[|P:,|P::|P:;"},
    {SYNTAX_LUA, ". .. ... .5", "P:.|O:..|P:...|F:.5"},
    {SYNTAX_LUA, "= == ~= ~ < <= > >=", "O:=|O:==|O:~=|E:~|O:<|O:<=|O:>|O:>="},
    {SYNTAX_LUA, "# % * + / ^ - !", "O:#|O:%|O:*|O:+|O:/|O:^|O:-|E:!"},
    // Lua long strings and comments
    {SYNTAX_LUA, "[[a]b]]x", "S:[[a]b]]|I:x"},
    {SYNTAX_LUA, "[==[a]=]b]==]c", "S:[==[a]=]b]==]|I:c"},
    {SYNTAX_LUA, "[=x", "E:[=|I:x"},
    {SYNTAX_LUA, "[==[never closed", "S:[==[never closed"},
    {SYNTAX_LUA, "-- line\nx", "C:-- line|I:x"},
    {SYNTAX_LUA, "--[[a\nb]]x", "C:--[[a\nb]]|I:x"},
    {SYNTAX_LUA, "--[=[a]]b]=]x", "C:--[=[a]]b]=]|I:x"},
    {SYNTAX_LUA, "--[=x\ny", "C:--[=x|I:y"},
    {SYNTAX_LUA, "--[[never closed\nz", "C:--[[never closed\nz"},
    {SYNTAX_LUA, "--", "C:--"},
};

INSTANTIATE_TEST_SUITE_P(Languages, SyntaxTokens, testing::ValuesIn(kSharedCases));

TEST(SyntaxTokenLists, RegisteredNamesColourTheirLanguageOnly) {
    syntax_cleartokens();
    syntax_addtoken(gensym(".js"), "post", 0);
    // Registering a name twice must change nothing; "post" is still read as one core function.
    syntax_addtoken(gensym(".js"), "post", 0);
    syntax_addtoken(gensym(".lua"), "post", 1);
    // The last argument picks the list: 0 gives the core kind, while 1 and 2 both give the user
    // kind, as the expectations below show.
    syntax_addtoken(gensym(".expr"), "mix", 2);
    syntax_addtoken(gensym(".zifexpr"), "gone", 0); // not an extension of the lists
    // Seventeen letters: the name stays a plain identifier even though it has been registered.
    syntax_addtoken(gensym(".js"), "abcdefghijklmnopq", 0);
    EXPECT_EQ(tokens_of(SYNTAX_JS, "post mix gone abcdefghijklmnopq"),
              "CF:post|I:mix|I:gone|I:abcdefghijklmnopq");
    EXPECT_EQ(tokens_of(SYNTAX_LUA, "post mix"), "UF:post|I:mix");
    EXPECT_EQ(tokens_of(SYNTAX_EXPR, "post mix gone"), "I:post|UF:mix|I:gone");
    syntax_addtoken(gensym(".js"), "in", 0); // keywords come first
    EXPECT_EQ(tokens_of(SYNTAX_JS, "in"), "K:in");
    // A null extension or name must be ignored; the check is simply that both calls return.
    syntax_addtoken(nullptr, "x", 0);
    syntax_addtoken(gensym(".js"), nullptr, 0);
    syntax_cleartokens();
}

TEST(SyntaxTokenLists, CoreListWinsOverUserList) {
    syntax_cleartokens();
    // The user entry goes in first, so the core result cannot come from the earliest registration
    // winning.
    syntax_addtoken(gensym(".lua"), "both", 1);
    syntax_addtoken(gensym(".lua"), "both", 0);
    EXPECT_EQ(tokens_of(SYNTAX_LUA, "both"), "CF:both");
    syntax_cleartokens();
}

TEST(SyntaxColours, KindsHaveTheirColoursAndNames) {
    // Listed by kind, one entry for each up to SYNTAX_KINDCOUNT; a new kind needs its colour added
    // here, or the loop reads past the end.
    const juce::uint32 expected[] = {0xffcc0000, 0xff0c7f3d, 0xffbe230d, 0xff000000,
                                     0xff1b39f5, 0xff1b39f5, 0xff9a32d2, 0xff000000,
                                     0xff000000, 0xff000000, 0xff00009c, 0xfff2059f};
    for (int kind = 0; kind < SYNTAX_KINDCOUNT; kind++)
        EXPECT_EQ(syntax_getcolour(kind).getARGB(), expected[kind]) << kind;
    // Just below and just above the valid range, the colour falls back to opaque black.
    EXPECT_EQ(syntax_getcolour(-1).getARGB(), 0xff000000u);
    EXPECT_EQ(syntax_getcolour(SYNTAX_KINDCOUNT).getARGB(), 0xff000000u);

    struct NameCase {
        SyntaxLanguage language;
        const char *keyword, *core, *user;
    };
    // Only the keyword and function names differ by language; the JavaScript scheme calls its
    // keywords "C++ keyword".
    const NameCase names[] = {
        {SYNTAX_EXPR, "Expr keyword", "Expr Core Function", "Expr User Function"},
        {SYNTAX_JS, "C++ keyword", "JS Core Function", "Vek JS Object Function"},
        {SYNTAX_LUA, "Lua keyword", "Lua Core Function", "Lua User Function"},
    };
    for (const auto &n : names) {
        // The temporary tokeniser is gone after this statement; the scheme is returned by value
        // and stays usable.
        auto scheme = make_tokeniser(n.language)->getDefaultColourScheme();
        // Asserted so that the indexing by kind below stays within the scheme.
        ASSERT_EQ(scheme.types.size(), SYNTAX_KINDCOUNT);
        const char *const common[] = {
            "Error",         "Comment",        "",         "Identifier", "Integer literal",
            "Float literal", "String literal", "Operator", "Bracket",    "Punctuation"};
        // Covers the kinds before the two function kinds. The keyword slot is skipped because its
        // name depends on the language and is checked after the loop.
        for (int kind = 0; kind < 10; kind++) {
            if (kind == SYNTAX_KEYWORD) continue;
            EXPECT_EQ(scheme.types[kind].name, common[kind]);
        }
        EXPECT_EQ(scheme.types[SYNTAX_KEYWORD].name, n.keyword);
        EXPECT_EQ(scheme.types[SYNTAX_COREFUNCTION].name, n.core);
        EXPECT_EQ(scheme.types[SYNTAX_USERFUNCTION].name, n.user);
        EXPECT_EQ(scheme.types[SYNTAX_USERFUNCTION].colour.getARGB(), 0xfff2059fu);
    }
}

TEST(SyntaxEnd, EndOfTextIsOneErrorStep) {
    for (SyntaxLanguage language : {SYNTAX_JS, SYNTAX_EXPR, SYNTAX_LUA}) {
        auto tokeniser = make_tokeniser(language);
        juce::CodeDocument document;
        // With nothing but spaces, one read consumes them, reaches the end and still returns the
        // error kind. A caller must therefore test for the end before reading, as tokens_of does,
        // or it would see an error that is not in the text.
        document.replaceAllContent("  ");
        juce::CodeDocument::Iterator source(document);
        EXPECT_EQ(tokeniser->readNextToken(source), SYNTAX_ERROR);
        EXPECT_TRUE(source.isEOF());
    }
}

} // namespace
