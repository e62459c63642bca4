// syntaxtokeniser.h: the program's own code tokenisers (JavaScript, the expression language,
// Lua), their shared token kinds and colours, and the function names plug-ins register.
#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

#include "vek_symbol.h"
#include "vek_types.h"

// Token kinds of the three tokenisers (the same numbers in each).
enum SyntaxTokenKind {
    SYNTAX_ERROR = 0,
    SYNTAX_COMMENT,
    SYNTAX_KEYWORD,
    SYNTAX_IDENTIFIER,
    SYNTAX_INTEGER,
    SYNTAX_FLOAT,
    SYNTAX_STRING,
    SYNTAX_OPERATOR,
    SYNTAX_BRACKET,
    SYNTAX_PUNCTUATION,
    SYNTAX_COREFUNCTION,
    SYNTAX_USERFUNCTION,
    SYNTAX_KINDCOUNT
};

// The languages whose function-name lists syntax_addtoken fills.
enum SyntaxLanguage { SYNTAX_EXPR = 0, SYNTAX_JS, SYNTAX_LUA, SYNTAX_LANGUAGECOUNT };

extern "C" {
// Adds token to the core list (flag 0) or the user list (any other flag) of the language the
// extension names (".js", ".expr", ".lua"; others are ignored); a name already listed is kept once.
VEK_EXPORT void syntax_addtoken(t_symbol *ext, const char *token, t_atom_long flag);
}

// The default colour of a token kind (opaque black for a kind outside the table).
juce::Colour syntax_getcolour(int kind);
// Forgets every registered function name (tests only: the lists are never emptied otherwise).
void syntax_cleartokens();

// The tokeniser of one of the program's languages: keyword tables, names and lists by language.
class SyntaxCodeTokeniser : public juce::CodeTokeniser {
  public:
    explicit SyntaxCodeTokeniser(SyntaxLanguage lang) : language(lang) {}
    juce::CodeEditorComponent::ColourScheme getDefaultColourScheme() override;
    // Reads an identifier, keyword or function name starting at the iterator: its kind.
    int readWord(juce::CodeDocument::Iterator &source) const;

  protected:
    // Skips white space and reads the tokens every language shares (the end of the text, numbers,
    // strings, words): the kind, or -1 with the next character left for the language to read.
    int readSharedToken(juce::CodeDocument::Iterator &source) const;
    SyntaxLanguage language;
};

// JavaScript (".js").
class JSCodeTokeniser : public SyntaxCodeTokeniser {
  public:
    JSCodeTokeniser() : SyntaxCodeTokeniser(SYNTAX_JS) {}
    int readNextToken(juce::CodeDocument::Iterator &source) override;
};

// The expression language of the code-generation objects (".zifexpr"); reads like JavaScript.
class ExprCodeTokeniser : public SyntaxCodeTokeniser {
  public:
    ExprCodeTokeniser() : SyntaxCodeTokeniser(SYNTAX_EXPR) {}
    int readNextToken(juce::CodeDocument::Iterator &source) override;
};

// Lua (".lua").
class LuaCodeTokeniser : public SyntaxCodeTokeniser {
  public:
    LuaCodeTokeniser() : SyntaxCodeTokeniser(SYNTAX_LUA) {}
    int readNextToken(juce::CodeDocument::Iterator &source) override;
};
