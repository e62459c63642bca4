// The menu bars of program windows on an X display: each window with a menu shows its copy of the
// application's menu bar in the toolkit's in-window menu bar, above its content; chosen items
// reach the application's command with their ids; menus that do not fit go into ">>"; the
// custom menu bar takes the place of the copy.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <string>
#include <utility>
#include <vector>

#include "objects/menubar.h"
#include "tests/ui/jwind_test_support.h"
#include "graphics/sysmenu.h"
#include "ui/window/jwind.h"
#include "ui/window/jwind_internal.h"
#include "vek.h"

namespace {

using Names = std::vector<std::string>;

// Filled by record_command in call order. The callbacks are plain functions without a context
// pointer, so what they record lives here and SetUp empties it before each test.
std::vector<std::pair<t_atom_long, t_object *>> g_commands;
std::vector<t_sysmenu *> g_updated;

void record_command(t_atom_long cmdid, t_object *jwind) {
    g_commands.emplace_back(cmdid, jwind);
}

void record_update(t_sysmenu *menu) {
    g_updated.push_back(menu);
}

// Takes the model by non-const reference because getMenuBarNames() is not const. The names become
// std::string so that they compare with a Names list.
Names names_of(juce::MenuBarModel &model) {
    Names names;
    for (const juce::String &name : model.getMenuBarNames())
        names.push_back(name.toStdString());
    return names;
}

// The result id of the popup's item of that text, submenus included; 0 when there is none.
int item_id(const juce::PopupMenu &popup, const std::string &text) {
    // The second argument makes the iterator descend into submenus, which is how "a.vekpat" is
    // found from the popup of "File". The first item with the text wins, so a test should ask for
    // texts that occur once.
    for (juce::PopupMenu::MenuItemIterator it(popup, true); it.next();)
        if (it.getItem().text.toStdString() == text) return it.getItem().itemID;
    return 0;
}

// A stand-in for the custom menu bar: two fixed menus.
class FixedBar : public juce::MenuBarModel {
  public:
    juce::StringArray getMenuBarNames() override { return {"Mine", "Yours"}; }
    // The popups can stay empty because the tests only compare which model a bar uses.
    juce::PopupMenu getMenuForIndex(int, const juce::String &) override { return {}; }
    void menuItemSelected(int, int) override {}
};

// The bar that custom_bar() answers with, or null for none. A test switches bars by changing this
// pointer and then refreshing the menu bars.
FixedBar *g_custom = nullptr;

juce::MenuBarModel *custom_bar() {
    return g_custom;
}

class WindowMenuBarTest : public ::testing::Test {
  protected:
    void SetUp() override {
        g_commands.clear();
        g_updated.clear();
        // The setters hand back the callback that was in force, which TearDown puts back.
        appcommand = jwind_setmenucommand(record_command);
        appupdate = jwind_setmenuupdate(record_update);
        file = sysmenu_new(1, "File");
        recent = sysmenu_new(2, "Recent");
        edit = sysmenu_new(3, "Edit");
        for (const char *text : {"New", "Open/O", "Recent"})
            sysmenu_appenditem(file, text);
        // Items count from 1 in the order they were appended: "New" is 1, "Open/O" is 2 and
        // "Recent" is 3. The numbers 101 and 102 are the ids the command should receive.
        sysmenu_cmdid_set(file, 1, 101);
        sysmenu_cmdid_set(file, 2, 102);
        // The submenu is attached while still empty and gets its item afterwards. It is not
        // inserted into the bar itself, so it is reached only through item 3 of "File".
        sysmenu_assignsubmenu(file, 3, recent);
        sysmenu_appenditem(recent, "a.vekpat");
        sysmenu_cmdid_set(recent, 1, 301);
        sysmenu_appenditem(edit, "Undo");
        sysmenu_cmdid_set(edit, 1, 201);
        // Inserting before 0 puts a menu at the end, so the bar reads "File", "Edit". Another
        // number names the menu to insert before.
        sysmenu_insert(file, 0);
        sysmenu_insert(edit, 0);
    }
    void TearDown() override {
        // Windows go first, then their owners. The application's menu bar is emptied before the
        // menus are disposed, so that it does not refer to a menu that is gone.
        for (t_object *w : windows)
            object_free(w);
        for (TestOwner *o : owners)
            testowner_free(o);
        sysmenu_clearmenubar();
        for (t_sysmenu *menu : {file, recent, edit})
            sysmenu_dispose(menu);
        for (t_sysmenu *menu : extra)
            sysmenu_dispose(menu);
        jwind_setmenucommand(appcommand);
        jwind_setmenuupdate(appupdate);
        g_custom = nullptr;
    }

