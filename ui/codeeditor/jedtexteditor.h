// jedtexteditor.h: the text part of a text editor: its code document, the tokeniser its syntax
// chooses and the code view; it keeps the owner's "dirty" attribute in step with the document.
#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

#include <memory>
#include <vector>

#include "ui/codeeditor/jedcodeannotation.h"
#include "ui/codeeditor/jedcodeeditorcomponent.h"
#include "vek_types.h"

// The tokeniser of a syntax (".cpp", ".js", ".zifexpr", ".lua"), or null for any other.
std::unique_ptr<juce::CodeTokeniser> jedtexteditor_tokeniser(t_symbol *syntax);

class JedTextEditor : public juce::CodeDocument::Listener {
  public:
    JedTextEditor(t_object *owner, t_symbol *syntax);
    ~JedTextEditor() override;

    // Replaces the whole text: no undo history, a save point, "dirty" 0, the caret at 0. The
    // first line break of the text becomes the one Return inserts ("\n" when it has none).
    void setText(const juce::String &text);
    juce::String getText() const { return document.getAllContent(); }
    // Marks the text as saved: a save point and "dirty" 0.
    void setSavePoint();
    // Selects line n (1-based; 0 means 1) up to index 1000 of it.
    void selectLine(int n);

    // Marks a reported problem at its line; the marks go at the next edit of the text.
    void addAnnotation(const JedErrorReport &report);
    void clearAnnotations();
    // The problems marked, in the order reported.
    std::vector<JedErrorReport> reports() const;

    void codeDocumentTextInserted(const juce::String &, int) override;
    void codeDocumentTextDeleted(int, int) override;

    juce::CodeDocument document;
    std::unique_ptr<juce::CodeTokeniser> tokeniser;
    std::unique_ptr<JedCodeEditorComponent> editor;
    // The code view with its gutter and marks: what a window or box shows.
    std::unique_ptr<JedCodeAnnotationComponent> area;
    std::vector<std::unique_ptr<JedCodeAnnotation>> annotations;

  private:
    void updateDirty();
    t_object *owner;
};
