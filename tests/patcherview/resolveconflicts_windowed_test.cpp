// conflicts editor window tests, on a virtual display: a patcher's "resolveconflicts" shows a
// window whose list holds one row per conflicting file, the unresolved actions in red; the
// action chosen from a row's menu is the entry's merge action, which the merge then carries out
// on disk byte for byte.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "patcherview/boxcomponent.h"
#include "tests/graphics/windowed_support.h"
#include "tests/storage/resolveconflicts_test_support.h"
#include "ui/dataview/datatablecomponent.h"
#include "ui/dataview/dataviewcomponent.h"
#include "ui/resolveconflicts/resolveconflicts.h"
#include "vek.h"
#include "vek_jpatcher.h"
#include "vek_obex.h"
#include "tests/support/pixels.h"

namespace {

// Drives the conflicts editor through its real components and checks it by its pixels, its
// counters and the files left on disk. The fixture writes two disk files, builds a collective with
// different copies of both, opens the editor and waits until its list component exists. A
// replacement menu tracker answers a cell's menu with g_choice and records the item texts in
// g_items, so a test sets the choice before it activates a cell. Painted results are polled, since
// the components catch up only while the message loop runs.
constexpr t_fourcc kText = VEK_FOURCC('T', 'E', 'X', 'T');
constexpr t_atom_ulong kDate = kConflictDate;
constexpr t_atom_ulong kOlder = kConflictOlder;

// The limits leave out pale edge pixels: (200, 60, 60) counts, but the same red mixed half with
// white, about (228, 158, 158), does not. A count is therefore smaller than the area the text
// covers.
bool is_red(juce::Colour c) {
    return c.getRed() > 160 && c.getGreen() < 90 && c.getBlue() < 90;
}

bool is_dark(juce::Colour c) {
    return c.getBrightness() < 0.5f && !is_red(c);
}

// Kept at file level because the tracker is a plain function and cannot reach the fixture's
// members.
std::vector<std::string> g_items;
int g_choice = 0;

// Returns at once instead of showing the menu, so activate() can run without a user. Clearing
// first leaves only the latest menu's items in g_items.
int choose(juce::PopupMenu &menu, juce::Component &, int) {
    g_items.clear();
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
        g_items.push_back(it.getItem().text.toStdString());
    return g_choice;
}

class ResolveConflictsWindow : public ::testing::Test, protected ConflictsScene {
  protected:
    // The length is given because the text holds a zero byte: 12 characters, then 0x00, 0x01 and
    // 0xff make 15. Without it the string would end after "collective a" and the byte for byte
    // check would prove less.
    const std::string collective_a = std::string("collective a\0\x01\xff", 15);
    t_object *window = nullptr;
    DataViewComponent *list = nullptr;
    t_menucell_tracker previous = nullptr;

    void SetUp() override {
        // The old tracker is saved before the first assertion: googletest calls TearDown even
        // after a fatal failure here, and it must have the right value to put back.
        previous = menucell_settracker(choose);
        disk("a.txt", "disk a", kOlder);
        // Dated 60 after the collective's copy, which is why row 1's menu calls the device version
        // older and the disk version newer.
        disk("b.txt", std::string("disk b\r\n\0", 9), kDate + 60);
        ASSERT_TRUE(
            make({{"a.txt", kText, collective_a, 0, kDate}, {"b.txt", kText, "coll b", 0, kDate}}));
        open();
        ASSERT_NE(editor(), nullptr);
        window = object_attr_getobj(editor(), gensym("window"));
        ASSERT_NE(window, nullptr);
        t_object *view = object_attr_getobj(window, gensym("firstview"));
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(object_attr_getobj(view, gensym("owner")), editor());
        juce::Component *holder = patcherview_boxcomponent(view, viewer());
        ASSERT_NE(holder, nullptr);
        // The list is created some time after the editor opens, so the search is repeated while
        // the loop runs; the lambda also stores what it finds in the member.
        ASSERT_TRUE(run_loop_until([&] { return (list = find_list(holder)) != nullptr; }, 5000));
    }
    void TearDown() override { menucell_settracker(previous); }

