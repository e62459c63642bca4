// The interface definition as read: the file checks, key variants, commands, menus with their
// entries, the menu bar, toolbars, shortcuts and their texts, and the accelerator table.
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>
#include <vector>

#include "storage/paths/path_internal.h"
#include "tests/ui/jmenu_test_support.h"
#include "tests/support/console_capture.h"
#include "ui/window/jwind_accel.h"
#include "vek_atom.h"
#include "vek_symbol.h"
#include "graphics/sysmenu.h"
#include "vek_sysmenu.h"

namespace {

using Texts = std::vector<std::string>;

// Only a file that can't be found gives -1. A file of another type and one without an "interface"
// key both give 0 and build nothing, so the result alone doesn't tell whether there is an
// interface. The same content under .txt, .json and .bin shows that the extension decides.
TEST_F(JmenuTest, TheFileIsReadOnlyWhenItIsFoundAndOfATextType) {
    FileFolder dir;
    const std::string definition = R"({"interface": {"commands": [{"message": "hello"}]}})";
    dir.write("def.json", definition);
    dir.write("def.txt", definition);
    dir.write("def.bin", definition);
    dir.write("empty.json", R"({"other": 1})");
    const struct {
        const char *name;
        t_atom_long result;
        bool built;
    } cases[] = {
        {"missing.json", -1, false}, {"def.bin", 0, false}, {"empty.json", 0, false},
        {"def.txt", 0, true},        {"def.json", 0, true},
    };
    for (const auto &c : cases) {
        // Clears what the case before built; otherwise the command from one file would still be
        // found after the next. The order of the cases matters too: the check after the loop needs
        // the last of them to have been read successfully.
        jmenu_reset();
        EXPECT_EQ(jmenu_interface_fromfile(c.name, dir.id()), c.result) << c.name;
        EXPECT_EQ(C("hello") != nullptr, c.built) << c.name;
    }
    EXPECT_NE(jmenu_interface_dictionary(), nullptr);
}

TEST_F(JmenuTest, AFileThatIsNoDictionaryIsRefusedWithOneError) {
    FileFolder dir;
    // The text breaks off inside the commands array, so no complete dictionary can be read from
    // it.
    dir.write("broken.json", R"({"interface": {"commands": [)");
    ConsoleCapture capture;
    EXPECT_NE(jmenu_interface_fromfile("broken.json", dir.id()), 0);
    // Comparing the whole list, and not searching it, proves that exactly one message was posted.
    EXPECT_EQ(capture.texts(),
              Texts{"jmenu: broken.json: not an interface definition (no JSON dictionary)"});
    EXPECT_EQ(jmenu_interface_dictionary(), nullptr);
}

TEST_F(JmenuTest, LabelsTakeTheWindowsVariantOnlyWhenThePlainKeyIsAbsent) {
    // Fatal because the lines after it read fields through pointers that are null when the fixture
    // hasn't been loaded.
    ASSERT_EQ(loadFixture(), 0);
    EXPECT_STREQ(C("winlabel")->label->s_name, "From Windows");
    EXPECT_STREQ(C("bothlabels")->label->s_name, "Plain");
    EXPECT_EQ(C("quietgrid")->flags, 3);
    EXPECT_EQ(C("orphan")->target, gensym("vek"));
    EXPECT_STREQ(C("newfile")->cluename->s_name, "newclue");
    EXPECT_EQ(C("newfile")->navkey, 'N');
}

TEST_F(JmenuTest, EntriesThatAreNoCommandAreSkipped) {
    ASSERT_EQ(loadFixture(), 0);
    EXPECT_EQ(C(""), nullptr);
    EXPECT_EQ(jtoolbar_lookup(gensym("skipped")), nullptr);
}

TEST_F(JmenuTest, AMenuNamedBeforeItIsDefinedIsAnErrorAndSkipped) {
    ConsoleCapture capture;
    ASSERT_EQ(loadFixture(), 0);
    // The separator is listed as "-" and takes up a position, so "Chord" has index 2 here. The
    // entry that couldn't be resolved leaves no gap.
    EXPECT_EQ(texts("file"), (Texts{"New", "-", "Chord"}));
    EXPECT_EQ(item("file", 1)->kind, JMENUITEM_SEPARATOR);
    EXPECT_EQ(capture.texts(), Texts{"jmenu: later: reference to undefined command or submenu"});
}

// The entry is looked up while the menu is still being built, when its name doesn't resolve yet.
// It is therefore refused with the same message as an undefined name, and no menu can end up
// inside itself.
TEST_F(JmenuTest, AMenuNamingItselfDoesNotHoldItself) {
    ConsoleCapture capture;
    t_atom entry;
    atom_setsym(&entry, gensym("self"));
    t_jmenu *m = jmenu_new(gensym("self"), gensym("Self"), nullptr, nullptr, nullptr, nullptr,
                           nullptr, nullptr, 0, 1, &entry);
    EXPECT_TRUE(m->items->empty());
    EXPECT_EQ(capture.texts(), Texts{"jmenu: self: reference to undefined command or submenu"});
}

TEST_F(JmenuTest, TheRuntimeListOfEntriesIsPreferred) {
    ASSERT_EQ(loadFixture(), 0);
    EXPECT_EQ(texts("edit"), (Texts{"Plain", "Erase", "Later"}));
    t_jmenuitem *sub = item("edit", 2);
    EXPECT_EQ(sub->kind, JMENUITEM_SUBMENU);
    EXPECT_EQ(sub->submenu, jmenu_lookup(gensym("later")));
    // A submenu entry carries a command besides its menu; the toolbar test finds the same command
    // on the button that opens this menu.
    EXPECT_EQ(sub->command, C("fkey"));
}

// The file menu names no default and gets newfile, its first command. A toolbar item can hold a
// command, a menu with a command, or neither, as the third one does with its empty name.
TEST_F(JmenuTest, TheFirstCommandAddedIsTheDefaultCommandUnlessOneIsNamed) {
    ASSERT_EQ(loadFixture(), 0);
    EXPECT_EQ(jmenu_lookup(gensym("file"))->defaultcommand, gensym("newfile"));
    EXPECT_EQ(jmenu_lookup(gensym("options"))->defaultcommand, gensym("lock"));
    t_jtoolbar *toolbar = jtoolbar_lookup(gensym("patcher"));
    ASSERT_NE(toolbar, nullptr);
    EXPECT_EQ(toolbar->flags, 1);
    ASSERT_EQ(toolbar->items->size(), 3u);
    const auto &items = *toolbar->items;
    EXPECT_EQ(items[0]->command, C("newfile"));
    EXPECT_EQ(items[1]->menu, jmenu_lookup(gensym("later")));
    EXPECT_EQ(items[1]->command, C("fkey"));
    EXPECT_EQ(items[2]->name, gensym(""));
    EXPECT_EQ(items[2]->command, nullptr);
}

TEST_F(JmenuTest, TheMenuBarHoldsTheNamedMenusThatExist) {
    t_sysmenu *bar = sysmenu_getmenubar();
    // The bar may already hold entries, so the test counts from what it finds. Native positions
    // start at 1, so the three new menus stand at before + 1 to before + 3.
    const t_atom_long before = sysmenu_itemcount(bar);
    ASSERT_EQ(loadFixture(), 0);
    ASSERT_EQ(sysmenu_itemcount(bar), before + 3);
    for (t_atom_long i = 1; i <= 3; ++i) {
        const char *names[] = {"file", "edit", "options"};
        EXPECT_EQ(sysmenu_getsubmenu(bar, before + i),
                  jmenu_getsysmenu(jmenu_lookup(gensym(names[i - 1]))));
    }
    EXPECT_EQ(sysmenu_displaytext(bar, before + 1), "File");
    const auto &bars = jmenu_tables().menubars;
    ASSERT_EQ(bars.size(), 1u);
    EXPECT_EQ(bars[0]->id, gensym("main"));
    // Built by name in the order the definition gives, so the comparison checks the order of the
    // menus as well as which ones are there.
    std::vector<t_jmenu *> expected;
    for (const char *name : {"file", "edit", "options"})
        expected.push_back(jmenu_lookup(gensym(name)));
    EXPECT_EQ(*bars[0]->menus, expected);
    // A reset has to take the added menus off the native bar too, or each reload would append them
    // again.
    jmenu_reset();
    EXPECT_EQ(sysmenu_itemcount(bar), before);
}

// The words are found anywhere in the text, so "shiftz" works without a space. Shift adds 1 to the
// modifiers and alt or opt adds 2, so "shift alt x" gives 3. An F followed by something other than
// a valid number is no shortcut, while a lone F is the letter. Ctrl is implied in the text of a
// letter but not of a function key.
TEST_F(JmenuTest, ShortcutsAreSearchedNotTokenised) {
    const struct {
        const char *text;
        int16_t kind;
        int32_t keycode;
        int16_t fkey;
        int16_t modifiers;
        const char *shown;
    } cases[] = {
        {"", SHORTCUT_NONE, 0, 0, 0, ""},
        {"n", SHORTCUT_CHAR, 'n', 0, 0, "\tCtrl+n"},
        {"shift alt x", SHORTCUT_CHAR, 'x', 0, 3, "\tCtrl+Shift+Alt+x"},
        {"shiftz", SHORTCUT_CHAR, 'z', 0, 1, "\tCtrl+Shift+z"},
        {"opt k", SHORTCUT_CHAR, 'k', 0, 2, "\tCtrl+Alt+k"},
        {"F5", SHORTCUT_FKEY, 16, 5, 0, "\tF5"},
        {"shift F12", SHORTCUT_FKEY, 16, 12, 1, "\tShift+F12"},
        {"F0", SHORTCUT_NONE, 0, 0, 0, ""},
        {"Fx", SHORTCUT_NONE, 0, 0, 0, ""},
        {"F", SHORTCUT_CHAR, 'F', 0, 0, "\tCtrl+F"},
        {"del", SHORTCUT_CHAR, 9, 0, 0, "\tDel"},
        {"shift del", SHORTCUT_CHAR, 9, 0, 1, "\tDel"},
        {"+", SHORTCUT_CHAR, '+', 0, 0, "\tCtrl++"},
        {"\xc3\xa9", SHORTCUT_CHAR, 0xE9, 0, 0, "\tCtrl+\xc3\xa9"},
    };
    for (const auto &c : cases) {
        const t_jshortcut s = jcommand_parseshortcut(c.text);
        EXPECT_EQ(s.kind, c.kind) << c.text;
        EXPECT_EQ(s.keycode, c.keycode) << c.text;
        EXPECT_EQ(s.fkey, c.fkey) << c.text;
        EXPECT_EQ(s.modifiers, c.modifiers) << c.text;
        EXPECT_EQ(jmenu_shortcuttext(s), c.shown) << c.text;
    }
    // A function key shows Ctrl only when its flag is set. The letter given along with it is
    // ignored, since the kind decides what is shown.
    t_jshortcut ctrl{'q', SHORTCUT_FKEY, 2, SHORTCUT_CTRL, 0};
    EXPECT_EQ(jmenu_shortcuttext(ctrl), "\tCtrl+F2");
}

// The text is built from three parts: the label, an ampersand before the navigation letter, and a
// tab with the shortcut. A letter that isn't in the label, as x in "Open", or a key of 0 leaves
// the label unmarked. Positions count from 1 and include separators, so "Chord" is number 3.
TEST_F(JmenuTest, ItemsShowTheNavigationMarkAndTheShortcut) {
    ASSERT_EQ(loadFixture(), 0);
    EXPECT_EQ(nativeText("file", 1), "&New\tCtrl+n");
    EXPECT_EQ(nativeText("file", 3), "Chord\tCtrl+Shift+Alt+x");
    EXPECT_EQ(nativeText("later", 1), "Function\tF5");
    EXPECT_EQ(nativeText("edit", 2), "Erase\tDel");
    EXPECT_EQ(nativeText("options", positionOf("options", "fzero")), "Zero");
    char text[64];
    jcommand_shortcuttext(C("chord"), text);
    EXPECT_STREQ(text, "\tCtrl+Shift+Alt+x");
    EXPECT_EQ(jmenu_itemtext("Open", 'p'), "O&pen");
    EXPECT_EQ(jmenu_itemtext("Open", 'x'), "Open");
    EXPECT_EQ(jmenu_itemtext("Open", 0), "Open");
}

// The JSON reader makes a lone "," or ";" a separator atom (patcher texts need it); a shortcut
// written so is still that key.
TEST_F(JmenuTest, PunctuationShortcutsThatReadAsSeparatorsKeepTheirKey) {
    FileFolder dir;
    dir.write("def.json", R"({"interface": {"commands": [{"message": "prefs", "shortcut": ","},
        {"message": "semi", "shortcut": ";"}, {"message": "dot", "shortcut": "."}]}})");
    jmenu_reset();
    ASSERT_EQ(jmenu_interface_fromfile("def.json", dir.id()), 0);
    const struct {
        const char *command;
        const char *text;
    } cases[] = {{"prefs", "\tCtrl+,"}, {"semi", "\tCtrl+;"}, {"dot", "\tCtrl+."}};
    for (const auto &c : cases) {
        // Fatal because the next call reads the shortcut through this pointer.
        ASSERT_NE(C(c.command), nullptr) << c.command;
        char text[64];
        jcommand_shortcuttext(C(c.command), text);
        EXPECT_STREQ(text, c.text) << c.command;
    }
}

