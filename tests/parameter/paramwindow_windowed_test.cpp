// parameters window tests, on a virtual display: the window a hub opens lists its parameters one
// row each with the tool circle (teal for a live parameter, grey for one whose object went
// away), follows the hub's additions and removals, edits the records from its menu and check
// box cells, and reopens where it was closed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "patcherview/boxcomponent.h"
#include "tests/graphics/windowed_support.h"
#include "tests/support/console_capture.h"
#include "tests/parameter/record_double.h"
#include "ui/dataview/datatablecomponent.h"
#include "ui/dataview/dataviewcomponent.h"
#include "ui/dataview/jdataview.h"
#include "ui/ui_init.h"
#include "vek.h"
#include "vek_jpatcher.h"
#include "tests/support/pixels.h"

namespace {

using paramtest::new_record;
using paramtest::obj;
using paramtest::Record;
using paramtest::S;

// A plain mid grey of 128, 128, 128 fails here on blue and on red, so the grey circle of a freed
// parameter does not count as teal.
bool is_teal(juce::Colour c) {
    return c.getBlue() > 140 && c.getGreen() > 120 && c.getRed() < 110;
}

// Each channel must lie between 109 and 147.
bool is_grey(juce::Colour c) {
    return std::abs(c.getRed() - 128) < 20 && std::abs(c.getGreen() - 128) < 20 &&
           std::abs(c.getBlue() - 128) < 20;
}

// A brightness of 0.45 means the largest channel stays below about 115 of 255, so text pixels
// count while the mid grey of a tool circle does not.
bool is_dark(juce::Colour c) {
    return c.getBrightness() < 0.45f;
}

// The tracker is a plain function without a context argument, so the tests pass the wanted text in
// through g_pick and read the offered items back from g_items.
std::vector<std::string> g_items;
std::string g_pick;

// Answers a menu cell's popup with the item of the text g_pick.
int choose(juce::PopupMenu &menu, juce::Component &, int) {
    // Only the items of the latest popup are kept, so a test must look at them before it activates
    // the next menu cell.
    g_items.clear();
    // In JUCE an item id of 0 means that nothing was chosen, which is also the answer when no item
    // has the text g_pick.
    int id = 0;
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();) {
        g_items.push_back(it.getItem().text.toStdString());
        if (it.getItem().text.toStdString() == g_pick) id = it.getItem().itemID;
    }
    return id;
}

// SetUp makes a hub and three records and opens a window on them. A test may close that window and
// call open() again, or add records, as long as it keeps the window and records members up to date
// for TearDown.
class ParamWindow : public ::testing::Test {
  protected:
    // The fixture owns these. A record that a test appends is freed in TearDown too.
    std::vector<Record *> records;
    t_object *hub = nullptr;
    // Must be null once the window is gone, since TearDown frees whatever it finds here.
    t_object *window = nullptr;
    // Borrowed from the window's component tree and looked up again by each open().
    DataViewComponent *list = nullptr;
    t_menucell_tracker previous = nullptr;

    void SetUp() override {
        paramwindow_initclass();
        // Installed before the window opens, so that a menu cell gets its answer from choose
        // instead of waiting for a user.
        previous = menucell_settracker(choose);
        hub = static_cast<t_object *>(object_new(S("nobox"), S("dictionary")));
        ASSERT_NE(hub, nullptr);
        records = {new_record("cutoff"), new_record("mode", PARAM_TYPE_INT), new_record("gone")};
        records[0]->r.p_order = 1;
        records[1]->r.p_order = 2;
        records[2]->r.p_order = 3;
        records[2]->r.p_bogus = PARAM_BOGUS_OWNER_FREED;
        open();
    }
    void TearDown() override {
        // The window goes first because it was given pointers to the hub and the records.
        if (window) object_free(window);
        for (Record *r : records)
            object_free(obj(r));
        object_free(hub);
        menucell_settracker(previous);
    }

