// modal editor: the little window with a prompt, a text editor and "OK" and "Cancel", placed
// over a component and kept inside its display.
#include "ui/bubble/modaleditorwindow.h"
#include "graphics/framepump.h"

#include "ui/bubble/mybubblecomponent.h"
#include "vek_jmouse.h"

namespace {

// Builds a modal text prompt whose result is the modal state's return value. The window owns the
// component that holds the controls; Return and Escape are turned into button clicks, so every
// answer from the controls goes through buttonClicked, which ends the modal state. The caller then
// reads the text from the window, which must still exist. Meanwhile the window follows the
// component it was opened over and can be dragged by its own background.
constexpr float kEditorFontHeight = 13.0f;
constexpr int kLabelSlack = 7;
constexpr int kRowHeight = 18;
constexpr int kButtonWidth = 51;
constexpr int kOk = 1, kCancel = 0;

} // namespace

juce::Rectangle<int> modaleditor_bounds(juce::Point<int> p) {
    t_rect d{};
    jmonitor_getdisplayrect_forpoint(1, {static_cast<double>(p.x), static_cast<double>(p.y)}, &d);
    const int right = static_cast<int>(d.x + d.width), bottom = static_cast<int>(d.y + d.height);
    int x = p.x + ModalEditorWindow::kOffset, y = p.y + ModalEditorWindow::kOffset;
    // With a work area of 1920 by 1040 at 0, 0, the point 1700, 900 gives 1725, 925. Both far
    // edges (2143 and 1185) fall outside, so the window moves back to 1502, 780.
    if (x + ModalEditorWindow::kWidth > right) x = right - ModalEditorWindow::kWidth;
    if (y + ModalEditorWindow::kHeight > bottom) y = bottom - ModalEditorWindow::kHeight;
    return {x, y, ModalEditorWindow::kWidth, ModalEditorWindow::kHeight};
}

ModalEditorComponent::ModalEditorComponent(ModalEditorWindow &owner, const juce::String &text,
                                           const juce::String &prompt, bool returnCommits)
    : ok("OK"), cancel("Cancel"), label({}, prompt), window(owner) {
    framepump_quieteditor(editor);
    // The font applies to text added later, so it has to be set before setText.
    editor.setFont(bubble_systemfont(kEditorFontHeight, juce::Font::plain));
    editor.setMultiLine(true, true);
    editor.setScrollbarsShown(true);
    // The editor reports Return to its listener only when the key does not start a new line, so
    // textEditorReturnKeyPressed runs only if returnCommits is set.
    editor.setReturnKeyStartsNewLine(!returnCommits);
    editor.setText(text, false);
    editor.addListener(this);
    editor.setIndents(1, 1);
    for (juce::Button *b : {static_cast<juce::Button *>(&ok), static_cast<juce::Button *>(&cancel)})
        b->addListener(this);
    addAndMakeVisible(editor);
    addAndMakeVisible(ok);
    addAndMakeVisible(cancel);
    addAndMakeVisible(label);
}

void ModalEditorComponent::resized() {
    const int w = getWidth(), h = getHeight();
    // At 418 by 260 the editor spans 21 to 396 across and 44 to 213 down. The buttons start at
    // 224, with "Cancel" from 285 to 336 and "OK" from 344 to 395.
    editor.setBounds(21, 44, w - 43, h - 91);
    ok.setBounds(w - 74, h - 36, kButtonWidth, kRowHeight);
    cancel.setBounds(w - 133, h - 36, kButtonWidth, kRowHeight);
    const int labelWidth = label.getFont().getStringWidth(label.getText()) + kLabelSlack;
    label.setBounds(21, 17, labelWidth, kRowHeight);
}

void ModalEditorComponent::paint(juce::Graphics &g) {
    g.setColour(juce::Colours::black);
    // The frame is drawn one pixel outside the editor, since child components paint over their
    // parent.
    g.drawRect(editor.getBounds().expanded(1), 1);
}

// Buttons are told apart by name, which the constructor sets from the same string as the caption.
// Changing "OK" or "Cancel" there means changing it here too.
void ModalEditorComponent::buttonClicked(juce::Button *button) {
    if (button->getName() == "OK")
        window.exitModalState(kOk);
    else if (button->getName() == "Cancel")
        window.exitModalState(kCancel);
}

// triggerClick posts the click, so the modal state ends after the key handler has returned.
void ModalEditorComponent::textEditorReturnKeyPressed(juce::TextEditor &) {
    ok.triggerClick();
}

void ModalEditorComponent::textEditorEscapeKeyPressed(juce::TextEditor &) {
    cancel.triggerClick();
}

void ModalEditorComponent::mouseDown(const juce::MouseEvent &) {
    windowAtPress = window.getPosition();
}

void ModalEditorComponent::mouseDrag(const juce::MouseEvent &e) {
    // The offset is the total since the press, so it is added to the position saved in mouseDown.
    // A window pressed at 100, 80 and dragged by 30, -10 lands at 130, 70.
    window.setTopLeftPosition(windowAtPress + e.getOffsetFromDragStart());
}

ModalEditorWindow::ModalEditorWindow(juce::Component &over, const juce::String &text,
                                     const juce::String &prompt, bool returnCommits)
    : juce::ResizableWindow({}, juce::Colours::white, true), juce::ComponentMovementWatcher(&over),
      watched(&over) {
    setWantsKeyboardFocus(false);
    setResizable(true, true);
    content = std::make_unique<ModalEditorComponent>(*this, text, prompt, returnCommits);
    // Non-owned because the unique_ptr deletes the content. The false keeps the window from taking
    // its size from the content, which has none yet; setBounds below sizes both.
    setContentNonOwned(content.get(), false);
    setBounds(modaleditor_bounds(over.getScreenPosition()));
}

ModalEditorWindow::~ModalEditorWindow() {
    // Takes the content out of the window before the unique_ptr member deletes it.
    clearContentComponent();
}

juce::String ModalEditorWindow::getText() const {
    return content->getEditor().getText();
}

void ModalEditorWindow::componentMovedOrResized(bool moved, bool) {
    juce::Component *c = watched.getComponent();
    if (!moved || !c) return;
    // Only the position is set, so a size the user has given the window is kept. A change of size
    // alone does not get this far.
    setTopLeftPosition(c->getScreenPosition() + juce::Point<int>(kOffset, kOffset));
    toFront(true);
}

// This and the next method are pure virtual in ComponentMovementWatcher, so they must exist even
// though nothing is done.
void ModalEditorWindow::componentPeerChanged() {}

void ModalEditorWindow::componentVisibilityChanged() {}
