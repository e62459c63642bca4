// textfieldcomponent.h: the text of a box in a view. A child of the box component: while the
// text is not edited the box's text field object paints itself; while it is edited the component
// holds a toolkit text editor set up from the text field's attributes, keys pass the box object's
// key filter first, and when editing ends the text goes back to the box (re-created from it, or
// entered through the patcher's controller). One box of a view is edited at a time. The box
// component's editing operations are the ones below marked "box component": it forwards to them.
#pragma once

#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "patcherview/view/zoomable.h"
#include "vek_jgraphics.h"
#include "vek_types.h"

struct t_textfield;
class TextfieldTextEditor;
class AutoCompletionComponent;

// What editing asks of the patcher's controller and the view's selection, which live above or
// beside this component. Each starts harmless: no undo record, the box re-created from its text
// by its "enter" method, no selection change, and the view's own "getvisiblecanvasrect".
struct TextfieldEditHooks {
    // Records the box and its text before the first change of an edit (for undo).
    void (*recordtext)(t_object *view, t_object *box);
    // Enters the edited text of the box, fixing its width to the text when fix is set.
    void (*entertext)(t_object *view, t_object *box, bool fix);
    // Makes the box the only selected box of the view.
    void (*selectonly)(t_object *view, t_object *box);
    // The view's visible canvas rectangle; false when the view cannot tell.
    bool (*visiblecanvasrect)(t_object *view, t_rect *out);
};
TextfieldEditHooks &textfieldcomponent_hooks();

class TextfieldComponent : public ZoomableComponent, public juce::TextEditor::Listener {
  public:
    static constexpr double kInset = 3.0; // between the box's edge and the margins
    static constexpr double kMaxFixedWidth = 600.0;
    static constexpr double kRightEdgeGap = 5.0; // kept free before the visible right edge
    static constexpr double kGrowSlack = 3.0;    // added when the text widens the box

    // The text field component of the box (whose "textfield" attribute holds the text field) in
    // the view; the box component makes it its child.
    TextfieldComponent(t_object *box, t_object *view, PatcherZoomContext *zoom);
    ~TextfieldComponent() override;

    // Box component: starts editing when the view is locked or the text field edits when
    // unlocked; the box component then stops taking the keyboard focus. The key, when not null
    // and not Return, is typed first.
    bool beginTextEditing(const juce::KeyPress *key);
    // Box component: ends editing; the box component takes the focus back if it had it.
    void endTextEditing();
    // Box component: while editing, highlights count characters from start (negative: to the
    // end).
    void setEditHighlight(int start, int count);
    // Box component: while editing, replaces the whole text and puts the caret after it.
    void replaceEditText(const char *utf8);
    // Box component: while editing, presses Delete in the editor.
    void deleteInEditor();
    // Box component: while editing, whether a range is highlighted.
    bool hasEditSelection() const;
    // Box component: the editor's text changed; gives the box the text and grows it to fit.
    void boxTextChanged(const char *utf8);
    // Box component: a click in the text at the index on the character, in the word.
    void textClicked(int index, juce::juce_wchar character, const juce::String &word);

    void beginEditing(const juce::KeyPress *key);
    void endEditing();
    // Clicks reach this component and the editor while editing, or in a locked view when the
    // text field edits on click; otherwise they pass to the box component.
    void updateClicks();
    // Takes the text field's text (for the view, or for none) into the editor unless equal.
    void loadText(bool forView);

    bool isEditing() const { return editor != nullptr; }
    TextfieldTextEditor *getEditor() const { return editor.get(); }
    // The completion popup of the edit, or null (no provider, or not editing).
    AutoCompletionComponent *getCompletion() const { return completion.get(); }
    t_object *getBox() const { return box; }
    t_object *getView() const { return view; }
    t_textfield *getTextfield() const { return textfield; }
    // The component editing a box of the view, or null.
    static TextfieldComponent *editingIn(t_object *view);

    void mouseDown(const juce::MouseEvent &e) override;
    void mouseDrag(const juce::MouseEvent &e) override;
    void mouseUp(const juce::MouseEvent &e) override;
    void resized() override;
    void paintZoomed(juce::Graphics &g, const juce::AffineTransform &transform) override;
    void getCanvasBounds(double &x, double &y, double &width, double &height) override;

    void textEditorTextChanged(juce::TextEditor &e) override;
    // Takes in a change of the editor's text not taken in yet.
    void syncText();
    void textEditorReturnKeyPressed(juce::TextEditor &e) override;
    // One of the editor's edit commands (cut, paste, undo, redo) changed the text.
    void editCommandApplied();
    // Ends editing from a key: Return or Tab that the text field does not take.
    void endEditingFromKey(bool afterReturn);

  private:
    // Tells the patcher component around the box that this box's text is (or is no longer)
    // edited.
    void tellEditingBox(bool editing);
    void growToText();
    void makeEditor();
    void applyEditorLook();
    bool viewLocked() const;

    t_object *box;
    t_object *view;
    std::unique_ptr<TextfieldTextEditor> editor;
    std::unique_ptr<AutoCompletionComponent> completion; // goes before the editor it watches
    t_textfield *textfield;
    bool changed = false;
    bool editWhenUnlocked;
    bool clickStarted = false;
    juce::String lastText; // the editor's text before its latest change
};

// The editor of a box's text while it is edited.
class TextfieldTextEditor : public juce::TextEditor {
  public:
    explicit TextfieldTextEditor(TextfieldComponent &owner);
    bool keyPressed(const juce::KeyPress &key) override;
    void mouseDown(const juce::MouseEvent &e) override;

  private:
    // The key after the box object's key filter; false when the filter swallowed it.
    bool filterKey(juce::KeyPress &key);

    TextfieldComponent &owner;
};
