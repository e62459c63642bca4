// The modal text editor on the X display: its place over a component inside the display, its
// layout, and the buttons and keys that end its modal state.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

#include "tests/graphics/windowed_support.h"
#include "ui/bubble/modaleditorwindow.h"

namespace {

// A window on the desktop with a component the editor opens over.
class ModalEditorTest : public ::testing::Test {
  protected:
    // With the window at (100, 100) and the component at (10, 20) inside it, the component's
    // screen position is (110, 120), the point the bounds test starts from.
    void SetUp() override {
        window.setBounds(100, 100, 300, 200);
        window.addToDesktop(juce::ComponentPeer::windowIsTemporary);
        window.setVisible(true);
        over.setBounds(10, 20, 50, 20);
        window.addAndMakeVisible(over);
    }
    void TearDown() override { window.removeFromDesktop(); }
    // Runs the editor modally until a button or key ends it; its answer.
    int runUntilEnded(ModalEditorWindow &editor, const std::function<void()> &act) {
        // -1 stands for no answer yet, since the buttons and keys give 0 or 1. If nothing ends the
        // modal state in time, -1 goes back and the caller's comparison fails.
        int answer = -1;
        // JUCE takes over the callback object and calls it from the message loop once the modal
        // state has ended, so the answer arrives while the loop below runs.
        editor.enterModalState(false,
                               juce::ModalCallbackFunction::create([&](int r) { answer = r; }));
        // The act comes after enterModalState, as there must be a modal state for it to end.
        // triggerClick posts its click as a message, so it too waits for the loop.
        act();
        run_loop_until([&] { return answer != -1; }, 30000);
        return answer;
    }

    juce::Component window;
    juce::Component over;
};

} // namespace

TEST_F(ModalEditorTest, ItOpensBesideTheComponentAndStaysInsideItsDisplay) {
    const juce::Rectangle<int> work =
        juce::Desktop::getInstance().getDisplays().getDisplayForPoint({110, 120})->userArea;
    // The editor opens 25 right of and 25 below the point: 110 + 25 = 135, 120 + 25 = 145. It
    // reaches to (553, 405), which the work area must hold for this exact match.
    EXPECT_EQ(modaleditor_bounds({110, 120}), juce::Rectangle<int>(135, 145, 418, 260));
    // From here the usual offset of 25 would start 15 past the work area's edges, so the bounds
    // are pushed back until the bottom right corners meet.
    const juce::Point<int> corner(work.getRight() - 10, work.getBottom() - 10);
    const juce::Rectangle<int> nearCorner = modaleditor_bounds(corner);
    EXPECT_TRUE(work.contains(nearCorner)) << nearCorner.toString();
    EXPECT_EQ(nearCorner.getBottomRight(), work.getBottomRight());

    ModalEditorWindow editor(over, "some text", "Prompt:", false);
    EXPECT_EQ(editor.getBounds(), modaleditor_bounds(over.getScreenPosition()));
    EXPECT_TRUE(editor.isOnDesktop());
    EXPECT_EQ(editor.getText(), "some text");
    // The component is now at (160, 150) on the screen, so the editor belongs at (185, 175), with
    // no call made on it in between.
    window.setTopLeftPosition(150, 130); // the component moves with its window
    EXPECT_EQ(editor.getPosition(), over.getScreenPosition() + juce::Point<int>(25, 25));
}

TEST_F(ModalEditorTest, ItsPartsLieAtTheirPlaces) {
    ModalEditorWindow editor(over, "", "Name:", false);
    ModalEditorComponent &c = editor.getEditorComponent();
    c.setSize(400, 240);
    EXPECT_EQ(c.getEditor().getBounds(), juce::Rectangle<int>(21, 44, 357, 149));
    EXPECT_EQ(c.getOkButton().getBounds(), juce::Rectangle<int>(326, 204, 51, 18));
    EXPECT_EQ(c.getCancelButton().getBounds(), juce::Rectangle<int>(267, 204, 51, 18));
    EXPECT_EQ(c.getPromptLabel().getText(), "Name:");
    EXPECT_EQ(c.getPromptLabel().getBounds().getPosition(), juce::Point<int>(21, 17));
    EXPECT_TRUE(c.getEditor().isMultiLine());
    EXPECT_TRUE(c.getEditor().getReturnKeyStartsNewLine());
    // The black frame just around the editor.
    const juce::Image shown = c.createComponentSnapshot(c.getLocalBounds());
    // The editor covers x 21 to 377, so x 20 and x 378 are the columns touching it on either side;
    // y 100 is well within its height.
    EXPECT_EQ(shown.getPixelAt(20, 100), juce::Colours::black);
    EXPECT_EQ(shown.getPixelAt(21 + 357, 100), juce::Colours::black);
}

TEST_F(ModalEditorTest, OkAndReturnAnswerOneCancelAndEscapeZero) {
    struct Case {
        const char *what;
        bool returnCommits;
        std::function<void(ModalEditorComponent &)> act;
        int answer;
    };
    const Case cases[] = {
        {"OK", false, [](ModalEditorComponent &c) { c.getOkButton().triggerClick(); }, 1},
        {"Cancel", false, [](ModalEditorComponent &c) { c.getCancelButton().triggerClick(); }, 0},
        {"Return committing", true,
         [](ModalEditorComponent &c) {
             // The key goes straight to the text editor, so the test doesn't depend on the window
             // getting the keyboard focus.
             c.getEditor().keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
         },
         1},
        {"Escape", false,
         [](ModalEditorComponent &c) {
             c.getEditor().keyPressed(juce::KeyPress(juce::KeyPress::escapeKey));
         },
         0},
    };
    for (const Case &k : cases) {
        ModalEditorWindow editor(over, "text", "Prompt:", k.returnCommits);
        EXPECT_EQ(runUntilEnded(editor, [&] { k.act(editor.getEditorComponent()); }), k.answer)
            << k.what;
    }
    // This editor isn't made modal, as Return should just edit the text here. The caret goes
    // behind the fourth letter so that the new line lands at the end.
    ModalEditorWindow editor(over, "text", "Prompt:", false);
    editor.getEditorComponent().getEditor().setCaretPosition(4);
    editor.getEditorComponent().getEditor().keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
    EXPECT_EQ(editor.getText(), "text\n"); // Return is a new line unless it commits
}
