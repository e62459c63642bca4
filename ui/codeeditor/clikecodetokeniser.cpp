// clikecodetokeniser: the JavaScript and expression-language tokenisers, which read the same
// C-like tokens and differ only in their keyword tables, names and function lists.
#include "ui/codeeditor/syntaxtokeniser.h"
#include "ui/codeeditor/syntaxtokeniser_internal.h"

namespace {

// The character just read, then an optional one of the two given (0 for none).
int clike_operator(juce::CodeDocument::Iterator &source, juce::juce_wchar a, juce::juce_wchar b) {
    if (!syntax_skipif(source, a) && b) syntax_skipif(source, b);
    return SYNTAX_OPERATOR;
}

// & | ^: the character and an optional "=", or the character doubled and an optional "=".
int clike_logical(juce::CodeDocument::Iterator &source, juce::juce_wchar c) {
    syntax_skipif(source, c);
    syntax_skipif(source, '=');
    return SYNTAX_OPERATOR;
}

// < >: the character and an optional "=", or the character, "<" and an optional "=".
int clike_comparison(juce::CodeDocument::Iterator &source) {
    syntax_skipif(source, '<');
    syntax_skipif(source, '=');
    return SYNTAX_OPERATOR;
}

int clike_blockcomment(juce::CodeDocument::Iterator &source) {
    juce::juce_wchar last = 0;
    while (!source.isEOF()) {
        juce::juce_wchar c = source.nextChar();
        if (last == '*' && c == '/') break;
        last = c;
    }
    return SYNTAX_COMMENT;
}

int clike_slash(juce::CodeDocument::Iterator &source) {
    if (syntax_skipif(source, '/')) {
        syntax_skiptolineend(source);
        return SYNTAX_COMMENT;
    }
    if (syntax_skipif(source, '*')) return clike_blockcomment(source);
    syntax_skipif(source, '=');
    return SYNTAX_OPERATOR;
}

// The tokens after the first character, which is still unread.
int clike_symbol(juce::CodeDocument::Iterator &source, juce::juce_wchar c) {
    switch (c) {
    case '.': {
        int kind = syntax_readnumber(source);
        if (kind >= 0) return kind;
        source.skip();
        return SYNTAX_PUNCTUATION;
    }
    case '-': {
        int kind = syntax_readnumberafter(source, true);
        if (kind >= 0) return kind;
        source.skip();
        return clike_operator(source, '-', '=');
    }
    default: break;
    }
    source.skip();
    switch (c) {
    case '(':
    case ')':
    case '[':
    case ']':
    case '{':
    case '}': return SYNTAX_BRACKET;
    case ',':
    case ':':
    case ';': return SYNTAX_PUNCTUATION;
    case '+': return clike_operator(source, '+', '=');
    case '!':
    case '%':
    case '*':
    case '=': return clike_operator(source, '=', 0);
    case '&':
    case '|':
    case '^': return clike_logical(source, c);
    case '<':
    case '>': return clike_comparison(source);
    case '?':
    case '~': return SYNTAX_OPERATOR;
    case '/': return clike_slash(source);
    default: return SYNTAX_ERROR;
    }
}

} // namespace

int JSCodeTokeniser::readNextToken(juce::CodeDocument::Iterator &source) {
    int kind = readSharedToken(source);
    return kind >= 0 ? kind : clike_symbol(source, source.peekNextChar());
}

int ExprCodeTokeniser::readNextToken(juce::CodeDocument::Iterator &source) {
    int kind = readSharedToken(source);
    return kind >= 0 ? kind : clike_symbol(source, source.peekNextChar());
}
