// patcher view command tests: each edit command's enable state read back through
// "updatecommand" in the view's states (fresh, with a selection, locked, editing text), the
// commands run through "command" and through their own message, the owner's say over both, and
// the refusal inside an open transaction.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "graphics/jclipboard.h"
#include "patcher/jpatchercontroller.h"
#include "patcherview/canvas/textfieldcomponent.h"
#include "patcherview/selectedcomponentset.h"
#include "runtime/host/nativecall.h"
#include "runtime/host/sched.h"
#include "tests/patcherview/canvas_test_support.h"
#include "tests/support/console_capture.h"
#include "vek.h"

using namespace canvastest;

namespace {

t_symbol *S(const char *s) {
    return gensym(s);
}

// Walks the patcher's linked list of boxes, so cords do not count. The fixture starts with the two
// boxes a and b, and the tests below count from 2.
int boxes_of(t_object *patcher) {
    int n = 0;
    for (t_object *box = jpatcher_get_firstobject(patcher); box; box = jbox_get_nextobject(box))
        ++n;
    return n;
}

class ViewCommandsTest : public ::testing::Test, protected TwoBoxesView {
  protected:
    // The clipboard outlives a single test and decides whether "paste" is enabled, so it is
    // emptied on both sides of each test.
    void SetUp() override { jclipboard_empty(); }
    void TearDown() override { jclipboard_empty(); }
    bool enabled(const char *command) {
        // The answer comes back as a pointer-sized value: any non-null answer means enabled.
        return object_method(view, S("updatecommand"), S(command)) != nullptr;
    }
    // The commands among the names that "updatecommand" enables, in order.
    std::vector<std::string> enabledOf(std::vector<const char *> names) {
        // Keeps the order of the names asked for, so an expected list must name its commands in
        // that same order.
        std::vector<std::string> on;
        for (const char *name : names)
            if (enabled(name)) on.push_back(name);
        return on;
    }
    void command(const char *name) { object_method(view, S("command"), S(name), 0, nullptr); }
};

// The expected lists of the tests follow this order; moving an entry means moving it in their
// tables too.
const std::vector<const char *> kEditCommands = {
    "cut", "copy", "copycompressed", "paste", "contextualpaste", "clr", "dup", "undo", "redo"};

TEST_F(ViewCommandsTest, EnableStatesOfAnUnlockedView) {
    struct Case {
        const char *what;
        std::vector<t_object *> selection;
        const char *clipboardText; // null: empty
        std::vector<std::string> on;
    };
    // Copying needs a box in the selection, while "clr" accepts a lone cord. Plain text does not
    // enable "paste" here because no text is being edited; patcher text does, even with an empty
    // "boxes" list.
    const std::vector<Case> cases = {
        {"nothing selected", {}, nullptr, {}},
        {"a box", {a}, nullptr, {"cut", "copy", "copycompressed", "clr", "dup"}},
        {"a cord only", {cord}, nullptr, {"clr"}},
        {"plain text on the clipboard", {}, "hello", {}},
        {"patcher text on the clipboard",
         {},
         "{\"boxes\":[],\"lines\":[],\"appversion\":{}}",
         {"paste", "contextualpaste"}},
    };
    // Each pass sets both the selection and the clipboard, so no row depends on the one before.
    // Nothing changes the patcher, which is why undo and redo appear in no expected list.
    for (const Case &c : cases) {
        select(c.selection);
        if (c.clipboardText)
            jclipboard_settext(c.clipboardText);
        else
            jclipboard_empty();
        EXPECT_EQ(enabledOf(kEditCommands), c.on) << c.what;
    }
}

// The steps build on each other, and the box count runs 2, 3 after dup, 2 after undo, 1 after cut,
// 2 after paste and 1 after clr.
TEST_F(ViewCommandsTest, CommandsActOnTheSelection) {
    select({a});
    command("copy");
    EXPECT_EQ(enabledOf({"paste"}), std::vector<std::string>{"paste"});
    command("dup");
    EXPECT_EQ(boxes_of(patcher), 3);
    EXPECT_EQ(enabledOf({"undo", "redo"}), std::vector<std::string>{"undo"});
    command("undo");
    EXPECT_EQ(boxes_of(patcher), 2);
    EXPECT_EQ(enabledOf({"undo", "redo"}), std::vector<std::string>{"redo"});
    // The selection is set anew, so the cut does not depend on what dup and undo left selected.
    select({a});
    t_atom rv;
    object_method_typed(view, S("cut"), 0, nullptr, &rv); // the command's own message
    EXPECT_EQ(boxes_of(patcher), 1);
    command("paste");
    EXPECT_EQ(boxes_of(patcher), 2);
    // Names the one box that "clr" is to delete, whatever the paste left selected.
    select({b});
    command("clr");
    EXPECT_EQ(boxes_of(patcher), 1);
}

TEST_F(ViewCommandsTest, UnknownCommandsAreDisabledAndDoNothing) {
    EXPECT_FALSE(enabled("nosuchcommand"));
    // With a box selected, an unknown name that was taken for some edit command would show in the
    // box count. It is sent as its own message and through "command".
    select({a});
    object_method_typed(view, S("nosuchcommand"), 0, nullptr, nullptr);
    command("nosuchcommand");
    EXPECT_EQ(boxes_of(patcher), 2);
}

TEST_F(ViewCommandsTest, LockedViewAsksTheFocusedBox) {
    // In an unlocked view this selection enables five commands, as the row "a box" above shows, so
    // the empty answer comes from the lock.
    select({a});
    set_locked(view, true);
    // No box holds the focus: nothing is enabled, whatever the selection.
    EXPECT_EQ(enabledOf(kEditCommands), std::vector<std::string>{});
}

TEST_F(ViewCommandsTest, EditedTextFollowsTheTextRules) {
    t_object *box = new_textbox(patcher);
    ASSERT_NE(box, nullptr);
    auto *field =
        dynamic_cast<TextfieldComponent *>(pc->getBoxComponent(box)->getTextfieldComponent());
    ASSERT_NE(field, nullptr);
    // Editing has to begin before the editor is used: the next line works on the editor of this
    // session.
    ASSERT_TRUE(field->beginTextEditing(nullptr));
    field->getEditor()->insertTextAtCaret("abc");
    struct Case {
        const char *what;
        bool highlight;
        const char *clipboardText;
        std::vector<std::string> on;
    };
    // Cut and the two copies follow the highlight, paste follows the clipboard, and clr and dup
    // stay enabled in each row. Here "hello" is enough for paste, unlike in the view that edits no
    // text.
    const std::vector<Case> cases = {
        {"no highlight, empty clipboard", false, nullptr, {"clr", "dup"}},
        {"a highlight", true, nullptr, {"cut", "copy", "copycompressed", "clr", "dup"}},
        {"text on the clipboard", false, "hello", {"paste", "clr", "dup"}},
    };
    for (const Case &c : cases) {
        // The arguments are a start and a length: (0, 1) highlights the "a" of "abc" and (0, 0)
        // highlights nothing.
        field->setEditHighlight(0, c.highlight ? 1 : 0);
        if (c.clipboardText)
            jclipboard_settext(c.clipboardText);
        else
            jclipboard_empty();
        EXPECT_EQ(enabledOf({"cut", "copy", "copycompressed", "paste", "clr", "dup"}), c.on)
            << c.what;
    }
}

// While a box's text is edited the patcher component knows the box, and the edit commands work
// on the text: the selected boxes stay as they are.
TEST_F(ViewCommandsTest, EditCommandsActOnTheEditedTextAndNotOnTheSelection) {
    struct Case {
        const char *command;
        const char *clipboardBefore; // null: empty
        std::string text;            // the edited text afterwards
        std::string clipboard;       // the clipboard's text afterwards
    };
    // Each row starts from "abc" with the "b" highlighted. Cut leaves "ac" and moves "b" to the
    // clipboard; paste replaces the "b", giving "aXYc", and leaves the clipboard as it was.
    const std::vector<Case> cases = {
        {"copy", nullptr, "abc", "b"},
        {"cut", nullptr, "ac", "b"},
        {"clr", nullptr, "ac", ""},
        {"paste", "XY", "aXYc", "XY"},
    };
    t_object *box = new_textbox(patcher);
    ASSERT_NE(box, nullptr);
    BoxComponent *boxComponent = pc->getBoxComponent(box);
    auto *field = dynamic_cast<TextfieldComponent *>(boxComponent->getTextfieldComponent());
    ASSERT_NE(field, nullptr);
    // Two boxes are selected before editing starts, so a command that went to the boxes instead of
    // the text would change the counts checked at the end of each pass.
    select({a, b});
    ASSERT_TRUE(field->beginTextEditing(nullptr));
    EXPECT_EQ(pc->getEditingBox(), boxComponent);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command);
        // Cut, clr and paste change the text, so each row puts "abc" back and highlights the
        // middle character again.
        field->getEditor()->setText("abc", false);
        field->setEditHighlight(1, 1);
        if (c.clipboardBefore)
            jclipboard_settext(c.clipboardBefore);
        else
            jclipboard_empty();
        command(c.command);
        EXPECT_EQ(field->getEditor()->getText().toStdString(), c.text);
        std::string clipboard;
        jclipboard_gettext(&clipboard);
        EXPECT_EQ(clipboard, c.clipboard);
        // Three boxes are the fixture's two and the text box being edited.
        EXPECT_EQ(boxes_of(patcher), 3);
        EXPECT_EQ(pc->getBoxSelection().getNumSelected(), 2);
    }
    field->endTextEditing();
    EXPECT_EQ(pc->getEditingBox(), nullptr);
}

