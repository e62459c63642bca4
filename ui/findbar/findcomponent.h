// findcomponent.h: the find bar along an edge of a window: a search field, the buttons "Select
// All" (optional), "Prev", "Next" and "Done", and two clickable result labels at the left. It
// searches nothing itself: every user action becomes a message to its owner object. The search
// field is made when first needed (the bar shown, or the field asked for): the toolkit polls the
// mouse ten times a second for as long as any text editor exists.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

#include "vek_types.h"

class FindComponent;

// The search field: white rounded field on a transparent background.
class FindComponentTextEditor : public juce::TextEditor {
  public:
    FindComponentTextEditor();
    void paint(juce::Graphics &g) override;
};

// A result label that tells its bar when it is pressed.
class FindComponentLabel : public juce::Label {
  public:
    FindComponentLabel(FindComponent &bar, const juce::String &name, bool underlined);
    void mouseDown(const juce::MouseEvent &e) override;

  private:
    FindComponent &bar;
};

class FindComponent : public juce::Component,
                      public juce::TextEditor::Listener,
                      public juce::Button::Listener {
  public:
    explicit FindComponent(bool selectAllShown);
    ~FindComponent() override;

    // Adds the Select All button as a child, or takes it out (the bar keeps it).
    void setSelectAllButtonVisible(bool shown);
    bool isSelectAllButtonVisible() const { return selectAllShown; }
    // Shows or hides the bar; shown, it selects the whole search text and focuses the field.
    void setVisibleAndSelectText(bool shown);
    juce::String getSearchText() const { return searchField ? searchField->getText() : ""; }
    // The width of the search field for a bar of the width and buttons of those widths.
    static int searchFieldWidth(int barWidth, int prev, int next, int done, int selectAll);

    // Receives the bar's messages; none until the creator sets it.
    t_object *owner = nullptr;
    // The owner's search options; the bar never reads them.
    t_atom_long findFlags = 65535;

    // The search field, made now when the bar has none yet.
    FindComponentTextEditor &getSearchField();
    bool hasSearchField() const { return searchField != nullptr; }
    juce::TextButton &getButton(int which);
    FindComponentLabel &getTopResults() { return topResults; }
    FindComponentLabel &getSubpatcherResults() { return subpatcherResults; }
    enum { kSelectAll, kPrev, kNext, kDone };

    // A press on one of the result labels.
    void labelPressed(FindComponentLabel &label);
    void textEditorTextChanged(juce::TextEditor &) override;
    void textEditorReturnKeyPressed(juce::TextEditor &) override;
    void textEditorEscapeKeyPressed(juce::TextEditor &) override;
    void buttonClicked(juce::Button *button) override;
    void resized() override;
    void paint(juce::Graphics &g) override;

  private:
    void tell(const char *selector);
    int placeLeftOf(juce::Component &c, int right, int y);

    std::unique_ptr<FindComponentTextEditor> searchField;
    juce::TextButton selectAllButton;
    juce::TextButton prevButton;
    juce::TextButton nextButton;
    juce::TextButton doneButton;
    FindComponentLabel topResults;
    FindComponentLabel subpatcherResults;
    bool selectAllShown = false;
};
