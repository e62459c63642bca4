// jedlinecomponent.h: the status line at the foot of a text editor window: the line under the
// mouse and the caret's line on the left, the owner's error status on the right; a click on an
// error status that names a line selects that line.
#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

#include "ui/codeeditor/jedcodeeditorcomponent.h"
#include "vek_types.h"

// It listens to the code editor's mouse (its own mouse callbacks tell the two apart) and caret.
class JedLineComponent : public juce::Component, public juce::ChangeListener {
  public:
    // owner answers "geterrorstatus" and gets "selectline"; it may be null.
    JedLineComponent(t_object *owner, JedCodeEditorComponent &editor);
    ~JedLineComponent() override;

    void paint(juce::Graphics &g) override;
    void mouseMove(const juce::MouseEvent &e) override;
    void mouseExit(const juce::MouseEvent &e) override;
    void mouseUp(const juce::MouseEvent &e) override;
    void changeListenerCallback(juce::ChangeBroadcaster *) override;

    // The left text: "Cursor Line: n" (the line under the mouse, 1-based) and three spaces when
    // known, then "Insertion Point Line: m" when the caret line is known; translated.
    juce::String leftText() const;
    // The owner's answer to "geterrorstatus"; empty without one.
    juce::String errorStatus() const;
    // The width of the error status's area: its text's width + 15, or the whole width when that
    // is more than half of it.
    int statusAreaWidth() const;
    // The line an error status names: the number 5 characters after its first "line"; 0 when
    // it names none.
    static int statusLine(const juce::String &status);
    bool isHovering() const { return hover; }
    int getMouseLine() const { return mouseLine; }
    int getCaretLine() const { return caretLine; }

  private:
    void editorMouseMoved(const juce::MouseEvent &e);
    void refreshCaretLine();
    bool isClickable(int x) const;

    t_object *owner;
    JedCodeEditorComponent &editor;
    int mouseLine = -1; // 0-based; -1 when the mouse is not over the editor
    int caretLine = -1; // 0-based; -1 until known
    bool hover = false;
};
