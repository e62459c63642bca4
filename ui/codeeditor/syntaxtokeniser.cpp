// syntaxtokeniser: the tokenisers' shared kinds, colours, keyword tables, registered function
// names, and the reading of numbers, strings and words.
#include "ui/codeeditor/syntaxtokeniser.h"

#include <array>
#include <atomic>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "ui/codeeditor/syntaxtokeniser_internal.h"

namespace {

using syntax_words = std::vector<std::string_view>;

constexpr int syntax_minwordlength = 2; // shorter or longer words are never keywords or functions
constexpr int syntax_maxwordlength = 16;

// Keywords are grouped by length so that a lookup compares a word with few others. A word entered
// in the wrong group is never found, because syntax_iskeyword picks the group from the length
// alone.
struct SyntaxKeywords {
    syntax_words bylength[5]; // lengths 2 to 6
    syntax_words longer;      // lengths 7 to 16
};

const syntax_words syntax_twoletters = {"if", "do", "or", "in"};

// The rows follow the order of SyntaxLanguage (expression language, JavaScript, Lua), which is the
// index used to read them.
const SyntaxKeywords syntax_keywords[SYNTAX_LANGUAGECOUNT] = {
    {{syntax_twoletters,
      {"for", "xor", "and", "not", "out", "in1", "in2", "in3", "in4", "in5", "in6", "in7", "in8",
       "in9"},
      {"else", "out1", "out2", "out3", "out4", "out5", "out6", "out7", "out8", "out9"},
      {"while", "break"},
      {"return"}},
     {"continue"}},
    {{syntax_twoletters,
      {"for", "int", "new", "try", "xor", "and", "var", "not"},
      {"void", "this", "true", "with", "else", "null", "enum", "case", "goto"},
      {"while", "bitor", "break", "catch", "class", "compl", "const", "false", "throw", "final",
       "or_eq"},
      {"return", "typeof", "and_eq", "bitand", "delete", "double", "extern", "friend", "inline",
       "not_eq", "public", "sizeof", "static", "switch", "xor_eq"}},
     {"continue", "default", "instanceof", "private", "protected", "function", "volatile"}},
    {{syntax_twoletters,
      {"for", "and", "not", "end", "nil"},
      {"else", "true", "then"},
      {"while", "break", "false", "local", "until"},
      {"return", "repeat", "elseif"}},
     {"function"}},
};

// The columns follow SyntaxTokenKind. Names within a row must differ, because
// getDefaultColourScheme adds them one by one and a repeated name would replace an entry instead
// of adding one, shifting the colours of the kinds after it.
const char *const syntax_kindnames[SYNTAX_LANGUAGECOUNT][SYNTAX_KINDCOUNT] = {
    {"Error", "Comment", "Expr keyword", "Identifier", "Integer literal", "Float literal",
     "String literal", "Operator", "Bracket", "Punctuation", "Expr Core Function",
     "Expr User Function"},
    {"Error", "Comment", "C++ keyword", "Identifier", "Integer literal", "Float literal",
     "String literal", "Operator", "Bracket", "Punctuation", "JS Core Function",
     "Vek JS Object Function"},
    {"Error", "Comment", "Lua keyword", "Identifier", "Integer literal", "Float literal",
     "String literal", "Operator", "Bracket", "Punctuation", "Lua Core Function",
     "Lua User Function"},
};

// Opaque ARGB values in the order of SyntaxTokenKind. A new kind needs its colour at the same
// position, since an entry left out at the end becomes zero, which is fully transparent.
constexpr std::array<juce::uint32, SYNTAX_KINDCOUNT> syntax_colours = {
    0xffcc0000, 0xff0c7f3d, 0xffbe230d, 0xff000000, 0xff1b39f5, 0xff1b39f5,
    0xff9a32d2, 0xff000000, 0xff000000, 0xff000000, 0xff00009c, 0xfff2059f};

// The core (0) and user (1) function names of each language; only ever grown.
struct SyntaxFunctions {
    // Guards both name lists, which may be filled by one thread while another is tokenising.
    std::mutex lock;
    std::vector<std::string> names[2];
    std::atomic<bool> any{false}; // lets the reader skip the lock while nothing is registered
};

// The lists are built on the first call, so a name can be registered before this file's other
// statics are set up. The language is used as an index without a check, so callers must pass a
// real one.
SyntaxFunctions &syntax_functions(SyntaxLanguage language) {
    static SyntaxFunctions lists[SYNTAX_LANGUAGECOUNT];
    return lists[language];
}

// The extension for registering expression functions is ".expr", whereas jedtexteditor_tokeniser
// selects that language by ".zifexpr". Null and other names give -1, which syntax_addtoken
// ignores.
int syntax_languageofext(t_symbol *ext) {
    if (!ext || !ext->s_name) return -1;
    std::string_view name = ext->s_name;
    if (name == ".js") return SYNTAX_JS;
    if (name == ".expr") return SYNTAX_EXPR;
    if (name == ".lua") return SYNTAX_LUA;
    return -1;
}

bool syntax_listed(const syntax_words &words, std::string_view word) {
    for (auto w : words)
        if (w == word) return true;
    return false;
}

// The word must have at least two characters, or the index below would wrap around; readWord sees
// to that. For example "while" has 5 letters and is looked up in bylength[3], while "function" has
// 8 and goes to longer.
bool syntax_iskeyword(SyntaxLanguage language, std::string_view word) {
    const SyntaxKeywords &table = syntax_keywords[language];
    if (word.size() <= 6) return syntax_listed(table.bylength[word.size() - 2], word);
    return syntax_listed(table.longer, word);
}

int syntax_functionkind(SyntaxLanguage language, std::string_view word) {
    SyntaxFunctions &lists = syntax_functions(language);
    // Most words of a text are plain identifiers, so this avoids a lock for each of them while no
    // names are registered. The acquire load pairs with the release store in syntax_addtoken.
    if (!lists.any.load(std::memory_order_acquire)) return SYNTAX_IDENTIFIER;
    std::lock_guard<std::mutex> guard(lists.lock);
    // The core list is searched first, so a name registered in both lists counts as a core
    // function.
    for (int list = 0; list < 2; list++)
        for (const auto &name : lists.names[list])
            if (name == word) return list == 0 ? SYNTAX_COREFUNCTION : SYNTAX_USERFUNCTION;
    return SYNTAX_IDENTIFIER;
}

bool syntax_iswordchar(juce::juce_wchar c) {
    return syntax_iswordstart(c) || syntax_isdigit(c);
}

bool syntax_ishexdigit(juce::juce_wchar c) {
    return syntax_isdigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool syntax_isoctaldigit(juce::juce_wchar c) {
    return c >= '0' && c <= '7';
}

int syntax_skipdigits(juce::CodeDocument::Iterator &source) {
    int count = 0;
    while (syntax_isdigit(source.peekNextChar())) {
        source.skip();
        count++;
    }
    return count;
}

// Digits alone are refused so that the integer readers get them: "12" fails here, while "1.",
// ".5", "1e3" and "2f" are floats. A failed read may leave the iterator advanced, as in the other
// readers, so syntax_readnumber hands each one a copy.
bool syntax_readfloat(juce::CodeDocument::Iterator &source) {
    int digits = syntax_skipdigits(source);
    bool point = syntax_skipif(source, '.');
    if (point) digits += syntax_skipdigits(source);
    if (digits == 0) return false;
    bool exponent = false;
    juce::juce_wchar c = source.peekNextChar();
    if (c == 'e' || c == 'E') {
        source.skip();
        // At most one sign is taken: the minus is tried only when there was no plus.
        if (!syntax_skipif(source, '+')) syntax_skipif(source, '-');
        if (syntax_skipdigits(source) == 0) return false; // an exponent needs digits
        exponent = true;
    }
    bool suffix = syntax_skipif(source, 'f') || syntax_skipif(source, 'F');
    return point || exponent || suffix;
}

// An integer may end in one suffix letter and must not run into a letter or digit.
bool syntax_endinteger(juce::CodeDocument::Iterator &source) {
    // One suffix letter is allowed, so "10L" passes, but in "10UL" the 'L' is left over and the
    // read fails. An underscore is not tested for, so "12_a" gives the integer 12 followed by a
    // word.
    juce::juce_wchar c = source.peekNextChar();
    if (c == 'L' || c == 'U' || c == 'l' || c == 'u') source.skip();
    c = source.peekNextChar();
    bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    return !letter && !syntax_isdigit(c);
}

bool syntax_readhex(juce::CodeDocument::Iterator &source) {
    if (!syntax_skipif(source, '0')) return false;
    if (!syntax_skipif(source, 'x') && !syntax_skipif(source, 'X')) return false;
    if (!syntax_ishexdigit(source.peekNextChar())) return false;
    while (syntax_ishexdigit(source.peekNextChar()))
        source.skip();
    return syntax_endinteger(source);
}

// A lone "0" fails here because no octal digit follows, and syntax_readdecimal then takes it. So
// does "0178", where the 8 left after "017" makes syntax_endinteger refuse.
bool syntax_readoctal(juce::CodeDocument::Iterator &source) {
    if (!syntax_skipif(source, '0')) return false;
    if (!syntax_isoctaldigit(source.peekNextChar())) return false;
    while (syntax_isoctaldigit(source.peekNextChar()))
        source.skip();
    return syntax_endinteger(source);
}

bool syntax_readdecimal(juce::CodeDocument::Iterator &source) {
    return syntax_skipdigits(source) > 0 && syntax_endinteger(source);
}

} // namespace

bool syntax_iswordstart(juce::juce_wchar c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '@';
}

bool syntax_isdigit(juce::juce_wchar c) {
    return c >= '0' && c <= '9';
}

bool syntax_skipif(juce::CodeDocument::Iterator &source, juce::juce_wchar c) {
    if (source.peekNextChar() != c || source.isEOF()) return false;
    source.skip();
    return true;
}

int syntax_readnumber(juce::CodeDocument::Iterator &source) {
    using Reader = bool (*)(juce::CodeDocument::Iterator &);
    // The float reader must come first: the decimal reader would accept the "1" of "1.5" and leave
    // ".5" behind. The three integer readers give the same kind, and text that is no float, such
    // as "0x1F", falls through to them.
    static constexpr std::pair<Reader, int> readers[] = {{syntax_readfloat, SYNTAX_FLOAT},
                                                         {syntax_readhex, SYNTAX_INTEGER},
                                                         {syntax_readoctal, SYNTAX_INTEGER},
                                                         {syntax_readdecimal, SYNTAX_INTEGER}};
    for (const auto &[read, kind] : readers) {
        juce::CodeDocument::Iterator copy(source);
        if (read(copy)) {
            source = copy;
            return kind;
        }
    }
    return -1;
}

int syntax_readnumberafter(juce::CodeDocument::Iterator &source, bool skipfirst) {
    juce::CodeDocument::Iterator copy(source);
    if (skipfirst) copy.skip();
    int kind = syntax_readnumber(copy);
    if (kind >= 0) source = copy;
    return kind;
}

// A backslash takes the next character with it, so an escaped quote does not end the string. Line
// breaks do not end it either, so an unclosed quote turns the rest of the text into a string.
int syntax_readstring(juce::CodeDocument::Iterator &source) {
    juce::juce_wchar quote = source.nextChar();
    while (!source.isEOF()) {
        juce::juce_wchar c = source.nextChar();
        if (c == quote) break;
        if (c == '\\') source.skip();
    }
    return SYNTAX_STRING;
}

void syntax_skiptolineend(juce::CodeDocument::Iterator &source) {
    while (!source.isEOF() && source.peekNextChar() != '\n' && source.peekNextChar() != '\r')
        source.skip();
}

// The word is consumed whole even when it is too long to be looked up: characters beyond the
// buffer are counted but not stored, and a word of 20 letters comes back as one identifier. The
// cast to char loses nothing, since word characters are ASCII.
int SyntaxCodeTokeniser::readWord(juce::CodeDocument::Iterator &source) const {
    char word[syntax_maxwordlength + 1];
    int length = 0;
    while (syntax_iswordchar(source.peekNextChar())) {
        juce::juce_wchar c = source.nextChar();
        if (length < syntax_maxwordlength + 1) word[length] = static_cast<char>(c);
        length++;
    }
    if (length < syntax_minwordlength || length > syntax_maxwordlength) return SYNTAX_IDENTIFIER;
    std::string_view text(word, static_cast<size_t>(length));
    if (syntax_iskeyword(language, text)) return SYNTAX_KEYWORD;
    return syntax_functionkind(language, text);
}

int SyntaxCodeTokeniser::readSharedToken(juce::CodeDocument::Iterator &source) const {
    source.skipWhitespace();
    if (source.isEOF()) {
        source.skip();
        return SYNTAX_ERROR;
    }
    juce::juce_wchar c = source.peekNextChar();
    if (syntax_isdigit(c)) {
        int kind = syntax_readnumber(source);
        if (kind >= 0) return kind;
        // Taking one character guarantees progress. "12ab" gives an error for "1", then on the
        // next call an error for "2", and then the word "ab".
        source.skip(); // digits that make no number: the first one alone
        return SYNTAX_ERROR;
    }
    if (c == '"' || c == '\'') return syntax_readstring(source);
    if (syntax_iswordstart(c)) return readWord(source);
    return -1;
}

juce::CodeEditorComponent::ColourScheme SyntaxCodeTokeniser::getDefaultColourScheme() {
    juce::CodeEditorComponent::ColourScheme scheme;
    // The editor looks a colour up by the token's number, so the entries must be added in the
    // order of the kinds, starting at 0.
    for (int kind = 0; kind < SYNTAX_KINDCOUNT; kind++)
        scheme.set(syntax_kindnames[language][kind], syntax_getcolour(kind));
    return scheme;
}

juce::Colour syntax_getcolour(int kind) {
    if (kind < 0 || kind >= SYNTAX_KINDCOUNT) return juce::Colours::black;
    return juce::Colour(syntax_colours[static_cast<size_t>(kind)]);
}

// The name is copied, so the caller's string need not live on. Duplicates are looked for in the
// chosen list alone. A name of one character, or of more than 16, is stored but never matched,
// because readWord settles such words before the lists are asked.
void syntax_addtoken(t_symbol *ext, const char *token, t_atom_long flag) {
    int language = syntax_languageofext(ext);
    if (language < 0 || !token) return;
    SyntaxFunctions &lists = syntax_functions(static_cast<SyntaxLanguage>(language));
    std::lock_guard<std::mutex> guard(lists.lock);
    auto &names = lists.names[flag == 0 ? 0 : 1];
    for (const auto &name : names)
        if (name == token) return;
    names.emplace_back(token);
    // Set after the name is in place and still under the lock, so a reader that sees true finds
    // the name once it gets the lock.
    lists.any.store(true, std::memory_order_release);
}

void syntax_cleartokens() {
    for (int language = 0; language < SYNTAX_LANGUAGECOUNT; language++) {
        SyntaxFunctions &lists = syntax_functions(static_cast<SyntaxLanguage>(language));
        std::lock_guard<std::mutex> guard(lists.lock);
        lists.names[0].clear();
        lists.names[1].clear();
        lists.any.store(false, std::memory_order_release);
    }
}