    // Gives the column's id, not its position; cell_area turns the id into an index among the
    // visible columns before asking the header for coordinates.
    int column(const char *name) {
        return static_cast<int>(jdataview_getnamedcolumn(dv(), gensym(name))->id);
    }
    // Depth first, testing the component itself before its children; null when the subtree holds
    // no data view.
    static DataViewComponent *find_list(juce::Component *c) {
        if (auto *d = dynamic_cast<DataViewComponent *>(c)) return d;
        for (juce::Component *child : c->getChildren())
            if (DataViewComponent *d = find_list(child)) return d;
        return nullptr;
    }
    // Null when the cell has no component or one of another type, so tests assert on it before
    // activating.
    MenuCustomComponent *action_cell(int row) {
        return dynamic_cast<MenuCustomComponent *>(
            list->getCellComponent(jdataview_getsection(dv(), 0), row, column("action")));
    }
    // The cell of the row and column in the list's own coordinates.
    juce::Rectangle<int> cell_area(int row, const char *name) {
        HierarchicalTableListBox &table = list->table();
        // The row's rectangle is relative to the table and has to be moved into the list's
        // coordinates, the ones snapshot() uses.
        juce::Rectangle<int> r = list->getLocalArea(&table, table.getRowPosition(row, true));
        juce::Rectangle<int> c = table.getHeader().getColumnPosition(
            table.getHeader().getIndexOfColumnId(column(name), true));
        // Trimmed by 2 pixels on each side to keep grid lines and neighbouring cells out of the
        // counts: a row 22 high leaves 18.
        return {r.getX() + c.getX() + 2, r.getY() + 2, c.getWidth() - 4, r.getHeight() - 4};
    }
    juce::Image snapshot() { return list->createComponentSnapshot(list->getLocalBounds(), true); }
};

TEST_F(ResolveConflictsWindow, ShowsBothConflictsAndAppliesTheChosenActions) {
    ASSERT_TRUE(run_loop_until([&] { return list->getNumRows() == 2; }, 5000));
    // A snapshot taken before the list is laid out could miss columns, so its width and visibility
    // are awaited first.
    ASSERT_TRUE(run_loop_until([&] { return list->getWidth() > 600 && list->isShowing(); }, 5000));
    EXPECT_EQ(list->table().getRowHeight(), 22);
    juce::Image image = snapshot();
    // Goes one row past the two conflicts, to show that the space below them is empty.
    for (int row = 0; row < 3; ++row) {
        int names = count_pixels(image, cell_area(row, "name"), is_dark);
        int reds = count_pixels(image, cell_area(row, "action"), is_red);
        int dates = count_pixels(image, cell_area(row, "disk"), is_dark);
        if (row < 2) {
            EXPECT_GT(names, 15) << "row " << row << " shows its file name";
            EXPECT_GT(dates, 30) << "row " << row << " shows the disk file's date and size";
            EXPECT_GT(reds, 15) << "row " << row << " shows its unresolved action in red";
        } else {
            // Counts cannot be negative, so a sum of 0 means that each of the three is 0.
            EXPECT_EQ(names + reds + dates, 0) << "no third row";
        }
    }

    // Row 1 keeps the disk file, row 0 takes the collective's copy, through the menus.
    ASSERT_NE(action_cell(1), nullptr);
    // Choices count from 1 in menu order: 3 is the disk version, 2 the device version.
    g_choice = 3;
    EXPECT_TRUE(action_cell(1)->activate());
    EXPECT_EQ(g_items, (std::vector<std::string>{"No Action", "\u2190 Use (Older) Device Version",
                                                 "Use (Newer) Disk Version \u2192"}));
    EXPECT_EQ(count("numunresolvedconflicts"), 1);
    EXPECT_EQ(count("nummergeactionusedisk"), 1);
    g_choice = 2;
    ASSERT_NE(action_cell(0), nullptr);
    EXPECT_TRUE(action_cell(0)->activate());
    EXPECT_EQ(count("numunresolvedconflicts"), 0);
    EXPECT_EQ(count("nummergeactionusecollective"), 1);
    ASSERT_TRUE(run_loop_until(
        [&] {
            // A fresh snapshot on each poll, since an image already taken would never show the
            // repaint.
            juce::Image now = snapshot();
            return count_pixels(now, cell_area(0, "action"), is_red) == 0 &&
                   count_pixels(now, cell_area(1, "action"), is_red) == 0;
        },
        5000))
        << "resolved actions are no longer red";
    // Absence of red alone would also pass for a blank cell, so dark text is required as well.
    image = snapshot();
    for (int row = 0; row < 2; ++row)
        EXPECT_GT(count_pixels(image, cell_area(row, "action"), is_dark), 15)
            << "row " << row << " shows its chosen action";

    merge();
    EXPECT_EQ(testcoll_readfile(app + "/a.txt"), collective_a);
    EXPECT_EQ(testcoll_readfile(app + "/b.txt"), std::string("disk b\r\n\0", 9));
    // What kept() returns is the losing copy of each file: the collective's b.txt and the disk's
    // a.txt.
    EXPECT_EQ(kept(), (std::vector<std::string>{"coll b", "disk a"}));
}

TEST_F(ResolveConflictsWindow, ClosingAndReopeningKeepsTheWindowsRectangle) {
    const double moved[4] = {120, 140, 560, 300};
    // The cast is needed because the setter takes a pointer to non-const doubles.
    object_attr_setdouble_array(window, gensym("rect"), 4, const_cast<double *>(moved));
    object_method(window, gensym("wclose"));
    ASSERT_TRUE(run_loop_until([&] { return editor() == nullptr; }, 5000));
    open();
    ASSERT_NE(editor(), nullptr);
    // The window is fetched again because closing ended the editor that the fixture's pointer came
    // from.
    window = object_attr_getobj(editor(), gensym("window"));
    // Starts at zeros, so a call that filled in nothing would fail the comparison below.
    double rect[4] = {0, 0, 0, 0};
    object_attr_getdouble_array(window, gensym("rect"), 4, rect);
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(rect[i], moved[i], 1.0) << i;
}

} // namespace