    VekTopLevelWindow &make(double w = 400, double h = 300) {
        TestOwner *o = testowner_new(true, 0, 0, w, h, "menus");
        // The owner and its window are both kept for TearDown, so the returned reference holds
        // until the test ends.
        owners.push_back(o);
        t_object *window = testowner_window(o);
        windows.push_back(window);
        object_method(window, gensym("vis"));
        // The cast relies on the object header lying at the start of t_jwind.
        return *reinterpret_cast<t_jwind *>(window)->window;
    }
    static juce::MenuBarComponent *bar_of(VekTopLevelWindow &w) {
        // Null both when the window has no menu bar component and when the component is of another
        // type.
        return dynamic_cast<juce::MenuBarComponent *>(w.getMenuBarComponent());
    }
    static char really(VekTopLevelWindow &w) {
        // This differs from whether a bar shows: with the application's menus cleared the
        // attribute stays 1 while bar_of() gives null.
        return object_attr_getchar(&w.getJwind()->ob, gensym("reallyhasmenu"));
    }
    // Adds menus of long titles to the application's menu bar.
    void add_wide_menus(int count) {
        for (int i = 0; i < count; ++i) {
            // Ids start at 10 to stay clear of 1 to 4, which the other menus here use. A count of
            // 6 gives ids 10 to 15.
            t_sysmenu *menu = sysmenu_new(static_cast<short>(10 + i),
                                          ("Wide menu number " + std::to_string(i)).c_str());
            extra.push_back(menu);
            sysmenu_insert(menu, 0);
        }
    }
    static int titles_width(VekTopLevelWindow &w) {
        // The window must have a bar, as the pointer is used unchecked. The sum covers the names
        // shown now, so after a fit it includes the title ">>".
        juce::MenuBarComponent *bar = bar_of(w);
        const juce::StringArray names = w.getWindowMenuBar()->getMenuBarNames();
        int total = 0;
        for (int i = 0; i < names.size(); ++i)
            total += bar->getLookAndFeel().getMenuBarItemWidth(*bar, i, names[i]);
        return total;
    }

    t_jwind_menucommand appcommand = nullptr;
    t_jwind_menuupdate appupdate = nullptr;
    t_sysmenu *file = nullptr, *recent = nullptr, *edit = nullptr;
    // Menus a test makes beyond the three of SetUp; TearDown disposes them.
    std::vector<t_sysmenu *> extra;
    std::vector<TestOwner *> owners;
    std::vector<t_object *> windows;
};

} // namespace

TEST_F(WindowMenuBarTest, AWindowShowsTheApplicationMenuBarAboveItsContent) {
    VekTopLevelWindow &w = make();
    juce::MenuBarComponent *bar = bar_of(w);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(names_of(*w.getWindowMenuBar()), (Names{"File", "Edit"}));
    EXPECT_EQ(really(w), 1);
    // The height is taken from the bar itself, so the test fixes only its position and width.
    EXPECT_EQ(bar->getBounds(), juce::Rectangle<int>(0, 0, w.getWidth(), bar->getHeight()));
    EXPECT_GT(bar->getHeight(), 0);
    ASSERT_NE(w.getContentComponent(), nullptr);
    EXPECT_EQ(w.getContentComponent()->getBounds(),
              w.getLocalBounds().withTrimmedTop(bar->getHeight()));

    t_sysmenu *help = sysmenu_new(4, "Help");
    extra.push_back(help);
    // 3 is the id of "Edit", so "Help" lands in front of it. The open window's copy follows
    // without an explicit refresh.
    sysmenu_insert(help, 3);
    EXPECT_EQ(names_of(*w.getWindowMenuBar()), (Names{"File", "Help", "Edit"}));

    // Without menus there is no bar and the content takes the whole window.
    sysmenu_clearmenubar();
    EXPECT_EQ(bar_of(w), nullptr);
    // The attribute stays 1 because the window still wants a menu; only the menus are missing.
    EXPECT_EQ(really(w), 1);
    EXPECT_EQ(w.getContentComponent()->getBounds(), w.getLocalBounds());
}