    // Hands the rows over itself with addrows, as the window is given nothing but the hub when it
    // is made. A failing ASSERT leaves only this function; during SetUp it also keeps the test
    // body from running.
    void open() {
        window = static_cast<t_object *>(object_new(S("nobox"), S("param_hub_window"), hub));
        ASSERT_NE(window, nullptr);
        std::vector<t_object *> rows;
        for (Record *r : records)
            rows.push_back(obj(r));
        object_method(window, S("addrows"), static_cast<t_atom_long>(rows.size()), rows.data());
        t_object *view = static_cast<t_object *>(object_method(window, S("getpatcherview")));
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(object_attr_getobj(view, S("owner")), window);
        auto *box = static_cast<t_object *>(object_method(window, S("getviewer")));
        ASSERT_NE(box, nullptr);
        juce::Component *holder = patcherview_boxcomponent(view, box);
        ASSERT_NE(holder, nullptr);
        // Reset first, so that a search that finds nothing cannot leave the pointer of an earlier
        // window behind.
        list = nullptr;
        ASSERT_TRUE(run_loop_until([&] { return (list = find_list(holder)) != nullptr; }, 5000));
    }

    // Asked from the current window on each call, so that it stays right after a reopening.
    t_jdataview *dv() {
        auto *box = static_cast<t_object *>(object_method(window, S("getviewer")));
        return reinterpret_cast<t_jdataview *>(object_attr_getobj(box, S("dv")));
    }
    int column(const char *name) {
        return static_cast<int>(jdataview_getnamedcolumn(dv(), S(name))->id);
    }
    // Depth first, starting with the component itself; null when the subtree holds no list.
    static DataViewComponent *find_list(juce::Component *c) {
        if (auto *d = dynamic_cast<DataViewComponent *>(c)) return d;
        for (juce::Component *child : c->getChildren())
            if (DataViewComponent *d = find_list(child)) return d;
        return nullptr;
    }
    // Null stands both for a cell that has no component yet and for one of another type, which is
    // why the tests wait for or assert a non-null result.
    template <typename Cell> Cell *cell(int row, const char *name) {
        return dynamic_cast<Cell *>(
            list->getCellComponent(jdataview_getsection(dv(), 0), row, column(name)));
    }
    // Joins the row's vertical extent with the column's horizontal one, in the list's coordinates,
    // and trims one pixel on each side to keep grid lines out. A column at x 50, 80 wide, in a row
    // at x 0, y 20, 18 high gives 51, 21, 78, 16.
    juce::Rectangle<int> cell_area(int row, const char *name) {
        HierarchicalTableListBox &table = list->table();
        juce::Rectangle<int> r = list->getLocalArea(&table, table.getRowPosition(row, true));
        juce::Rectangle<int> c = table.getHeader().getColumnPosition(
            table.getHeader().getIndexOfColumnId(column(name), true));
        return {r.getX() + c.getX() + 1, r.getY() + 1, c.getWidth() - 2, r.getHeight() - 2};
    }
    juce::Image snapshot() { return list->createComponentSnapshot(list->getLocalBounds(), true); }
    bool rows_are(int n) {
        return run_loop_until([&] { return list->getNumRows() == n; }, 5000);
    }
};

TEST_F(ParamWindow, ListsEveryParameterWithItsToolCircle) {
    ASSERT_TRUE(rows_are(3));
    // Cell areas come from the laid out header and rows, so the pixels are read only after the
    // list is showing at a useful width.
    ASSERT_TRUE(run_loop_until([&] { return list->isShowing() && list->getWidth() > 500; }, 5000));
    ASSERT_TRUE(run_loop_until(
        [&] { return count_pixels(snapshot(), cell_area(0, "tool"), is_teal) > 40; }, 5000))
        << "a live parameter's tool circle is teal";
    // One picture serves the checks that follow, so they all describe the same moment.
    juce::Image image = snapshot();
    EXPECT_GT(count_pixels(image, cell_area(1, "tool"), is_teal), 40);
    EXPECT_EQ(count_pixels(image, cell_area(2, "tool"), is_teal), 0);
    EXPECT_GT(count_pixels(image, cell_area(2, "tool"), is_grey), 40)
        << "the tool circle of a parameter whose object went away is grey";
    for (int row = 0; row < 3; ++row)
        EXPECT_GT(count_pixels(image, cell_area(row, "parameter_longname"), is_dark), 10)
            << "row " << row << " shows its name";
    EXPECT_EQ(count_pixels(image, cell_area(3, "parameter_longname"), is_dark), 0) << "no 4th row";

    // The hub's additions and removals.
    records.push_back(new_record("added"));
    object_notify(hub, S("param_add"), obj(records.back()));
    EXPECT_TRUE(rows_are(4));
    // The record only leaves the list here; it stays in records, and TearDown frees it.
    object_notify(hub, S("param_remove"), obj(records[0]));
    EXPECT_TRUE(rows_are(3));
}

