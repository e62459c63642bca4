// preferences window tests, on a virtual display: "preferences" opens a window that lists the
// visible preferences under their categories, a click on a row's check box changes the
// preference, which the preferences file keeps across a save and the next start, and
// "showprefsfolder" starts the file manager on the preferences folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "app/preferences_internal.h"
#include "patcherview/boxcomponent.h"
#include "storage/prefs/preferences.h"
#include "tests/graphics/windowed_support.h"
#include "tests/support/console_capture.h"
#include "tests/support/env_scope.h"
#include "tests/support/filemanager_standin.h"
#include "tests/support/temp_folder.h"
#include "ui/dataview/datatablecomponent.h"
#include "ui/dataview/dataviewcomponent.h"
#include "vek.h"
#include "vek_jdataview.h"
#include "vek_jpatcher.h"
#include "vek_preferences.h"

namespace {

std::vector<std::string> g_menuitems;
int g_menuticked = -2;
int g_menuchoice = 0;

int prefs_choose(juce::PopupMenu &menu, juce::Component &, int ticked) {
    g_menuitems.clear();
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
        g_menuitems.push_back(it.getItem().text.toStdString());
    g_menuticked = ticked;
    return g_menuchoice;
}

struct ListedRow {
    bool heading;
    std::string text;
};

class PreferencesWindow : public ::testing::Test {
  protected:
    TempFolder prefs;
    void SetUp() override {
        preferences_setfolder(prefs.root().c_str());
        vek = gensym("vek")->s_thing;
        ASSERT_NE(vek, nullptr);
        object_method(vek, gensym("preferences"));
        window = preferences_window();
        ASSERT_NE(window, nullptr);
        t_object *patcher = object_attr_getobj(window, gensym("patcher"));
        ASSERT_NE(patcher, nullptr);
        t_object *view = object_attr_getobj(patcher, gensym("firstview"));
        ASSERT_NE(view, nullptr);
        box = jpatcher_get_firstobject(patcher);
        ASSERT_NE(box, nullptr);
        juce::Component *holder = patcherview_boxcomponent(view, box);
        ASSERT_NE(holder, nullptr);
        ASSERT_TRUE(run_loop_until([&] { return (list = find_list(holder)) != nullptr; }, 5000));
        ASSERT_TRUE(
            run_loop_until([&] { return list->isShowing() && list->getNumRows() > 50; }, 5000));
    }
    void TearDown() override {
        object_method(window, gensym("wclose"));
        preferences_setfolder("");
    }

    static DataViewComponent *find_list(juce::Component *c) {
        if (auto *d = dynamic_cast<DataViewComponent *>(c)) return d;
        for (juce::Component *child : c->getChildren())
            if (DataViewComponent *d = find_list(child)) return d;
        return nullptr;
    }
    t_jdataview *dv() {
        return reinterpret_cast<t_jdataview *>(object_attr_getobj(box, gensym("dv")));
    }
    int column(const char *name) {
        return static_cast<int>(jdataview_getnamedcolumn(dv(), gensym(name))->id);
    }
    std::vector<ListedRow> rows() {
        std::vector<ListedRow> out;
        for (t_atom_long id = 1; id <= jdataview_getnumrows(dv()); ++id) {
            char text[256] = "";
            object_method(box, gensym("getcelltext"), gensym("name"), id, text,
                          static_cast<t_atom_long>(sizeof text));
            bool editable = object_method(box, gensym("getcelleditable"), gensym("value"), id);
            out.push_back({!editable, text});
        }
        return out;
    }
    // The table row of the preference with the label, or -1.
    int row_of(const std::string &label) {
        std::vector<ListedRow> all = rows();
        for (std::size_t i = 0; i < all.size(); ++i)
            if (!all[i].heading && all[i].text == label) return static_cast<int>(i);
        return -1;
    }
    // A press and release of the left button in the middle of the cell, through the window.
    void click(int row, const char *col) {
        juce::Rectangle<int> cell = list->table().getCellPosition(column(col), row, true);
        juce::Component *top = list->getTopLevelComponent();
        ASSERT_NE(top->getPeer(), nullptr);
        peer_click(*top, top->getLocalPoint(&list->table(), cell.getCentre()));
    }