TEST_F(ViewCommandsTest, InsideATransactionNothingIsEnabledAndTheConsoleIsToldOnce) {
    sched_dequeue(); // an earlier warning of the process is rearmed when the queue runs
    // Outside a transaction this selection enables both "copy" and "dup", so their refusal below
    // is due to the transaction.
    select({a});
    t_object *controller = jpatcher_get_controller(patcher);
    ASSERT_EQ(jpatchercontroller_begintransaction(controller, "test"), 0);
    ConsoleCapture console;
    EXPECT_FALSE(enabled("copy"));
    EXPECT_FALSE(enabled("dup"));
    // Two commands were refused, yet the warning must be among the posted texts exactly once.
    const std::vector<std::string> texts = console.texts();
    EXPECT_EQ(std::count(texts.begin(), texts.end(),
                         "patcherview_updatecommand: called while inside a transaction"),
              1);
    jpatchercontroller_endtransaction(controller);
    EXPECT_TRUE(enabled("copy"));
}

// An owner that answers "updatecommand" for "copy" only and takes the command "dup" itself.
std::vector<std::string> &ownerheard() {
    // One log serves each owner object, so a test clears it before it looks at what was heard.
    static std::vector<std::string> log;
    return log;
}

// The return value is the enable state and handled says whether the owner decided at all. For a
// command other than "copy" handled stays untouched, which leaves the decision to the view.
void *owner_updatecommand(t_object *, t_symbol *command, t_atom_long *handled) {
    if (command != gensym("copy")) return nullptr;
    *handled = 1;
    return nullptr; // disabled, although a box is selected
}

