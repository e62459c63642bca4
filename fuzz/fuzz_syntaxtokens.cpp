// Code text: every tokeniser of the program's languages reads any text to its end, each token
// advancing the iterator, with a kind of its own table.
#include <juce_gui_extra/juce_gui_extra.h>

#include "fuzz/support/fuzz_support.h"
#include "ui/codeeditor/syntaxtokeniser.h"
#include "vek_symbol.h"

void fuzz_target_setup() {
    syntax_addtoken(gensym(".js"), "post", 0);
    syntax_addtoken(gensym(".lua"), "post", 1);
    syntax_addtoken(gensym(".expr"), "mix", 0);
}

static void fuzz_syntaxtokens_read(juce::CodeTokeniser &tokeniser, juce::CodeDocument &document) {
    juce::CodeDocument::Iterator source(document);
    while (!source.isEOF()) {
        int before = source.getPosition();
        int kind = tokeniser.readNextToken(source);
        FUZZ_CHECK(kind >= 0 && kind < SYNTAX_KINDCOUNT);
        FUZZ_CHECK(source.getPosition() > before);
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    juce::CodeDocument document;
    document.replaceAllContent(
        juce::String::fromUTF8(reinterpret_cast<const char *>(data), static_cast<int>(size)));
    JSCodeTokeniser js;
    ExprCodeTokeniser expr;
    LuaCodeTokeniser lua;
    fuzz_syntaxtokens_read(js, document);
    fuzz_syntaxtokens_read(expr, document);
    fuzz_syntaxtokens_read(lua, document);
    return 0;
}
