// custom menu bar tests: the script a menubar reads and writes, its refusals, the bar it shows
// when switched on, and the numbers chosen items send out of its outlets.
#include <gtest/gtest.h>

#include <optional>

#include "objects/custommenubarmodel.h"
#include "objects/menubar.h"
#include "runtime/host/qelem.h"
#include "runtime/host/sched.h"
#include "tests/objects/objects_test_support.h"
#include "tests/support/console_capture.h"
#include "vek.h"

namespace {

using Log = std::vector<std::string>;
using Atoms = std::vector<t_atom>;

// Builds menubar objects, feeds them a script as messages or text, and checks the script written
// back, the console lines, the bar shown and the numbers sent out. Most tests take one path: a
// Probe wraps the object, messages from "about" to "end" fill the script, and int 1 in inlet 0
// switches the bar on. After that menubar_shown gives the bar as data, menubar_choose plays a
// user's choice by item id, and take() hands over what left the outlets. The shown bar is shared
// by the whole process, so a test that switches it on also switches it off, and the fixture drains
// the deferred work before and after.
void *menubar_make(t_atom_long count, t_atom_long options = 0) {
    Atoms args = {along(count), along(options)};
    return object_new_typed(gensym("box"), gensym("menubar"), 2, args.data());
}

void run_queue() {
    // Loops because work done in one turn may set further queue elements; it returns once none is
    // waiting.
    while (qelem_countwaiting(1 << 20) > 0)
        sched_dequeue();
}

// The form in which a menubar writes its script. A leading "(" disables an item and "/Q" gives it
// the shortcut Q. In "item 5 7 Run" the 5 is the menu and the 7 is the number sent out when Run is
// chosen.
const char *kScript = "#X about About My Patch;\r\n"
                      "#X saveas 4;\r\n"
                      "#X closeitem;\r\n"
                      "#X file 1 New/N;\r\n"
                      "#X file 2 (Quit/Q;\r\n"
                      "#X file 3 Save All;\r\n"
                      "#X edit 1 Undo/Z;\r\n"
                      "#X menutitle 5 Tools;\r\n"
                      "#X item 5 7 Run;\r\n"
                      "#X end;\r\n";

// Sends the lines of kScript as messages, so the two must be changed together. Words arrive as
// separate atoms, and "Save" and "All" join into "Save All".
void read_script(Probe &m) {
    // Has to come first: it opens the script, and "file" or "item" is refused while no script is
    // being read.
    m.send(0, "about", {asym("About"), asym("My"), asym("Patch")});
    m.send(0, "saveas", {along(4)});
    m.send(0, "closeitem");
    m.send(0, "file", {along(1), asym("New/N")});
    m.send(0, "file", {along(2), asym("(Quit/Q")});
    m.send(0, "file", {along(3), asym("Save"), asym("All")});
    m.send(0, "edit", {along(1), asym("Undo/Z")});
    m.send(0, "menutitle", {along(5), asym("Tools")});
    m.send(0, "item", {along(5), along(7), asym("Run")});
    m.send(0, "end");
}

// The shown item of the menu titled title with that text.
std::optional<MenubarShownItem> shown_item(const std::string &title, const std::string &text) {
    // Compares the text as shown, without markers: "Quit", not "(Quit/Q". The item is returned as
    // a copy, so it can still be read after the bar has changed.
    for (const MenubarShownMenu &menu : menubar_shown())
        if (menu.title == title)
            for (const MenubarShownItem &item : menu.items)
                if (item.text == text) return item;
    return std::nullopt;
}

class MenubarTest : public ::testing::Test {
  protected:
    void SetUp() override { run_queue(); }
    // Runs after the test's own Probe is gone, so work it left waiting does not reach the next
    // test.
    void TearDown() override { run_queue(); }
};

TEST_F(MenubarTest, TheMenuCountIsClampedAndEachMenuHasAnOutlet) {
    struct Case {
        t_atom_long count, outlets;
    };
    // Counts are held between 4 and 64, so 2 gives 4 outlets and 100 gives 64.
    for (const Case &c : {Case{2, 4}, Case{4, 4}, Case{8, 8}, Case{100, 64}}) {
        Probe m(menubar_make(c.count));
        ASSERT_NE(m.object(), nullptr);
        EXPECT_EQ(outlet_count(m.object()), c.outlets) << c.count;
    }
    Probe m(menubar_make(6));
    EXPECT_EQ(m.assist(1, 0), "1 Enables Menus, 0 Disables Menus");
    // Outlet 0 belongs to Help, 1 to 3 to File, Edit and Windows, and from there menu n uses
    // outlet n - 1: menu 5 has outlet 4.
    const char *outlets[] = {"Help Menu Item Index Chosen", "File Menu Item Index Chosen",
                             "Edit Menu Item Index Chosen", "Windows Menu Item Index Chosen",
                             "Menu 5 Item Index Chosen"};
    for (t_atom_long i = 0; i < 5; ++i)
        EXPECT_EQ(m.assist(2, i), outlets[i]);
    // Opens a script, without which the menutitle that follows would be refused.
    m.send(0, "about", {asym("A")});
    m.send(0, "menutitle", {along(5), asym("Tools")});
    EXPECT_EQ(m.assist(2, 4), "Tools Menu Item Index Chosen");
}

TEST_F(MenubarTest, TheScriptIsReadAndWrittenBackWithItsMarkers) {
    // The count 8 and the options 3 come back in the "#N menubar 8 3;" line that a save puts
    // before the script.
    Probe m(menubar_make(8, 3));
    read_script(m);
    EXPECT_EQ(menubar_scripttext(m.object()), kScript);
    t_binbuf *b = binbuf_new();
    object_method(m.object(), gensym("save"), b);
    t_handle *h = sysmem_newhandle(0);
    t_ptr_size length = 0;
    binbuf_totext(b, h, &length);
    // The text is taken by the length binbuf_totext reports, not by looking for a closing zero.
    EXPECT_EQ(std::string(h->h_data, length), std::string("#N menubar 8 3;\r\n") + kScript);
    sysmem_freehandle(h);
    object_free(b);
}

TEST_F(MenubarTest, ScriptLinesAreRefusedWithTheirTexts) {
    struct Case {
        // When true, an "apple" message is sent first, which opens a script as "about" does.
        bool reading;
        const char *selector;
        Atoms atoms;
        const char *text;
    };
    // The bar has 8 menus, so menutitle accepts 5 to 8, and 4 and 9 test either side of that
    // range. The append rows run with no script open and are refused for their menu number alone.
    const Case cases[] = {
        {false, "file", {along(1), asym("New")}, "file: not reading a script"},
        {false, "item", {along(5), along(1), asym("x")}, "item: not reading a script"},
        {false, "saveas", {along(2)}, "saveas: not reading a script"},
        {true, "about", {}, "about: bad or missing arguments"},
        // An empty text could not be written back: it counts as missing.
        {true, "about", {asym("")}, "about: bad or missing arguments"},
        {true, "file", {along(1), asym("")}, "file: bad or missing arguments"},
        {true, "menutitle", {along(5), asym("")}, "menutitle: bad or missing arguments"},
        {true, "item", {along(5), along(1), asym("")}, "item: bad or missing arguments"},
        {true, "file", {asym("New")}, "file: bad or missing arguments"},
        {true, "edit", {along(1)}, "edit: bad or missing arguments"},
        {true, "menutitle", {along(4), asym("X")}, "menutitle: index must be >= 5 (was 4)"},
        {true, "menutitle", {along(9), asym("X")}, "menutitle: index must be <= 8 (was 9)"},
        {true, "menutitle", {asym("X"), asym("Y")}, "menutitle: bad or missing arguments"},
        {true,
         "item",
         {along(6), along(1), asym("x")},
         "item: menu 6 not initialized with menutitle message"},
        {true, "item", {along(3), along(1), asym("x")}, "item: 3 illegal as item number"},
        {true, "item", {asym("a"), asym("b"), asym("c")}, "item: bad or missing arguments"},
        {false, "append", {along(6), along(1), asym("x")}, "append: menu 6 not initialized"},
        {false, "append", {along(70), along(1), asym("x")}, "append: 70 illegal as item number"},
    };
    for (const Case &c : cases) {
        // A new object for each row, so an opened script does not carry over into the next one.
        Probe m(menubar_make(8));
        if (c.reading) m.send(0, "apple", {asym("About")});
        // Starts after the opening message, so the log holds just the answer to the line under
        // test.
        ConsoleCapture capture;
        m.send(0, c.selector, c.atoms);
        Log texts = capture.texts();
        EXPECT_EQ(texts, Log{c.text}) << c.selector;
    }
}

TEST_F(MenubarTest, ChosenItemsComeOutOfTheOutletOfTheirMenu) {
    Probe m(menubar_make(8));
    read_script(m);
    EXPECT_TRUE(menubar_shown().empty());
    m.sendint(0, 1);
    std::vector<MenubarShownMenu> menus = menubar_shown();
    Log titles;
    for (const MenubarShownMenu &menu : menus)
        titles.push_back(menu.title);
    // The order is fixed and not that of the script: custom menus stand between Edit and Windows,
    // and Help comes last although "about" was sent first. Menus 6 to 8 have no title and do not
    // appear.
    EXPECT_EQ(titles, (Log{"File", "Edit", "Tools", "Windows", "Help"}));

    std::optional<MenubarShownItem> quit = shown_item("File", "Quit");
    ASSERT_TRUE(quit);
    EXPECT_FALSE(quit->enabled);
    EXPECT_EQ(quit->shortcut, 'Q');
    std::optional<MenubarShownItem> save = shown_item("File", "Save All");
    ASSERT_TRUE(save);
    EXPECT_EQ(save->shortcut, 0);
    // Drops what came out so far, so the next take() holds the choices alone.
    m.take();
    menubar_choose(save->id);
    menubar_choose(shown_item("Tools", "Run")->id);
    menubar_choose(shown_item("Edit", "Undo")->id);
    std::optional<MenubarShownItem> about = shown_item("Help", "About My Patch");
    ASSERT_TRUE(about);
    menubar_choose(about->id);
    // The numbers are those given in the script, not positions: Run is the first item of Tools but
    // sends its 7, from outlet 4.
    EXPECT_EQ(m.take(), (Log{"o1 int 3", "o4 int 7", "o2 int 1", "o0 int 1"}));

    m.sendint(0, 0); // the application's bar is back; choices reach nobody
    EXPECT_TRUE(menubar_shown().empty());
    // The id comes from the copy taken while the bar was shown; by now it must lead nowhere.
    menubar_choose(save->id);
    EXPECT_EQ(m.take(), Log{});
}

TEST_F(MenubarTest, TheCustomFileCommandsUseTheScriptsItemNumbers) {
    Probe m(menubar_make(4));
    m.send(0, "about", {asym("A")});
    m.send(0, "saveas", {along(4)});
    m.send(0, "newitem", {along(6)});
    m.send(0, "open", {along(2)});
    m.send(0, "end");
    m.sendint(0, 1);
    m.take();
    // While the bar is on, the symbol "menubar" is bound to an object that takes the application's
    // commands.
    t_object *receiver = gensym("menubar")->s_thing;
    ASSERT_NE(receiver, nullptr);
    // The temporary vector lives until the end of the full call, so its data pointer stays valid
    // for typedmess.
    for (const char *command :
         {"customsave", "customsaveas", "customnew", "customopen", "customabout", "customclose"})
        typedmess(receiver, gensym(command), 1, std::vector<t_atom>{along(0)}.data());
    typedmess(receiver, gensym("windowmenuindex"), 1, std::vector<t_atom>{along(5)}.data());
    typedmess(receiver, gensym("customsave"), 0, nullptr); // without an argument: nothing
    // customsave gives 3, one below the 4 set by saveas; newitem and open give their own 6 and 2.
    // customclose adds nothing here, and windowmenuindex passes its argument 5 on to the Windows
    // outlet.
    EXPECT_EQ(m.take(),
              (Log{"o1 int 3", "o1 int 4", "o1 int 6", "o1 int 2", "o0 int 1", "o3 int 5"}));
    m.sendint(0, 0);
}

TEST_F(MenubarTest, SavingWithoutASaveItemIsReported) {
    Probe m(menubar_make(4));
    m.sendint(0, 1);
    ConsoleCapture capture;
    // The script names no saveas item, so the command sends no number and looks for a front
    // patcher instead.
    typedmess(gensym("menubar")->s_thing, gensym("customsave"), 1,
              std::vector<t_atom>{along(0)}.data());
    EXPECT_TRUE(capture.posted("customsave: no front patcher to save"));
    m.sendint(0, 0);
}

TEST_F(MenubarTest, BackToTheApplicationSwitchesOffAfterTheCurrentMessage) {
    Probe m(menubar_make(4));
    m.sendint(0, 1);
    typedmess(gensym("menubar")->s_thing, gensym("backtovek"), 1,
              std::vector<t_atom>{along(0)}.data());
    // The message just puts the switch in the queue: the bar stays up until run_queue services it.
    EXPECT_FALSE(menubar_shown().empty());
    run_queue();
    EXPECT_TRUE(menubar_shown().empty());
}

TEST_F(MenubarTest, ItemsCanBeCheckedEnabledAndAppendedWhileShown) {
    Probe m(menubar_make(8));
    read_script(m);
    m.sendint(0, 1);
    m.send(0, "checkitem", {along(1), along(3), along(1)});
    m.send(0, "enableitem", {along(1), along(2), along(1)});
    // The second value is the item's position in its menu, counted from 1, not its script number:
    // Run has number 7 but is addressed as 1.
    m.send(0, "enableitem", {along(5), along(1), along(0)});
    m.send(0, "checkitem", {along(3), along(1), along(1)}); // no such menu: nothing
    // Works on a shown bar with no script open. The 9 is the number the new item sends when
    // chosen, and "/S" becomes its shortcut.
    m.send(0, "append", {along(5), along(9), asym("Stop/S")});
    EXPECT_TRUE(shown_item("File", "Save All")->checked);
    EXPECT_TRUE(shown_item("File", "Quit")->enabled);
    EXPECT_FALSE(shown_item("Tools", "Run")->enabled);
    std::optional<MenubarShownItem> stop = shown_item("Tools", "Stop");
    ASSERT_TRUE(stop);
    EXPECT_EQ(stop->shortcut, 'S');
    m.take();
    menubar_choose(stop->id);
    EXPECT_EQ(m.take(), Log{"o4 int 9"});
    {
        ConsoleCapture capture;
        m.send(0, "markitem", {along(1), along(1), along(1)});
        m.send(0, "markitem", {along(1), along(9), along(1)}); // no item there: nothing
        // One line for two messages: the first reaches an existing item and is answered, the
        // second names position 9 and is silent.
        EXPECT_EQ(capture.texts(), Log{"sysmenu_setmark: not implemented on windows yet"});
    }
    m.sendint(0, 0);
}

TEST_F(MenubarTest, EditingTheScriptOfAShownBarRebuildsIt) {
    Probe m(menubar_make(8));
    read_script(m);
    m.sendint(0, 1);
    // The new text replaces the old script as a whole, so Tools and the saveas line are gone, and
    // the bar changes without being switched off and on.
    menubar_setscripttext(m.object(), "#X about Hello; #X file 4 Export; #X end;");
    EXPECT_EQ(menubar_scripttext(m.object()),
              "#X about Hello;\r\n#X closeitem;\r\n#X file 4 Export;\r\n#X end;\r\n");
    std::optional<MenubarShownItem> exported = shown_item("File", "Export");
    ASSERT_TRUE(exported);
    EXPECT_FALSE(shown_item("Tools", "Run"));
    m.take();
    // Uses an id looked up after the rebuild, as the items have been made anew.
    menubar_choose(exported->id);
    EXPECT_EQ(m.take(), Log{"o1 int 4"});
    m.sendint(0, 0);
}

// The toolkit's menu bar model shows the custom bar while one is switched on, tells its listeners
// of every change and hands the chosen item back.
class ChangeCount : public juce::MenuBarModel::Listener {
  public:
    void menuBarItemsChanged(juce::MenuBarModel *) override { ++changes; }
    // The listener interface demands this method; invoked commands do not count as changes.
    void menuCommandInvoked(juce::MenuBarModel *,
                            const juce::ApplicationCommandTarget::InvocationInfo &) override {}
    int changes = 0;
};

// Runs the toolkit's queue until the model has told of n changes in all.
void await_changes(const ChangeCount &count, int n) {
    // Gives up after 10000 turns of about a millisecond each, so a change that never comes fails
    // the caller's check instead of hanging the test. The target n is a running total, not a
    // number of further changes.
    for (int turn = 0; turn < 10000 && count.changes < n; ++turn)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
}

TEST_F(MenubarTest, TheToolkitModelShowsTheCustomBarAndHandsBackTheChoice) {
    // Declared first and so destroyed last, after the model, the listener and the menubar.
    juce::ScopedJuceInitialiser_GUI toolkit; // the model's change messages need its queue
    CustomMenuBarModel model;
    ChangeCount count;
    model.addListener(&count);
    EXPECT_TRUE(model.getMenuBarNames().isEmpty());
    Probe m(menubar_make(8));
    read_script(m);
    m.sendint(0, 1);
    await_changes(count, 1);
    EXPECT_EQ(count.changes, 1);
    EXPECT_EQ(model.getMenuBarNames().joinIntoString(","), "File,Edit,Tools,Windows,Help");

    juce::PopupMenu file = model.getMenuForIndex(0, "File");
    std::vector<std::string> items;
    // Holds the id of "Save All", whatever the name says; the loop below fills it in.
    int quit = 0;
    for (juce::PopupMenu::MenuItemIterator i(file); i.next();) {
        const juce::PopupMenu::Item &item = i.getItem();
        // The blank before the shortcut is added even when there is none, hence the expected "Save
        // All " with a space at its end.
        items.push_back(item.text.toStdString() + (item.isEnabled ? "" : " (disabled)") + " " +
                        item.shortcutKeyDescription.toStdString());
        if (item.text == "Save All") quit = item.itemID;
    }
    EXPECT_EQ(items, (Log{"New ctrl + N", "Quit (disabled) ctrl + Q", "Save All "}));
    // An index past the last menu gives an empty menu.
    EXPECT_EQ(model.getMenuForIndex(9, "").getNumItems(), 0);
    m.take();
    // The toolkit passes the item's id and the index of its top-level menu, here 0 for File; the
    // script's number 3 must come out.
    model.menuItemSelected(quit, 0);
    EXPECT_EQ(m.take(), Log{"o1 int 3"});

    m.send(0, "checkitem", {along(1), along(1), along(1)});
    await_changes(count, 2);
    EXPECT_EQ(count.changes, 2);
    // Switching off is a change too, the third after switching on and checking an item.
    m.sendint(0, 0);
    await_changes(count, 3);
    EXPECT_EQ(count.changes, 3);
    EXPECT_TRUE(model.getMenuBarNames().isEmpty());
    // The listener is destroyed before the model, so it must be taken off first or the model would
    // keep a dangling pointer.
    model.removeListener(&count);
}

} // namespace