TEST_F(JmenuTest, ASecondCommandOfTheSameNameReplacesTheFirstAndIsLogged) {
    ConsoleCapture capture;
    t_jcommand *first =
        jcommand_new(gensym("dup"), gensym("One"), nullptr, nullptr, nullptr, nullptr, nullptr, "",
                     0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr);
    t_jcommand *second =
        jcommand_new(gensym("dup"), gensym("Two"), nullptr, nullptr, nullptr, nullptr, nullptr, "",
                     16, 0, nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr);
    // The first pointer is only compared and not read, since its name now belongs to the second
    // command.
    EXPECT_NE(first, second);
    EXPECT_EQ(C("dup"), second);
    // The second command is made with 16 where the first has 0, and reads back as checked. The
    // duplicate is reported in the debug output and not as a console message.
    EXPECT_EQ(second->checked, 1);
    EXPECT_EQ(capture.debugOutput(), "jcommand_new: duplicate command for dup\n");
}

TEST_F(JmenuTest, ItemIdsAreTheStandardOnesElseCountedFrom4353) {
    jcommand_new(gensym("copy"), gensym("Copy"), nullptr, nullptr, nullptr, nullptr, nullptr, "c",
                 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr);
    jcommand_new(gensym("other"), gensym("Other"), nullptr, nullptr, nullptr, nullptr, nullptr, "",
                 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr);
    jcommand_new(gensym("fixed"), gensym("Fixed"), nullptr, nullptr, nullptr, nullptr, nullptr, "",
                 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr);
    // The order matters: "fixed" takes 5000 first, so the request for "other" on the next line
    // finds it in use and is ignored. When the menu is built, "other" gets the first counted
    // number, 4353. "copy" has a standard number and uses none of the counted ones, which is why
    // 4354 finds nothing.
    jmenu_command_setid(gensym("fixed"), 5000);
    jmenu_command_setid(gensym("other"), 5000); // taken: nothing changes
    t_atom entries[3];
    atom_setsym(&entries[0], gensym("copy"));
    atom_setsym(&entries[1], gensym("other"));
    atom_setsym(&entries[2], gensym("fixed"));
    jmenu_new(gensym("m"), gensym("M"), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 3,
              entries);
    EXPECT_EQ(idOf("copy"), juce::StandardApplicationCommandIDs::copy);
    EXPECT_EQ(idOf("other"), 4353);
    EXPECT_EQ(idOf("fixed"), 5000);
    EXPECT_EQ(jcommand_lookup_byitemid(5000), C("fixed"));
    EXPECT_EQ(jcommand_lookup_byitemid(4353), C("other"));
    EXPECT_EQ(jcommand_lookup_byitemid(4354), nullptr);
}