// Logs the command and answers 1 through rv. The test expects the view to leave the boxes alone
// after that.
t_atom_long owner_dup(t_object *, t_symbol *s, t_atom_long, t_atom *, t_atom *rv) {
    ownerheard().push_back(s->s_name);
    atom_setlong(rv, 1);
    return 0;
}

t_object *new_owner() {
    // The class is built on the first call and kept for later ones.
    static t_class *c = [] {
        t_class *k = class_new("vctest_owner", nullptr, nullptr, sizeof(t_object), nullptr, 0);
        class_addmethod(k, as_method(owner_updatecommand), "updatecommand", ATOM_CCALL, 0);
        class_addmethod(k, as_method(owner_dup), "dup", ATOM_LISTRESULT, 0);
        return k;
    }();
    return static_cast<t_object *>(object_alloc(c));
}

TEST_F(ViewCommandsTest, TheOwnerAnswersFirst) {
    t_object *owner = new_owner();
    object_attr_setobj(view, S("owner"), owner);
    ownerheard().clear();
    select({a});
    // Box a would enable both commands. The owner's handled answer turns "copy" off, while "cut"
    // gets no answer from it and follows the selection.
    EXPECT_EQ(enabledOf({"copy", "cut"}), std::vector<std::string>{"cut"});
    command("dup");
    EXPECT_EQ(ownerheard(), std::vector<std::string>{"dup"});
    EXPECT_EQ(boxes_of(patcher), 2);
    // The view lets go of the owner before it is freed, so it keeps no pointer to a dead object.
    object_attr_setobj(view, S("owner"), nullptr);
    object_free(owner);
}

} // namespace
