// syntax tokeniser benchmarks: typing into a 10,000-line file, each key followed by the re-scan
// from the edited line to the end of the text, with the JavaScript tokeniser beside the toolkit's
// own C++ tokeniser on the same text.
#include <benchmark/benchmark.h>

#include <juce_gui_extra/juce_gui_extra.h>

#include "ui/codeeditor/syntaxtokeniser.h"

namespace {

constexpr int kSyntaxLines = 10000;
constexpr int kSyntaxEditedLine = kSyntaxLines / 2;

juce::String syntax_benchtext() {
    const char *const lines[] = {
        "function step(a, b) {  // one step of the walk\n",
        "    var total = a * 0x1F + b / 3.5 - 42;\n",
        "    if (total >= 100 && !done) { post(\"over: \" + total); }\n",
        "    /* keep the running sum */ sum += total;\n",
        "    return total;\n",
        "}\n",
    };
    juce::String text;
    for (int i = 0; i < kSyntaxLines; i++)
        text << lines[i % 6];
    return text;
}

template <typename Tokeniser> void syntax_typing(benchmark::State &state) {
    juce::CodeDocument document;
    document.replaceAllContent(syntax_benchtext());
    Tokeniser tokeniser;
    juce::CodeDocument::Position at(document, kSyntaxEditedLine, 8);
    bool inserted = false;
    long tokens = 0;
    for (auto _ : state) {
        if (inserted)
            document.deleteSection(at.getPosition(), at.getPosition() + 1);
        else
            document.insertText(at, "x");
        inserted = !inserted;
        juce::CodeDocument::Iterator source(
            juce::CodeDocument::Position(document, kSyntaxEditedLine, 0));
        // The toolkit's tokeniser stops at the end without stepping past it: count positions.
        const int end = document.getNumCharacters();
        while (source.getPosition() < end) {
            tokeniser.readNextToken(source);
            tokens++;
        }
    }
    benchmark::DoNotOptimize(tokens);
}

void BM_SyntaxTypingJS(benchmark::State &state) {
    syntax_typing<JSCodeTokeniser>(state);
}
void BM_SyntaxTypingToolkitCpp(benchmark::State &state) {
    syntax_typing<juce::CPlusPlusCodeTokeniser>(state);
}

} // namespace

BENCHMARK(BM_SyntaxTypingJS)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SyntaxTypingToolkitCpp)->Unit(benchmark::kMicrosecond);
