// file-preferences window tests, on a virtual display: the window lists one row per slot in use
// with each slot's number, name and folder, follows changes to the slots, and adds a slot by its
// command.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "patcherview/boxcomponent.h"
#include "patcherview/patchercomponent.h"
#include "storage/paths/pathprefs.h"
#include "ui/ui_init.h"
#include "tests/graphics/windowed_support.h"
#include "tests/storage/paths_test_support.h"
#include "ui/dataview/dataviewcomponent.h"
#include "vek.h"
#include "vek_jpatcher.h"

namespace {

// Takes text to be darker than half brightness, which holds for dark letters on light rows.
bool is_text(juce::Colour c) {
    return c.getBrightness() < 0.5f;
}

// Counts over r without its right and bottom edges, as JUCE defines them. Keep r inside the image:
// outside it JUCE returns transparent black, which is_text would count as text.
int dark_pixels(const juce::Image &image, juce::Rectangle<int> r) {
    int n = 0;
    for (int y = r.getY(); y < r.getBottom(); ++y)
        for (int x = r.getX(); x < r.getRight(); ++x)
            if (is_text(image.getPixelAt(x, y))) ++n;
    return n;
}

// Fills slots 1 to 3, opens the window and walks from it to its patcher, the first view, the first
// box and that box's component, under which the list is found. All three slots share one folder
// and differ by name.
class FilePreferencesWindow : public ::testing::Test {
  protected:
    TempTree tree;
    void SetUp() override {
        // The slots belong to the whole program, so they are emptied before the test as well as
        // after it.
        pathslot_reset();
        filepreferences_initclass();
        tree.folder("lib/a");
        for (t_atom_long slot = 1; slot <= 3; ++slot)
            path_setprefstring(PATH_LIST_SEARCH, slot, gensym(tree.path("lib/a").c_str()), 1,
                               gensym(("slot" + std::to_string(slot)).c_str()), 0);
        window = static_cast<t_object *>(
            object_new(gensym("nobox"), gensym("filepreferences"), nullptr));
        ASSERT_NE(window, nullptr);
        object_method(window, gensym("vis"));
        patcher = object_attr_getobj(window, gensym("patcher"));
        ASSERT_NE(patcher, nullptr);
        view = object_attr_getobj(patcher, gensym("firstview"));
        ASSERT_NE(view, nullptr);
        t_object *box = jpatcher_get_firstobject(patcher);
        ASSERT_NE(box, nullptr);
        juce::Component *holder = patcherview_boxcomponent(view, box);
        ASSERT_NE(holder, nullptr);
        // The list may appear only once the message loop has run, so the search is repeated until
        // it succeeds or the time is up. The condition stores what it finds in list, which the
        // tests then use.
        ASSERT_TRUE(run_loop_until([&] { return (list = find_list(holder)) != nullptr; }, 5000));
    }
    void TearDown() override {
        // The window goes first, so it is no longer following the slots when they are emptied.
        object_free(window);
        pathslot_reset();
    }

    // Searches depth first and returns the first list it meets, or null when there is none below
    // c.
    static DataViewComponent *find_list(juce::Component *c) {
        if (auto *d = dynamic_cast<DataViewComponent *>(c)) return d;
        for (juce::Component *child : c->getChildren())
            if (DataViewComponent *d = find_list(child)) return d;
        return nullptr;
    }

    // Waits for the count instead of reading it once, since the list may catch up with the slots
    // later; false means it did not get there in time.
    bool rows_are(int n) {
        return run_loop_until([&] { return list->getNumRows() == n; }, 5000);
    }

    juce::Image snapshot() { return list->createComponentSnapshot(list->getLocalBounds(), true); }

    t_object *window = nullptr;
    t_object *patcher = nullptr;
    t_object *view = nullptr;
    DataViewComponent *list = nullptr;
};

TEST_F(FilePreferencesWindow, ListsOneRowPerSlotInUse) {
    ASSERT_TRUE(rows_are(3));
    // A picture taken before the list is laid out and showing would have no text to count.
    ASSERT_TRUE(run_loop_until([&] { return list->getWidth() > 300 && list->isShowing(); }, 5000));
    HierarchicalTableListBox &table = list->table();
    EXPECT_EQ(table.getRowHeight(), 22) << "the window's box asks for rows 22 high";
    juce::Image image = snapshot();
    // Goes one row past the last, so that the strip below the third row is checked to be empty.
    for (int row = 0; row < 4; ++row) {
        juce::Rectangle<int> r = list->getLocalArea(&table, table.getRowPosition(row, true));
        // A strip over the folder column, 2 pixels in from the row's top and bottom to keep clear
        // of its neighbours: 18 of the 22 pixels.
        juce::Rectangle<int> path(r.getX() + 160, r.getY() + 2, 300, r.getHeight() - 4);
        if (row < 3)
            EXPECT_GT(dark_pixels(image, path), 20) << "row " << row << " shows its folder";
        else
            EXPECT_EQ(dark_pixels(image, path), 0) << "no fourth row";
    }
}

TEST_F(FilePreferencesWindow, TheRowsFollowTheSlotsAndTheAddCommand) {
    ASSERT_TRUE(rows_are(3));
    // Slot 4 is skipped, yet the count expected goes from three to five: the gap below the highest
    // slot has a row too.
    path_setprefstring(PATH_LIST_SEARCH, 5, gensym(tree.path("lib/a").c_str()), 0, gensym("five"),
                       0);
    EXPECT_TRUE(rows_are(5));
    // The command takes the number after the highest slot, 6 here, and names the slot after it.
    object_method(window, gensym("addpath"));
    EXPECT_TRUE(rows_are(6));
    EXPECT_STREQ(pathslot_getname(nullptr, 6)->s_name, "userpath_6");
    pathslot_removeslot(nullptr, 6);
    EXPECT_TRUE(rows_are(5));
    object_method(window, gensym("addpath"));
    EXPECT_TRUE(rows_are(6));
}

} // namespace
