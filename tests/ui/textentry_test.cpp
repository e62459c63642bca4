// The text-entry dialogs on the X display: the alert with one text field ended by its buttons
// and keys, the text it answers, and the modal editor over a box shown in a view.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstddef>
#include <functional>
#include <string>

#include "runtime/host/nativecall.h"
#include "tests/graphics/windowed_support.h"
#include "ui/bubble/modaleditorwindow.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_jdialog.h"
#include "vek_object.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// Runs the action on the dialog once its modal loop runs.
void when_shown(std::function<void(juce::Component &)> act) {
    // Call this before the dialog function, which returns only once the dialog has ended. The
    // callback then runs from the dialog's own message loop. It holds a copy of the action, so a
    // temporary lambda may be passed.
    after(0, [act] {
        if (juce::Component *modal = juce::Component::getCurrentlyModalComponent()) act(*modal);
    });
}

juce::Button *button(juce::Component &alert, const char *text) {
    // Looks at direct children only and gives null when no button has the text; the callers use
    // the result unchecked.
    for (juce::Component *child : alert.getChildren())
        if (auto *b = dynamic_cast<juce::Button *>(child))
            if (b->getButtonText() == text) return b;
    return nullptr;
}

void type_into(juce::Component &alert, const char *text) {
    auto *window = dynamic_cast<juce::AlertWindow *>(&alert);
    // A failed ASSERT leaves only this helper, and the calling action goes on to end the dialog.
    ASSERT_NE(window, nullptr);
    ASSERT_NE(window->getTextEditor("dialtext"), nullptr);
    window->getTextEditor("dialtext")->setText(text);
}

TEST(TextEntryDialog, ButtonsAndKeysAnswerAndTheTypedTextComesBackOnOk) {
    // One way of ending the alert, with the answer expected and whether the typed text should come
    // back.
    struct Case {
        const char *what;
        std::function<void(juce::Component &)> end;
        t_atom_long answer;
        bool text;
    };
    const Case cases[] = {
        {"OK", [](juce::Component &a) { button(a, "OK")->triggerClick(); }, 1, true},
        {"Cancel", [](juce::Component &a) { button(a, "Cancel")->triggerClick(); }, 0, false},
        {"Return in the field",
         [](juce::Component &a) {
             auto &w = dynamic_cast<juce::AlertWindow &>(a);
             // The key is sent to the window's peer, which passes it to the focused component, so
             // the field needs the focus first.
             w.getTextEditor("dialtext")->grabKeyboardFocus();
             a.getPeer()->handleKeyPress(juce::KeyPress(juce::KeyPress::returnKey));
         },
         1, true},
        {"Escape",
         [](juce::Component &a) {
             a.getPeer()->handleKeyPress(juce::KeyPress(juce::KeyPress::escapeKey));
         },
         0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string title;
        when_shown([&](juce::Component &alert) {
            // Read while the alert is up, since it is gone when the call returns.
            title = alert.getName().toStdString();
            EXPECT_TRUE(alert.isAlwaysOnTop());
            type_into(alert, "my settings");
            // Ending the alert comes last, after the checks and the typing that need it open.
            c.end(alert);
        });
        // A non-null start value shows that cancelling really writes null to the result. Starting
        // from null would also pass if the call left it alone.
        char *result = reinterpret_cast<char *>(1);
        t_atom_long answer = jdialog_showtext("Settings Filename", "untitled", nullptr, &result);
        EXPECT_EQ(answer, c.answer);
        EXPECT_EQ(title, "Settings Filename");
        if (c.text) {
            ASSERT_NE(result, nullptr);
            EXPECT_STREQ(result, "my settings");
        } else {
            EXPECT_EQ(result, nullptr);
        }
    }
}

TEST(TextEntryDialog, TheFieldStartsWithTheTextAndTheAnswerLastsUntilTheNextCall) {
    std::string initial;
    when_shown([&](juce::Component &alert) {
        // The field is read before OK is pressed and before anything is typed, so this is the text
        // the caller passed.
        initial = dynamic_cast<juce::AlertWindow &>(alert)
                      .getTextEditorContents("dialtext")
                      .toStdString();
        button(alert, "OK")->triggerClick();
    });
    char *first = nullptr;
    ASSERT_EQ(jdialog_showtext("Name", "untitled", nullptr, &first), 1);
    EXPECT_EQ(initial, "untitled");
    // The answer is not copied for the caller and not freed here. The copy records its text, so
    // that the check after the second call can tell whether the memory was overwritten.
    std::string kept = first;
    when_shown([](juce::Component &alert) { button(alert, "Cancel")->triggerClick(); });
    char *second = nullptr;
    EXPECT_EQ(jdialog_showtext("Name", "other", nullptr, &second), 0);
    EXPECT_STREQ(first, kept.c_str()) << "a cancel leaves the last answer";
}

// A box in a patcher whose first view shows it in a component, as far as the editor asks.
struct FakeView {
    // The object header comes first, so a pointer to the struct also serves as the object pointer.
    t_object ob;
    juce::Component *patcher;
    juce::Component *box;
};

// The component is handed back through the out pointer and may be null; the return value is null
// either way.
void *view_patchercomponent(FakeView *x, juce::Component **out) {
    *out = x->patcher;
    return nullptr;
}

void *view_boxcomponent(FakeView *x, t_object *, juce::Component **out) {
    *out = x->box;
    return nullptr;
}

struct FakeHolder {
    t_object ob;
    // One struct serves two classes; the attribute name given to holder_class() decides what the
    // link is read as.
    t_object *link; // "patcher" of the box, "firstview" of the patcher
};

t_class *holder_class(const char *name, const char *attribute) {
    t_class *c = class_new(name, nullptr, nullptr, static_cast<t_atom_long>(sizeof(FakeHolder)),
                           nullptr, 0, 0);
    // The attribute reads straight from the link field through its offset, so setting the link
    // changes what the editor finds without any accessor.
    class_addattr(c, attr_offset_new(attribute, gensym("object"), 0, nullptr, nullptr,
                                     offsetof(FakeHolder, link)));
    return c;
}

class TextEditorDialogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Static locals, so each class is made once and shared by the tests of this fixture.
        static t_class *viewclass = [] {
            t_class *c = class_new("textentry_testview", nullptr, nullptr,
                                   static_cast<t_atom_long>(sizeof(FakeView)), nullptr, 0, 0);
            class_addmethod(c, as_method(view_patchercomponent), "patchercomponent", ATOM_CCALL, 0);
            class_addmethod(c, as_method(view_boxcomponent), "boxcomponent", ATOM_CCALL, 0);
            return c;
        }();
        static t_class *boxclass = holder_class("textentry_testbox", "patcher");
        static t_class *patcherclass = holder_class("textentry_testpatcher", "firstview");
        window.setBounds(100, 100, 300, 200);
        window.addToDesktop(juce::ComponentPeer::windowIsTemporary);
        window.setVisible(true);
        boxcomponent.setBounds(10, 10, 60, 20);
        window.addAndMakeVisible(boxcomponent);
        // The lookup goes from the box through its patcher to the first view, which names the two
        // components. The objects are linked here from the far end back to the box.
        view = static_cast<FakeView *>(object_alloc(viewclass));
        view->patcher = &window;
        view->box = &boxcomponent;
        patcher = static_cast<FakeHolder *>(object_alloc(patcherclass));
        patcher->link = &view->ob;
        box = static_cast<FakeHolder *>(object_alloc(boxclass));
        box->link = &patcher->ob;
    }
    void TearDown() override {
        // The objects go before the window, since the view points at components that are members
        // of the fixture.
        object_free(box);
        object_free(patcher);
        object_free(view);
        window.removeFromDesktop();
    }

    juce::Component window;
    juce::Component boxcomponent;
    FakeView *view = nullptr;
    FakeHolder *patcher = nullptr;
    FakeHolder *box = nullptr;
};