// The list listens to its data view from the start without a complaint on the console.
TEST_F(ParamWindow, OpensWithoutAnErrorOnTheConsole) {
    object_free(window);
    window = nullptr;
    // Must exist before open(), or messages posted while the window opens would be missed. The
    // window from SetUp is closed first for the same reason.
    ConsoleCapture console;
    open();
    EXPECT_TRUE(rows_are(3));
    for (const PostedLine &line : console.lines())
        EXPECT_NE(line.kind, 1) << line.text; // no error
}

TEST_F(ParamWindow, MenuAndCheckBoxCellsEditTheRecords) {
    ASSERT_TRUE(rows_are(3));
    ASSERT_TRUE(run_loop_until([&] { return list->isShowing(); }, 5000));
    Record *cutoff = records[0];
    Record *mode = records[1];

    ASSERT_TRUE(run_loop_until(
        [&] { return cell<MenuCustomComponent>(0, "parameter_unitstyle") != nullptr; }, 5000));
    EXPECT_EQ(cell<MenuCustomComponent>(0, "parameter_unitstyle")->text(), "Native (Type-based)");
    g_pick = "Integer";
    EXPECT_TRUE(cell<MenuCustomComponent>(0, "parameter_unitstyle")->activate());
    EXPECT_EQ(g_items.size(), 11u);
    EXPECT_EQ(cutoff->r.p_unitstyle, 0);
    // The record has changed by now, but the cell's text may follow only when the message loop
    // runs.
    EXPECT_TRUE(run_loop_until(
        [&] { return cell<MenuCustomComponent>(0, "parameter_unitstyle")->text() == "Integer"; },
        5000));

    // An Int parameter's modulation menu offers only None and Absolute.
    ASSERT_NE(cell<MenuCustomComponent>(1, "parameter_modmode"), nullptr);
    // This pick serves to collect the items. choose lists them whether enabled or not, so all five
    // texts appear.
    g_pick = "Bipolar";
    cell<MenuCustomComponent>(1, "parameter_modmode")->activate();
    EXPECT_EQ(g_items,
              (std::vector<std::string>{"None", "Unipolar", "Bipolar", "Additive", "Absolute"}));
    g_pick = "Absolute";
    cell<MenuCustomComponent>(1, "parameter_modmode")->activate();
    EXPECT_EQ(mode->r.p_modmode, PARAM_MOD_ABSOLUTE);

    ASSERT_NE(cell<CheckBoxCustomComponent>(0, "parameter_linknames"), nullptr);
    EXPECT_FALSE(cell<CheckBoxCustomComponent>(0, "parameter_linknames")->checked());
    EXPECT_TRUE(cell<CheckBoxCustomComponent>(0, "parameter_linknames")->activate());
    EXPECT_EQ(cutoff->r.p_linknames, 1);
}

TEST_F(ParamWindow, ReopensWhereItWasClosed) {
    auto *view = static_cast<t_object *>(object_method(window, S("getpatcherview")));
    double want[4] = {140, 120, 720, 260};
    object_attr_setdouble_array(view, S("rect"), 4, want);
    double got[4] = {0, 0, 0, 0};
    // Waits for the size alone. The position may end up different from the one asked for, so got,
    // not want, is what the reopened window is compared with.
    ASSERT_TRUE(run_loop_until(
        [&] {
            object_attr_getdouble_array(view, S("rect"), 4, got);
            return got[2] == want[2] && got[3] == want[3];
        },
        5000));
    // Closing frees the window's patcher; the controller goes with it.
    t_object *patcher = object_attr_getobj(window, S("patcher"));
    ASSERT_NE(patcher, nullptr);
    object_free(patcher);
    window = nullptr;
    open();
    view = static_cast<t_object *>(object_method(window, S("getpatcherview")));
    double again[4] = {0, 0, 0, 0};
    object_attr_getdouble_array(view, S("rect"), 4, again);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(again[i], got[i]) << "coordinate " << i;
}

} // namespace
