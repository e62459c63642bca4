// jedcodeeditorcomponent.h: the editable code view of a text editor: the toolkit's code editor
// with the program's keys, automatic indentation, word selection and find.
#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

#include <functional>
#include <string>
#include <vector>

#include "vek_types.h"

// The text a paste inserts for the clipboard's text: a compressed patcher found in it becomes its
// decompressed JSON text; anything else, or a compressed text that does not decode to any text,
// stays as it is.
std::string jedcodeeditor_pastetext(const std::string &clip);

class JedCodeEditorComponent : public juce::CodeEditorComponent {
  public:
    // Told when Ctrl+Return is pressed in the editor.
    class JedListener {
      public:
        virtual ~JedListener() = default;
        virtual void commandReturnPressed() = 0;
    };

    // owner receives the editor's messages ("paste", "finddoneclicked"); it may be null.
    JedCodeEditorComponent(juce::CodeDocument &document, juce::CodeTokeniser *tokeniser,
                           t_object *owner);

    bool keyPressed(const juce::KeyPress &key) override;
    void editorViewportPositionChanged() override;
    void resized() override;
    void mouseDoubleClick(const juce::MouseEvent &e) override;
    // Inserts the program clipboard's text at the caret as typed, replacing the selection; a
    // compressed patcher on it is pasted as its JSON text. False when there is nothing to paste.
    bool pasteFromClipboard() override;

    // Inserts the document's line break at the caret, then, with a tokeniser and the caret at
    // the end of its line, one tab per leading tab and per "{" of that line.
    void insertNewLine();
    // The word around a character index: letters, digits, "_", and "." while no letter or "_"
    // has been met (so 3.14 is one word and a.b two). Answers the start and end indices.
    juce::Range<int> wordAround(int index) const;
    // Selects the next (or previous) occurrence of text, ignoring case and wrapping round; false
    // when there is none.
    bool findNext(const juce::String &text);
    bool findPrevious(const juce::String &text);

    void addJedListener(JedListener *listener);
    void removeJedListener(JedListener *listener);

    t_object *owner;
    juce::ChangeBroadcaster caretMoved;
    // Called when the view scrolls or is resized; none until set.
    std::function<void()> onViewMoved;

  private:
    void selectMatch(int start, int length);
    bool hasTokeniser;
    std::vector<JedListener *> listeners;
};
