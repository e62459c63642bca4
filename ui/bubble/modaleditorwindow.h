// modaleditorwindow.h: a small resizable window over a component with a prompt, a multi-line
// text editor and "OK" and "Cancel" buttons, run modally by its caller: the modal loop answers 1
// for "OK" and 0 for "Cancel". It follows the component it was opened over.
#pragma once

#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

class ModalEditorWindow;

class ModalEditorComponent : public juce::Component,
                             public juce::Button::Listener,
                             public juce::TextEditor::Listener {
  public:
    ModalEditorComponent(ModalEditorWindow &window, const juce::String &text,
                         const juce::String &prompt, bool returnCommits);
    juce::TextEditor &getEditor() { return editor; }
    juce::TextButton &getOkButton() { return ok; }
    juce::TextButton &getCancelButton() { return cancel; }
    juce::Label &getPromptLabel() { return label; }

    void resized() override;
    void paint(juce::Graphics &g) override;
    void buttonClicked(juce::Button *button) override;
    void textEditorReturnKeyPressed(juce::TextEditor &e) override;
    void textEditorEscapeKeyPressed(juce::TextEditor &e) override;
    void mouseDown(const juce::MouseEvent &e) override;
    void mouseDrag(const juce::MouseEvent &e) override;

  private:
    juce::TextEditor editor;
    juce::TextButton ok;
    juce::TextButton cancel;
    juce::Label label;
    ModalEditorWindow &window;
    juce::Point<int> windowAtPress;
};

class ModalEditorWindow : public juce::ResizableWindow, public juce::ComponentMovementWatcher {
  public:
    static constexpr int kWidth = 418;
    static constexpr int kHeight = 260;
    static constexpr int kOffset = 25; // from the component's top-left corner

    // Opens over the component with the text, the prompt and whether Return clicks "OK".
    ModalEditorWindow(juce::Component &over, const juce::String &text, const juce::String &prompt,
                      bool returnCommits);
    ~ModalEditorWindow() override;
    juce::String getText() const;
    ModalEditorComponent &getEditorComponent() { return *content; }

    void componentMovedOrResized(bool moved, bool resized) override;
    void componentPeerChanged() override;
    void componentVisibilityChanged() override;
    using juce::ComponentMovementWatcher::componentMovedOrResized;
    using juce::ComponentMovementWatcher::componentVisibilityChanged;

  private:
    std::unique_ptr<ModalEditorComponent> content;
    juce::Component::SafePointer<juce::Component> watched;
};

// The window's bounds over the screen point: offset by 25 on both axes, kept inside the work area
// of the display that holds the point.
juce::Rectangle<int> modaleditor_bounds(juce::Point<int> topLeft);