// "Reveal in Finder" is enabled only while a row is selected, asked as the runtime asks an
// enabler (the object and the command) and as the menus ask ("updatecommand"); the editor's
// other commands, which have no enabler, are always enabled.
TEST_F(ResolveConflictsWindow, RevealIsEnabledOnlyWithASelectedRow) {
    ASSERT_TRUE(run_loop_until([&] { return list->getNumRows() == 2; }, 5000));
    t_object *view = object_attr_getobj(window, gensym("firstview"));
    ASSERT_NE(view, nullptr);
    auto ask_menu = [&](const char *command) {
        // Neither of the valid answers 0 and 1, so a command that leaves the state unwritten fails
        // the check.
        t_atom_long state = -1;
        void *answer = object_method(editor(), gensym("updatecommand"), gensym(command), &state);
        EXPECT_EQ(state, answer ? 1 : 0) << command;
        return answer != nullptr;
    };
    EXPECT_EQ(object_commandenabled(editor(), gensym("revealinfinder")), 0);
    EXPECT_FALSE(ask_menu("revealinfinder"));
    jdataview_selectallforview(view, dv());
    // Makes sure the selection really happened; otherwise the checks below would blame the
    // enabler.
    ASSERT_GT(jdataview_getnumselectedrowsforview(view, dv()), 0);
    EXPECT_NE(object_commandenabled(editor(), gensym("revealinfinder")), 0);
    EXPECT_TRUE(ask_menu("revealinfinder"));
    for (const char *command : {"listconflicts", "refreshconflicts"})
        EXPECT_TRUE(ask_menu(command)) << command;
}