    t_object *vek = nullptr;
    t_object *window = nullptr;
    t_object *box = nullptr;
    DataViewComponent *list = nullptr;
};

TEST_F(PreferencesWindow, ListsTheVisiblePreferencesUnderTheirCategoriesInOrder) {
    std::vector<ListedRow> all = rows();
    ASSERT_FALSE(all.empty());
    EXPECT_TRUE(all.front().heading) << "the list begins with a category";
    std::map<std::string, std::string> category_of;
    std::vector<std::string> headings;
    for (const ListedRow &r : all) {
        if (r.heading)
            headings.push_back(r.text);
        else
            category_of[r.text] = headings.back();
    }
    for (t_atom_long id = 1; id <= jdataview_getnumrows(dv()); ++id) {
        char value[256] = "?";
        object_method(box, gensym("getcelltext"), gensym("value"), id, value,
                      static_cast<t_atom_long>(sizeof value));
        const ListedRow &r = all[static_cast<std::size_t>(id - 1)];
        if (r.heading) {
            EXPECT_STREQ(value, "") << "a heading has no value: " << r.text;
        }
    }
    for (std::size_t i = 1; i < headings.size(); ++i)
        EXPECT_LT(headings[i - 1], headings[i]) << "each category once, in alphabetical order";
    const struct {
        const char *label;
        const char *category;
    } cases[] = {{"Default Font", "Font"},
                 {"Default Font Size", "Font"},
                 {"Overdrive", "Scheduler"},
                 {"Segmented Patch Cords", "Patching"},
                 {"Assistance Bubbles", "Assistance"},
                 {"Enable Mixer Crossfade (Adds Latency)", "Mixer"},
                 {"Show Scroll Bars", "Interface"}};
    for (const auto &c : cases)
        EXPECT_EQ(category_of[c.label], c.category) << c.label;
    EXPECT_EQ(category_of.count("Sleep Interval (ms)"), 0u)
        << "invisible preferences are not listed";
    EXPECT_EQ(category_of.count("Vek Window at Startup"), 0u);
    // Only preferences defined without a category (the documentation windows' locations) go
    // under "Other": the application object's attributes that are not preferences are not listed.
    for (const auto &[label, category] : category_of) {
        if (category == "Other") {
            EXPECT_TRUE(juce::String(label).endsWith("Window Location")) << label;
        }
    }
}

// Each row is edited by its style: the cell kind and options the value column asks for.
TEST_F(PreferencesWindow, EachRowIsEditedByItsStyle) {
    const struct {
        const char *label;
        t_atom_long kind, options;
    } cases[] = {{"Segmented Patch Cords", 1, 0},        // onoff: a check box
                 {"Native Text Rendering", 1, 0},        // onoff on a char preference
                 {"Default Font Size", 5, 0},            // enum: a menu of the values
                 {"Show Scroll Bars", 5, 0x1},           // enumindex: a menu by index
                 {"Default Font", 5, 0x2},               // font: the font menu
                 {"System Font", 5, 0x2 | 0x10},         // font without the font panel
                 {"Refresh Rate (ms)", 2, 0},            // no style: text
                 {"Assistance Background Color", 4, 0}}; // rgba: a colour cell
    for (const auto &c : cases) {
        int row = row_of(c.label);
        ASSERT_GE(row, 0) << c.label;
        t_atom_long kind = -1, options = -1;
        object_method(box, gensym("rowcomponent"), gensym("value"), static_cast<t_rowid>(row + 1),
                      &kind, &options);
        EXPECT_EQ(kind, c.kind) << c.label;
        EXPECT_EQ(options, c.options) << c.label;
    }
}

// A menu row offers the preference's choices, ticks the current one and sets the one chosen.
TEST_F(PreferencesWindow, AMenuRowSetsTheChosenValue) {
    t_menucell_tracker previous = menucell_settracker(prefs_choose);
    const t_atom_long kept =
        preferences_getlong("setscrollbarmode"); // views of later tests read it
    preferences_setlong("setscrollbarmode", 0);
    int row = row_of("Show Scroll Bars");
    ASSERT_GE(row, 0);
    list->table().scrollToEnsureRowIsOnscreen(row);
    MenuCustomComponent *cell = nullptr;
    ASSERT_TRUE(run_loop_until(
        [&] {
            cell = dynamic_cast<MenuCustomComponent *>(
                list->getCellComponent(jdataview_getsection(dv(), 0), row, column("value")));
            return cell != nullptr;
        },
        5000));
    g_menuchoice = 3;
    EXPECT_TRUE(cell->activate());
    EXPECT_EQ(g_menuitems, (std::vector<std::string>{"Dynamically", "Always", "System Default"}));
    EXPECT_EQ(g_menuticked, 1) << "the first choice, index 0, is ticked";
    EXPECT_EQ(preferences_getlong("setscrollbarmode"), 2);
    menucell_settracker(previous);
    preferences_setlong("setscrollbarmode", kept);
}

TEST_F(PreferencesWindow, TheBasicViewListsOnlyTheBasicPreferences) {
    object_method(window, gensym("basic"), 1);
    std::vector<std::string> labels;
    for (const ListedRow &r : rows())
        if (!r.heading) labels.push_back(r.text);
    EXPECT_EQ(labels,
              (std::vector<std::string>{"Default Font", "Default Font Size", "Show Scroll Bars",
                                        "Language", "Enable Mixer Crossfade (Adds Latency)",
                                        "Enable Mixer Parallel Processing",
                                        "Typing Automatically Edits Selected Box (patching mode)",
                                        "Scheduler Interval (ms)"}));
    object_method(window, gensym("basic"), 0);
}

TEST_F(PreferencesWindow, AClickedCheckBoxIsSavedAndReadBackAtTheNextStart) {
    const char kept = preferences_getchar("segpatchcords");
    preferences_setchar("segpatchcords", 0);
    int row = row_of("Segmented Patch Cords");
    ASSERT_GE(row, 0);
    list->table().scrollToEnsureRowIsOnscreen(row);
    ASSERT_TRUE(run_loop_until(
        [&] {
            return dynamic_cast<CheckBoxCustomComponent *>(list->getCellComponent(
                       jdataview_getsection(dv(), 0), row, column("value"))) != nullptr;
        },
        5000));
    click(row, "value");
    ASSERT_TRUE(run_loop_until([] { return preferences_getchar("segpatchcords") == 1; }, 5000));

    preferences_save();
    std::string saved = prefs.read("vekpreferences.vekpref");
    EXPECT_NE(saved.find("\"segpatchcords\" : 1"), std::string::npos) << saved;
    preferences_setchar("segpatchcords", 0);
    preferences_startup();
    EXPECT_EQ(preferences_getchar("segpatchcords"), 1);
    object_method(window, gensym("refresh"));
    ASSERT_TRUE(run_loop_until(
        [&] {
            auto *check = dynamic_cast<CheckBoxCustomComponent *>(
                list->getCellComponent(jdataview_getsection(dv(), 0), row, column("value")));
            return check && check->checked();
        },
        5000))
        << "the window shows the value read back";
    preferences_setchar("segpatchcords", kept);
}

TEST_F(PreferencesWindow, ShowPrefsFolderStartsTheFileManagerOnTheFolder) {
    FileManagerStandin filemanager;
    t_atom rv;
    object_method_typed(vek, gensym("showprefsfolder"), 0, nullptr, &rv);
    EXPECT_EQ(filemanager.arguments(), prefs.root() + "\n");
}

// The window's toolbar button asks the window's view whether it works: the view passes the
// question to the window, which asks the application object, whose click shows the folder.
TEST_F(PreferencesWindow, TheToolbarButtonOfTheFolderIsEnabled) {
    t_object *view =
        object_attr_getobj(object_attr_getobj(window, gensym("patcher")), gensym("firstview"));
    ASSERT_NE(view, nullptr);
    EXPECT_NE(object_method(view, gensym("updatecommand"), gensym("showprefsfolder")), nullptr);
}

// A file manager that cannot be started is told on the console, with the folder and the error.
TEST_F(PreferencesWindow, AFileManagerThatCannotStartIsReported) {
    std::string missing = prefs.full("no-such-file-manager");
    EnvScope scope("VEK_FILEMANAGER", missing);
    ConsoleCapture console;
    t_atom rv;
    object_method_typed(vek, gensym("showprefsfolder"), 0, nullptr, &rv);
    EXPECT_TRUE(console.posted("workspace: could not start " + missing + " to show " +
                               prefs.root() + " (error 2)"))
        << ::testing::PrintToString(console.texts());
}

} // namespace
