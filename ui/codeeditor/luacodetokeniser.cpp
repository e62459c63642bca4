// luacodetokeniser: the Lua tokeniser, with Lua's operators, long strings and long comments.
#include "ui/codeeditor/syntaxtokeniser.h"
#include "ui/codeeditor/syntaxtokeniser_internal.h"

namespace {

int lua_countequals(juce::CodeDocument::Iterator &source) {
    int count = 0;
    while (syntax_skipif(source, '='))
        count++;
    return count;
}

// Runs to the first "]", level "=" and "]" after the opening bracket, or to the end of the text.
void lua_skiplongbracket(juce::CodeDocument::Iterator &source, int level) {
    while (!source.isEOF()) {
        if (source.nextChar() != ']') continue;
        juce::CodeDocument::Iterator close(source);
        if (lua_countequals(close) == level && syntax_skipif(close, ']')) {
            source = close;
            return;
        }
    }
}

// After the first "[": a long string when another "[" follows the equals signs, else an error.
int lua_longstring(juce::CodeDocument::Iterator &source) {
    int level = lua_countequals(source);
    if (!syntax_skipif(source, '[')) return SYNTAX_ERROR;
    lua_skiplongbracket(source, level);
    return SYNTAX_STRING;
}

// After "--": a long comment when "[", equals signs and "[" follow, else to the end of the line.
int lua_comment(juce::CodeDocument::Iterator &source) {
    if (syntax_skipif(source, '[')) {
        int level = lua_countequals(source);
        if (syntax_skipif(source, '[')) {
            lua_skiplongbracket(source, level);
            return SYNTAX_COMMENT;
        }
    }
    syntax_skiptolineend(source);
    return SYNTAX_COMMENT;
}

int lua_dots(juce::CodeDocument::Iterator &source) {
    int kind = syntax_readnumberafter(source, false);
    if (kind >= 0) return kind;
    source.skip();
    if (!syntax_skipif(source, '.')) return SYNTAX_PUNCTUATION;
    return syntax_skipif(source, '.') ? SYNTAX_PUNCTUATION : SYNTAX_OPERATOR;
}

int lua_minus(juce::CodeDocument::Iterator &source) {
    int kind = syntax_readnumberafter(source, true);
    if (kind >= 0) return kind;
    source.skip();
    if (syntax_skipif(source, '-')) return lua_comment(source);
    return SYNTAX_OPERATOR;
}

// The tokens after a first character that starts neither a number, a string nor a word.
int lua_symbol(juce::CodeDocument::Iterator &source, juce::juce_wchar c) {
    if (c == '.') return lua_dots(source);
    if (c == '-') return lua_minus(source);
    source.skip();
    switch (c) {
    case '(':
    case ')':
    case ']':
    case '{':
    case '}': return SYNTAX_BRACKET;
    case '[':
        if (source.peekNextChar() == '[' || source.peekNextChar() == '=')
            return lua_longstring(source);
        return SYNTAX_BRACKET;
    case ',':
    case ':':
    case ';': return SYNTAX_PUNCTUATION;
    case '=':
    case '<':
    case '>': syntax_skipif(source, '='); return SYNTAX_OPERATOR;
    case '~': return syntax_skipif(source, '=') ? SYNTAX_OPERATOR : SYNTAX_ERROR;
    case '#':
    case '%':
    case '*':
    case '+':
    case '/':
    case '^': return SYNTAX_OPERATOR;
    default: return SYNTAX_ERROR;
    }
}

} // namespace

int LuaCodeTokeniser::readNextToken(juce::CodeDocument::Iterator &source) {
    int kind = readSharedToken(source);
    return kind >= 0 ? kind : lua_symbol(source, source.peekNextChar());
}