TEST_F(TextEditorDialogTest, ConfirmingHandsBackACopyAndCancellingLeavesTheResult) {
    std::string prompt;
    when_shown([&](juce::Component &modal) {
        auto &editor = dynamic_cast<ModalEditorWindow &>(modal);
        prompt = editor.getEditorComponent().getPromptLabel().getText().toStdString();
        EXPECT_EQ(editor.getText(), "item 1");
        // A text of two lines checks that the line break survives the way back.
        editor.getEditorComponent().getEditor().setText("item 1\nitem 2");
        editor.getEditorComponent().getOkButton().triggerClick();
    });
    char *result = nullptr;
    ASSERT_EQ(jdialog_showtexteditor(&box->ob, "item 1", &result), 0);
    EXPECT_EQ(prompt, "menubar script");
    ASSERT_NE(result, nullptr);
    EXPECT_STREQ(result, "item 1\nitem 2");
    // The confirmed text is a copy owned by the caller, unlike the answer of jdialog_showtext().
    sysmem_freeptr(result);

    when_shown([](juce::Component &modal) {
        dynamic_cast<ModalEditorWindow &>(modal)
            .getEditorComponent()
            .getCancelButton()
            .triggerClick();
    });
    // The result starts at a known address and the comparison is of pointers, so it shows that a
    // cancel does not write the result, where jdialog_showtext() sets it to null.
    char kept[] = "kept";
    result = kept;
    EXPECT_EQ(jdialog_showtexteditor(&box->ob, "item 1", &result), -1);
    EXPECT_EQ(result, kept);
}

TEST_F(TextEditorDialogTest, ABoxNotShownInAViewAnswersAtOnce) {
    struct Case {
        const char *what;
        std::function<void()> take;
    };
    // The cases build on each other and nothing is restored. Each cuts the chain one step nearer
    // to the box, so the lookup has to stop earlier each time; at "no patcher" all four pointers
    // are null.
    const Case cases[] = {
        {"no box component", [&] { view->box = nullptr; }},
        {"no patcher component", [&] { view->patcher = nullptr; }},
        {"no first view", [&] { patcher->link = nullptr; }},
        {"no patcher", [&] { box->link = nullptr; }},
    };
    for (const Case &c : cases) {
        c.take();
        char *result = nullptr;
        // No action is scheduled to close a dialog, so the call must come back by itself with -1.
        EXPECT_EQ(jdialog_showtexteditor(&box->ob, "x", &result), -1) << c.what;
        EXPECT_EQ(result, nullptr) << c.what;
        EXPECT_EQ(juce::Component::getCurrentlyModalComponent(), nullptr) << c.what;
    }
    // With a null box the call also has to accept a null result pointer.
    EXPECT_EQ(jdialog_showtexteditor(nullptr, "x", nullptr), -1);
}

} // namespace
