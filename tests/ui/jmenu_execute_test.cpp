// Running commands: the message each kind of command sends, to which receiver and in which event
// context; the state operations on a command's items; the menu update; the command hint.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/jmenu_test_support.h"
#include "tools/clue.h"
#include "vek_attr.h"
#include "vek_eventcontext.h"
#include "vek_symbol.h"

namespace {

using Texts = std::vector<std::string>;

class JmenuRun : public JmenuTest {
  protected:
    void SetUp() override {
        JmenuTest::SetUp();
        // The member app is constructed before SetUp runs, so "jmtest_app" is already there when
        // the fixture's commands list their entries. This is why "options" shows 9, 10 and 12
        // here, and a placeholder in the test that uses plain JmenuTest.
        ASSERT_EQ(loadFixture(), 0);
    }
    std::string with(const char *selector, t_atom_long id) {
        return std::string(selector) + " " + std::to_string(id);
    }
    bool checked(const char *command) {
        // Starting at -1 means that a call which writes nothing counts as unchecked.
        t_atom_long state = -1;
        jmenu_item_getcheck(jmenu_lookupitem_byid(idOf(command)), &state);
        return state == 1;
    }
    bool enabled(const char *command) { return jmenu_lookupitem_byid(idOf(command))->enabled; }
    CommandTarget app;
};

// The argument is the state to change to: an unchecked "grid" sends 1, and once its state is set
// to 1 it sends 0. Running the command does not stand in for setting the mark; the test sets it
// through jmenu_command_setstate. Three runs give two "optionsdirty" messages, matching the two
// runs of "grid".
TEST_F(JmenuRun, AToggleSendsTheInverseOfItsCheckMark) {
    CommandTarget vek("jmtest_vek");
    // Declared after vek, so it is destroyed first and the object outlives its binding.
    const Binding bound("vek", vek.object());
    EXPECT_EQ(jmenu_process(idOf("grid"), nullptr), 0);
    EXPECT_EQ(jmenu_command_setstate(gensym("grid"), 1), 0);
    EXPECT_TRUE(checked("grid"));
    EXPECT_EQ(jmenu_process(idOf("grid"), nullptr), 0);
    EXPECT_EQ(jmenu_process(idOf("quietgrid"), nullptr), 0);
    EXPECT_EQ(app.messages(), (Texts{"grid 1", "grid 0", "quietgrid 1"}));
    EXPECT_EQ(vek.messages(), (Texts{"optionsdirty", "optionsdirty"}));
}

TEST_F(JmenuRun, TheInverseMessageGoesOutWhileTheItemShowsTheInverseLabel) {
    const t_atom_long id = idOf("lock");
    jmenu_process(id, nullptr);
    // Inverting changes both the label and the selector sent, while the item keeps its id: the
    // three runs send "lock", "unlock" and "lock" with the same number. The label is checked in
    // the item list at index 2 and in the native menu at position 3, which counts from 1.
    EXPECT_EQ(jmenu_command_invert(gensym("lock"), 1), 0);
    EXPECT_EQ(texts("options")[2], "Unlock");
    EXPECT_EQ(nativeText("options", 3), "Unlock");
    jmenu_process(id, nullptr);
    jmenu_command_invert(gensym("lock"), 0);
    jmenu_process(id, nullptr);
    EXPECT_EQ(app.messages(), (Texts{with("lock", id), with("unlock", id), with("lock", id)}));
}

TEST_F(JmenuRun, AnEnumeratedItemSendsItsTextIdAndValue) {
    EXPECT_EQ(texts("options"), (Texts{"Grid", "Quiet Grid", "Lock", "9", "10", "12", "standin",
                                       "Zero", "Zoom In", "Nobody", "Mine", "Assoc"}));
    // Index 4 is "10", the second of the three entries of "size". The message holds the command's
    // selector, the chosen text, the item's id and its value, which is 0 here.
    const t_atom_long id = item("options", 4)->id;
    EXPECT_EQ(jmenu_process(id, nullptr), 0);
    EXPECT_EQ(app.messages(), Texts{"size 10 " + std::to_string(id) + " 0"});
}

// A placeholder counts as an enumerated item and is enabled, just as the real entries would be.
// "orphan" shows one even when "jmtest_app" is present, as the texts in the test above show.
TEST_F(JmenuTest, AnEnumerationWithoutTargetShowsThePlaceholder) {
    ASSERT_EQ(loadFixture(), 0); // "jmtest_app" is not bound
    for (const char *command : {"size", "orphan"}) {
        // item() counts from 0, hence the minus one.
        const t_jmenuitem *placeholder = item("options", positionOf("options", command) - 1);
        EXPECT_EQ(placeholder->text, "standin") << command;
        EXPECT_TRUE(placeholder->flags & JMENUITEM_ENUMERATED) << command;
        EXPECT_TRUE(placeholder->enabled) << command;
    }
}

TEST_F(JmenuRun, DeclaredAttributesMoveTheCheckMark) {
    t_object *size = &C("size")->ob;
    // Writes one character for each of the items 3 to 5, the entries 9, 10 and 12, so "..x" means
    // that only 12 is checked.
    auto checks = [this] {
        std::string marks;
        for (size_t i = 3; i < 6; ++i) {
            t_atom_long state = 0;
            jmenu_item_getcheck(item("options", i), &state);
            marks += state ? "x" : ".";
        }
        return marks;
    };
    EXPECT_EQ(object_attr_getlong(size, gensym("fontsize")), 0);
    object_attr_setlong(size, gensym("fontsize"), 12);
    EXPECT_EQ(checks(), "..x");
    EXPECT_EQ(object_attr_getlong(size, gensym("fontsize")), 12);
    // A new value moves the mark: 9 gains it and 12 loses it.
    object_attr_setlong(size, gensym("fontsize"), 9);
    EXPECT_EQ(checks(), "x..");
    // Each attribute keeps a mark of its own. "fontname" checks 10 while "fontsize" still holds 9,
    // which gives "xx.".
    object_attr_setsym(size, gensym("fontname"), gensym("10"));
    EXPECT_EQ(checks(), "xx.");
    // No entry reads 11, so the mark of "fontsize" goes away and the one set by "fontname" stays.
    object_attr_setlong(size, gensym("fontsize"), 11);
    EXPECT_EQ(checks(), ".x.");
    object_attr_setlong(size, gensym("slot"), 5);
    EXPECT_EQ(checks(), ".xx");
    // Setting "plain" leaves the marks as they were.
    object_attr_setlong(size, gensym("plain"), 10);
    EXPECT_EQ(checks(), ".xx");
}

// Shows how the receiver is chosen. "mine" goes to the object passed in and fails without one.
// "assoc" goes to that object's associate, or to whatever "owner" is bound to when no object is
// passed. An object without an associate fails and does not fall back to the owner, which is why
// owner has just one message at the end.
TEST_F(JmenuRun, TheReceiverFollowsTheTarget) {
    CommandTarget window("jmtest_window");
    CommandTarget assoc("jmtest_assoc");
    CommandTarget owner("jmtest_owner");
    window.setAssoc(assoc.object());
    const Binding bound("owner", owner.object());
    // An id that belongs to no item answers -1 and sends nothing.
    EXPECT_EQ(jmenu_process(12345, window.object()), -1);
    EXPECT_EQ(jmenu_process(idOf("nobody"), window.object()), -1);
    EXPECT_EQ(jmenu_process(idOf("mine"), nullptr), -1);
    EXPECT_EQ(jmenu_process(idOf("mine"), window.object()), 0);
    EXPECT_EQ(jmenu_process(idOf("assoc"), window.object()), 0);
    EXPECT_EQ(jmenu_process(idOf("assoc"), nullptr), 0);
    EXPECT_EQ(jmenu_process(idOf("assoc"), app.object()), -1); // its "getassoc" answers none
    EXPECT_EQ(window.messages(), Texts{with("mine", idOf("mine"))});
    EXPECT_EQ(assoc.messages(), Texts{with("assoc", idOf("assoc"))});
    EXPECT_EQ(owner.messages(), Texts{with("assoc", idOf("assoc"))});
}

TEST_F(JmenuRun, ACommandRunsInACommandContextOfTheGivenObject) {
    CommandTarget window("jmtest_window");
    const t_eventcontext *before = eventcontext_get();
    jmenu_process(idOf("newfile"), window.object());
    EXPECT_EQ(app.contexts(), Texts{"2 256"});
    // The message goes to app, but the context names the window the command was run for. The
    // context seen before the run must be current again afterwards.
    EXPECT_EQ(app.contextObjects(), std::vector<t_object *>{window.object()});
    EXPECT_EQ(eventcontext_get(), before);
}

TEST_F(JmenuRun, StateOperationsReachEveryItemAndRefuseUnknownCommands) {
    t_symbol *nosuch = gensym("nosuch");
    // The odd start value shows that a failed jmenu_command_getstate leaves the caller's variable
    // alone.
    t_atom_long state = 7;
    EXPECT_EQ(jmenu_command_enable(nosuch, 0), -1);
    EXPECT_EQ(jmenu_command_settext(nosuch, "x"), -1);
    EXPECT_EQ(jmenu_command_setstate(nosuch, 1), -1);
    EXPECT_EQ(jmenu_command_getstate(nosuch, &state), -1);
    EXPECT_EQ(jmenu_command_invert(nosuch, 1), -1);
    EXPECT_EQ(state, 7);
    EXPECT_EQ(jmenu_command_enable(gensym("newfile"), 0), 0);
    EXPECT_FALSE(enabled("newfile"));
    EXPECT_EQ(jmenu_command_setstate(gensym("lock"), 1), 0);
    EXPECT_EQ(jmenu_command_getstate(gensym("lock"), &state), 0);
    EXPECT_EQ(state, 1);
    EXPECT_TRUE(checked("lock"));
    // One call greys the items of every command checked in the loop, while "bothlabels" stays
    // enabled.
    jmenu_command_enableall_fortarget(gensym("jmtest_app"), 0);
    for (const char *name : {"chord", "fkey", "grid", "lock"})
        EXPECT_FALSE(enabled(name)) << name;
    EXPECT_TRUE(enabled("bothlabels"));
}

TEST_F(JmenuRun, AnUpdateAsksEachTargetAndRestoresChangedTexts) {
    // An answer of 0 greys the item at the next update; "quietgrid", which has no such answer,
    // stays enabled.
    app.answers()["grid"] = 0;
    jmenu_command_settext(gensym("lock"), "Relabelled");
    EXPECT_EQ(texts("options")[2], "Relabelled");
    // A state set by hand does not outlast an update: app gives no answer of 0 for "fkey", so
    // updating "edit" enables it again.
    jmenu_command_enable(gensym("fkey"), 0);
    jmenu_update(jmenu_lookup(gensym("options")), nullptr);
    EXPECT_FALSE(enabled("grid"));
    EXPECT_TRUE(enabled("quietgrid"));
    EXPECT_EQ(texts("options")[2], "Lock");
    jmenu_update(jmenu_lookup(gensym("edit")), nullptr); // reaches the submenu "later"
    EXPECT_TRUE(enabled("fkey"));
}

TEST_F(JmenuRun, TheHintComesFromTheCommandsClues) {
    FileFolder dir;
    dir.write("clues.json", R"({"clues": [{"class": "commands", "elements": [
        {"id": "newclue", "head": "", "text": "Makes a new patcher"},
        {"id": "lock", "head": "Locking", "text": "Locks the patcher"}]}]})");
    ASSERT_EQ(jclue_readfile("clues.json", dir.id()), 0);
    // The headline comes from the clue's head if it has one, so "Locking" wins over "Given". With
    // an empty head it is the name passed in, or the command's own "New" when that is null. The
    // text comes from the clue alone, and a command without a clue, like "grid", leaves both
    // empty.
    const struct {
        const char *command;
        const char *name;
        const char *headline;
        const char *text;
    } cases[] = {
        {"newfile", nullptr, "New", "Makes a new patcher"},
        {"newfile", "Given", "Given", "Makes a new patcher"},
        {"lock", "Given", "Locking", "Locks the patcher"},
        {"grid", nullptr, "", ""},
    };
    for (const auto &c : cases) {
        jcommand_setclue(C(c.command), c.name ? gensym(c.name) : nullptr);
        EXPECT_STREQ(jclue_headline(), c.headline) << c.command;
        EXPECT_STREQ(jclue_text(), c.text) << c.command;
    }
    jclue_readfile("none.json", dir.id());
}

} // namespace