TEST_F(WindowMenuBarTest, ChosenItemsReachTheCommandWithTheirIds) {
    VekTopLevelWindow &w = make();
    WindowMenuBar &model = *w.getWindowMenuBar();
    // The popup has to be fetched first, since the result ids come from it. Fetching it calls the
    // update callback once, for "File" alone and not for its submenu.
    const juce::PopupMenu popup = model.getMenuForIndex(0, "File");
    EXPECT_EQ(g_updated, std::vector<t_sysmenu *>{file});
    t_object *jwind = &w.getJwind()->ob;
    model.menuItemSelected(item_id(popup, "Open/O"), 0);
    // An item of a submenu is reported under the index of its top-level menu, here 0.
    model.menuItemSelected(item_id(popup, "a.vekpat"), 0);
    model.menuItemSelected(item_id(popup, "Open/O"), 1); // a menu that was not opened
    // An id that belongs to no item is ignored, so of the four choices only two give a command.
    model.menuItemSelected(999, 0);
    const std::vector<std::pair<t_atom_long, t_object *>> expected = {{102, jwind}, {301, jwind}};
    EXPECT_EQ(g_commands, expected);
}

// A window that changes its size while a menu is open (a sidebar opening beside a new patcher
// widens it) fits its bar again; the item chosen in the open menu still reaches its command.
TEST_F(WindowMenuBarTest, AChoiceInAMenuOpenWhileTheWindowResizesReachesItsCommand) {
    add_wide_menus(6);
    VekTopLevelWindow &w = make(500, 300);
    WindowMenuBar &model = *w.getWindowMenuBar();
    const juce::PopupMenu popup = model.getMenuForIndex(0, "File");
    // 2000 leaves room for every menu, 10 squeezes the bar down to "File" and ">>", and 640 widens
    // it again. The popup is fetched once before the loop, so its ids must outlive each new fit.
    for (int width : {2000, 10, 640}) {
        w.setSize(width, 300);
        model.menuItemSelected(item_id(popup, "Open/O"), 0);
    }
    t_object *jwind = &w.getJwind()->ob;
    const std::vector<std::pair<t_atom_long, t_object *>> expected = {
        {102, jwind}, {102, jwind}, {102, jwind}};
    EXPECT_EQ(g_commands, expected);
}

TEST_F(WindowMenuBarTest, HasMenuAttachesAndDetachesAndFloatingWindowsHaveNone) {
    VekTopLevelWindow &w = make();
    t_object *jwind = &w.getJwind()->ob;
    object_attr_setchar(jwind, gensym("hasmenu"), 0);
    EXPECT_EQ(bar_of(w), nullptr);
    EXPECT_EQ(really(w), 0);
    EXPECT_EQ(object_attr_getchar(jwind, gensym("hasmenu")), 0);
    // A refresh must not give a bar back to a window that switched its own off.
    sysmenu_refreshmenubars();
    EXPECT_EQ(bar_of(w), nullptr);
    object_attr_setchar(jwind, gensym("hasmenu"), 1);
    EXPECT_NE(bar_of(w), nullptr);
    EXPECT_EQ(really(w), 1);

    // Floating removes the bar while hasmenu is still 1, so ending it brings the bar back without
    // setting hasmenu again.
    object_attr_setchar(jwind, gensym("floating"), 1);
    EXPECT_EQ(bar_of(w), nullptr);
    EXPECT_EQ(really(w), 0);
    object_attr_setchar(jwind, gensym("floating"), 0);
    EXPECT_NE(bar_of(w), nullptr);
}