// The modifiers must match exactly while the case of the letter doesn't matter: Ctrl with n or N
// finds newfile, and adding Shift finds nothing. The delete item reads just "Del" in the menu but
// is matched with Ctrl held. A plus needs Shift as well as Ctrl. A key that matches nothing
// returns 0.
TEST_F(JmenuTest, AcceleratorsCoverEveryItemWithAShortcut) {
    ASSERT_EQ(loadFixture(), 0);
    using juce::KeyPress;
    using juce::ModifierKeys;
    const int ctrl = ModifierKeys::ctrlModifier;
    const int shift = ModifierKeys::shiftModifier;
    const int alt = ModifierKeys::altModifier;
    const struct {
        KeyPress key;
        const char *command; // null: no command
    } cases[] = {
        {KeyPress('n', ctrl, 0), "newfile"},
        {KeyPress('N', ctrl, 0), "newfile"},
        {KeyPress('n', 0, 0), nullptr},
        {KeyPress('n', ctrl | shift, 0), nullptr},
        {KeyPress('X', ctrl | shift | alt, 0), "chord"},
        {KeyPress('x', ctrl | alt, 0), nullptr},
        {KeyPress(KeyPress::F5Key, 0, 0), "fkey"},
        {KeyPress(KeyPress::F5Key, ctrl, 0), nullptr},
        {KeyPress(KeyPress::deleteKey, ctrl, 0), "erase"},
        {KeyPress('+', ctrl | shift, 0), "zoomin"},
        {KeyPress('+', ctrl, 0), nullptr},
    };
    for (const auto &c : cases)
        EXPECT_EQ(jwind_findaccelerator(c.key), c.command ? idOf(c.command) : 0)
            << c.key.getTextDescription();
}

} // namespace
