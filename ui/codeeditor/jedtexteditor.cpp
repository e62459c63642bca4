// jedtexteditor: the document, tokeniser and code view of one text editor.
#include "ui/codeeditor/jedtexteditor.h"

#include "ui/codeeditor/syntaxtokeniser.h"
#include "vek_attr.h"
#include "vek_object.h"
#include "vek_symbol.h"

namespace {

constexpr int jedtext_selectlineend = 1000; // "selectline" selects a line up to this index

// The first break found speaks for the whole text: "a\r\nb\n" gives "\r\n" and "a\rb" gives "\r".
// Looking one past a '\r' that ends the text reads the string's terminating zero, so that case
// gives "\r" too.
juce::String jedtext_linebreak(const juce::String &text) {
    const int at = text.indexOfAnyOf("\r\n");
    if (at < 0) return "\n";
    if (text[at] == '\r') return text[at + 1] == '\n' ? "\r\n" : "\r";
    return "\n";
}

} // namespace

std::unique_ptr<juce::CodeTokeniser> jedtexteditor_tokeniser(t_symbol *syntax) {
    if (syntax == gensym(".cpp")) return std::make_unique<juce::CPlusPlusCodeTokeniser>();
    if (syntax == gensym(".js")) return std::make_unique<JSCodeTokeniser>();
    if (syntax == gensym(".zifexpr")) return std::make_unique<ExprCodeTokeniser>();
    if (syntax == gensym(".lua")) return std::make_unique<LuaCodeTokeniser>();
    return nullptr;
}

// The view is built from the document and a raw pointer to the tokeniser, so both are members
// declared ahead of it. Listening starts last because the document callbacks use area, which is
// null until then.
JedTextEditor::JedTextEditor(t_object *ownerobj, t_symbol *syntax)
    : tokeniser(jedtexteditor_tokeniser(syntax)), owner(ownerobj) {
    document.setNewLineCharacters("\n");
    editor = std::make_unique<JedCodeEditorComponent>(document, tokeniser.get(), owner);
    editor->setLineNumbersShown(false); // the area's own gutter numbers the lines
    editor->setFont(
        juce::Font(juce::Font::getDefaultMonospacedFontName(), 13.0f, juce::Font::plain));
    area = std::make_unique<JedCodeAnnotationComponent>(*editor);
    area->onLayout = [this] {
        for (auto &a : annotations)
            a->position();
    };
    editor->onViewMoved = [this] { area->viewChanged(); };
    document.addListener(this);
}

// Goes in reverse order of dependence: document callbacks stop, the marks made on area go, then
// the callback that uses area, then area itself, then the editor it was made on. The document and
// the tokeniser are members, so they outlast this body.
JedTextEditor::~JedTextEditor() {
    document.removeListener(this);
    annotations.clear();
    editor->onViewMoved = nullptr;
    area.reset();
    editor.reset();
}

void JedTextEditor::setText(const juce::String &text) {
    document.setNewLineCharacters(jedtext_linebreak(text));
    // This fires the listener callbacks below, which drop the marks and can raise "dirty". The
    // save point must therefore come after it, to lower "dirty" again.
    document.replaceAllContent(text);
    document.clearUndoHistory();
    setSavePoint();
    editor->moveCaretTo(juce::CodeDocument::Position(document, 0), false);
}

void JedTextEditor::setSavePoint() {
    document.setSavePoint();
    if (owner) object_attr_setchar(owner, gensym("dirty"), 0);
}

void JedTextEditor::selectLine(int n) {
    const int line = n > 0 ? n - 1 : 0;
    editor->moveCaretTo(juce::CodeDocument::Position(document, line, 0), false);
    editor->moveCaretTo(juce::CodeDocument::Position(document, line, jedtext_selectlineend), true);
    editor->scrollToKeepCaretOnScreen();
}

void JedTextEditor::updateDirty() {
    if (!owner) return;
    const char dirty = document.hasChangedSinceSavePoint() ? 1 : 0;
    // Comparing first keeps further typing in an already dirty text from setting the attribute
    // again.
    if (object_attr_getchar(owner, gensym("dirty")) != dirty)
        object_attr_setchar(owner, gensym("dirty"), dirty);
}

void JedTextEditor::addAnnotation(const JedErrorReport &report) {
    annotations.push_back(std::make_unique<JedCodeAnnotation>(*area, report));
}

void JedTextEditor::clearAnnotations() {
    annotations.clear();
}

std::vector<JedErrorReport> JedTextEditor::reports() const {
    std::vector<JedErrorReport> out;
    for (const auto &a : annotations)
        out.push_back(a->report);
    return out;
}

// An edit moves lines under the marks, so they go until the next report.
void JedTextEditor::codeDocumentTextInserted(const juce::String &, int) {
    clearAnnotations();
    updateDirty();
    area->viewChanged();
}

void JedTextEditor::codeDocumentTextDeleted(int, int) {
    clearAnnotations();
    updateDirty();
    area->viewChanged();
}