TEST_F(WindowMenuBarTest, MenusThatDoNotFitGoIntoTheOverflowMenuAndComeBack) {
    add_wide_menus(6);
    VekTopLevelWindow &w = make(2000, 300);
    const Names all = names_of(*w.getWindowMenuBar());
    // Two menus from SetUp and six wide ones.
    ASSERT_EQ(all.size(), 8u);
    EXPECT_LE(titles_width(w), 2000);

    w.setSize(500, 300);
    Names narrow = names_of(*w.getWindowMenuBar());
    // At least two menus and ">>" have to remain, so that the checks below see both kept and moved
    // menus.
    ASSERT_GE(narrow.size(), 3u);
    ASSERT_LT(narrow.size(), all.size());
    EXPECT_EQ(narrow.back(), ">>");
    EXPECT_LE(titles_width(w), 500);
    // The bar keeps the leftmost menus; ">>" holds the rest in their order, with their items.
    t_sysmenu *overflow = sysmenu_getsubmenu(w.getWindowMenuBar()->getMenu(),
                                             static_cast<t_atom_long>(narrow.size()));
    // Items of the window's menu count from 1, so the size of the list is the number of its last
    // item: with four names, ">>" is item 4.
    ASSERT_NE(overflow, nullptr);
    Names moved;
    for (t_atom_long i = 1; i <= sysmenu_itemcount(overflow); ++i)
        moved.push_back(sysmenu_displaytext(overflow, i).toStdString());
    // Without ">>", the kept names followed by the moved ones must give the full list, which shows
    // that none is lost, doubled or reordered.
    Names kept(narrow.begin(), narrow.end() - 1);
    kept.insert(kept.end(), moved.begin(), moved.end());
    EXPECT_EQ(kept, all);
    // Menu indexes count from 0, unlike item numbers, hence the minus one for the same ">>" menu.
    const juce::PopupMenu popup =
        w.getWindowMenuBar()->getMenuForIndex(static_cast<int>(narrow.size()) - 1, ">>");
    EXPECT_NE(item_id(popup, all.back()), 0);

    // One size change brings back as many as fit.
    w.setSize(2000, 300);
    EXPECT_EQ(names_of(*w.getWindowMenuBar()), all);
    // Even when nothing fits, the first menu stays beside ">>".
    w.setSize(10, 300);
    EXPECT_EQ(names_of(*w.getWindowMenuBar()), (Names{"File", ">>"}));
    // The same width gives the same split when reached from 10 as from 2000, so the fit depends on
    // the width and not on the previous state.
    w.setSize(500, 300);
    EXPECT_EQ(names_of(*w.getWindowMenuBar()), narrow);
}

TEST_F(WindowMenuBarTest, TheCustomMenuBarTakesThePlaceOfTheCopy) {
    VekTopLevelWindow &w = make();
    FixedBar custom;
    const t_jwind_custommenubar app = jwind_setcustommenubar(custom_bar);
    g_custom = &custom;
    // Changing g_custom alone goes unnoticed; the refresh makes the windows ask custom_bar()
    // again.
    sysmenu_refreshmenubars();
    ASSERT_NE(bar_of(w), nullptr);
    EXPECT_EQ(bar_of(w)->getModel(), &custom);
    // The window has to go back to its own model before this test returns, because the custom bar
    // is a local and the component keeps only a pointer to its model.
    g_custom = nullptr;
    sysmenu_refreshmenubars();
    ASSERT_NE(bar_of(w), nullptr);
    EXPECT_EQ(bar_of(w)->getModel(), w.getWindowMenuBar());
    jwind_setcustommenubar(app);
}

TEST_F(WindowMenuBarTest, ASwitchedOnMenubarObjectShowsItsBarInEveryWindow) {
    VekTopLevelWindow &w = make();
    t_atom args[2];
    atom_setlong(args, 5);
    atom_setlong(args + 1, 0);
    auto *menubar =
        static_cast<t_object *>(object_new_typed(gensym("box"), gensym("menubar"), 2, args));
    ASSERT_NE(menubar, nullptr);
    t_atom flag;
    atom_setlong(&flag, 1);
    // The int message with 1 switches the object on, and the window that was already open takes
    // over its bar.
    typedmess(menubar, gensym("int"), 1, &flag);
    Names titles;
    for (const MenubarShownMenu &menu : menubar_shown())
        titles.push_back(menu.title);
    // Guards the comparison below, which two empty lists would pass.
    ASSERT_FALSE(titles.empty());
    ASSERT_NE(bar_of(w), nullptr);
    EXPECT_NE(bar_of(w)->getModel(), w.getWindowMenuBar());
    EXPECT_EQ(names_of(*bar_of(w)->getModel()), titles);

    atom_setlong(&flag, 0);
    // Switching off returns the window to its own copy while the object still exists.
    typedmess(menubar, gensym("int"), 1, &flag);
    ASSERT_NE(bar_of(w), nullptr);
    EXPECT_EQ(bar_of(w)->getModel(), w.getWindowMenuBar());
    object_free(menubar);
}
