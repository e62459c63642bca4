// Shortcut keys in program windows: a key press nothing inside the window used runs its command
// for the window; a focused text editor keeps the keys it handles itself.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <string>
#include <vector>

#include "tests/ui/jmenu_test_support.h"
#include "tests/graphics/windowed_support.h"
#include "tests/ui/jwind_test_support.h"
#include "ui/window/jwind_internal.h"
#include "vek_atom.h"
#include "vek_object.h"
#include "vek_symbol.h"

namespace {

using Texts = std::vector<std::string>;
// Limit handed to run_loop_until, because keyboard focus is granted by the window system and may
// arrive late.
constexpr int kFocusWait = 30000;

// Every command made here sends to "jmtest_app", so whatever a key press runs shows up in app's
// messages.
t_jcommand *command(const char *name, const char *shortcut) {
    return jcommand_new(gensym(name), gensym(name), gensym("jmtest_app"), nullptr, nullptr, nullptr,
                        nullptr, shortcut, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, 0,
                        nullptr);
}

class JmenuKeys : public JmenuTest {
  protected:
    // The order matters: the commands come before the menu that lists them by name, and the
    // accelerators are built once the menu holds both. "copy" takes Ctrl+C on purpose, a key a
    // text editor also handles.
    void SetUp() override {
        JmenuTest::SetUp();
        t_atom entries[2];
        atom_setsym(&entries[0], command("keynew", "n")->name);
        atom_setsym(&entries[1], command("copy", "c")->name);
        jmenu_new(gensym("keys"), gensym("Keys"), nullptr, nullptr, nullptr, nullptr, nullptr,
                  nullptr, 0, 2, entries);
        jmenu_buildaccelerators();
        owner = testowner_new(true, 0, 0, 300, 200);
        window = testowner_window(owner);
        ASSERT_NE(window, nullptr);
        object_method(window, gensym("vis"));
    }
    void TearDown() override {
        // The fixture owns the editor and content only refers to it, so it is taken out while
        // content still exists; the unique_ptr is destroyed after TearDown.
        if (editor) owner->content->removeChildComponent(editor.get());
        object_free(window);
        testowner_free(owner);
        JmenuTest::TearDown();
    }
    // Sends the key through the native peer, the way a real key press enters JUCE. A component has
    // a peer only while it is on the desktop, and without one the key counts as unused.
    bool press(const juce::KeyPress &key) {
        juce::ComponentPeer *peer = reinterpret_cast<t_jwind *>(window)->window->getPeer();
        return peer && peer->handleKeyPress(key);
    }
    std::string sent(const char *name) {
        return std::string(name) + " " + std::to_string(idOf(name));
    }

    CommandTarget app;
    TestOwner *owner = nullptr;
    t_object *window = nullptr;
    std::unique_ptr<juce::TextEditor> editor;
};

TEST_F(JmenuKeys, AKeyPressReachesTheCommandsHandlerForTheWindow) {
    const juce::KeyPress ctrlN('n', juce::ModifierKeys::ctrlModifier, 0);
    EXPECT_TRUE(press(ctrlN));
    // Without Ctrl the same letter is not a shortcut and is reported as unused, so the message
    // list still holds a single entry.
    EXPECT_FALSE(press(juce::KeyPress('n', 0, 'n')));
    EXPECT_EQ(app.messages(), Texts{sent("keynew")});
    EXPECT_EQ(app.contextObjects(), std::vector<t_object *>{window});
}

TEST_F(JmenuKeys, TheItemsMenuIsUpdatedBeforeTheCommandRuns) {
    // Binding "vek" to app puts the update notice and the command into one list, which makes their
    // order visible. The notice carries the menu's title "Keys", not its name "keys".
    const Binding vek("vek", app.object());
    press(juce::KeyPress('n', juce::ModifierKeys::ctrlModifier, 0));
    EXPECT_EQ(app.messages(), (Texts{"updatemenu Keys", sent("keynew")}));
}

// What counts is that no message is sent; whether the press is reported as used is left open.
TEST_F(JmenuKeys, AGreyedItemRunsNothing) {
    jmenu_command_enable(gensym("keynew"), 0);
    app.answers()["keynew"] = 0; // the menu update before the key asks the target too
    press(juce::KeyPress('n', juce::ModifierKeys::ctrlModifier, 0));
    EXPECT_TRUE(app.messages().empty());
}

TEST_F(JmenuKeys, AFocusedTextEditorKeepsItsOwnKeys) {
    editor = std::make_unique<juce::TextEditor>();
    editor->setBounds(0, 0, 100, 24);
    editor->setText("text");
    owner->content->addAndMakeVisible(editor.get());
    juce::Component *top = reinterpret_cast<t_jwind *>(window)->window;
    top->toFront(true);
    ASSERT_TRUE(run_loop_until(
        [this] {
            // Focus is requested again on each pass, since a request made before the window is
            // active can be lost.
            if (!editor->hasKeyboardFocus(false)) editor->grabKeyboardFocus();
            return editor->hasKeyboardFocus(false);
        },
        kFocusWait));
    // With text selected the editor has something to copy and uses Ctrl+C itself: the press counts
    // as used, yet "copy" is not sent. Ctrl+N means nothing to the editor and goes on to the
    // command.
    editor->selectAll();
    EXPECT_TRUE(press(juce::KeyPress('c', juce::ModifierKeys::ctrlModifier, 0)));
    EXPECT_TRUE(app.messages().empty());
    EXPECT_TRUE(press(juce::KeyPress('n', juce::ModifierKeys::ctrlModifier, 0)));
    EXPECT_EQ(app.messages(), Texts{sent("keynew")});
}

} // namespace
